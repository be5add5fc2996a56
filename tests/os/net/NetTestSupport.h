#pragma once

#include "os/net/HttpClient.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>

namespace nettest {

// What a request's completion received, and how often.
struct Outcome {
    int calls = 0;
    bool onMainThread = true;
    os::net::Response response;
    std::optional<os::Error> error;
};
using OutcomePtr = std::shared_ptr<Outcome>;

inline os::net::HttpClient::Completion recordInto(const OutcomePtr& out) {
    return [out](const os::net::Response& response, std::optional<os::Error> error) {
        ++out->calls;
        out->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        out->response = response;
        out->error = std::move(error);
    };
}

// Writes `bytes` to `path`, making its folders.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

// Runs the posted events that are due now, without waiting for new ones.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Waits for the completion, then checks that no second one follows.
inline bool waitForCompletion(const OutcomePtr& out) {
    const bool completed = tltest::waitUntil([&] { return out->calls > 0; });
    drainEvents();
    EXPECT_EQ(out->calls, completed ? 1 : 0);
    EXPECT_TRUE(out->onMainThread);
    return completed;
}

// A socket connected to a server on 127.0.0.1:`port`, whose reads give up
// after ten seconds (a reply that never comes fails a test rather than
// hanging it); -1 when it could not connect.
inline int connectedSocket(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

}  // namespace nettest
