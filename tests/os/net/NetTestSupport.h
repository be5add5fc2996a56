#pragma once

#include "os/net/HttpClient.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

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

}  // namespace nettest
