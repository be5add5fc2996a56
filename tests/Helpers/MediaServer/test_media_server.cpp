// The download queue's loopback media server: what it serves of "Downloads"
// to curl, what it refuses, where it listens, and who starts and stops it.
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/LocalFileServer.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using os::net::LocalFileServer;
using tltest::curl;
using tltest::CurlReply;

QString mediaUrl(int port, const QString& path) { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

// The addresses listening on `port` ("127.0.0.1:8080"), as ss lists them.
QStringList listeningAddresses(int port) {
    const tltest::ProgramOutput ss =
        tltest::runProgram(QStringLiteral("ss"), {"-ltnH", QStringLiteral("sport = :%1").arg(port)});
    EXPECT_EQ(ss.exitCode, 0) << ss.err.toStdString();
    QStringList addresses;
    for (const QByteArray& line : ss.out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 4)
            addresses << QString::fromLatin1(fields[3]);
    }
    return addresses;
}

class MediaServerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        TLDownloadTasks::resetDownloadTasks();
        downloads_ = QDir(os::paths::documentsDir()).filePath("Downloads");
        lesson_ = downloads_ + "/7/12/345";
        segment_.resize(4096);
        QRandomGenerator generator(25);
        for (char& byte : segment_)
            byte = char(generator.bounded(256));
        write(lesson_ + "/id0", segment_);
        write(lesson_ + "/movie.m3u8", "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1/7/12/345/id0\n");
        write(lesson_ + "/tl_key", QByteArray(16, 'k'));
        // Beside "Downloads", never to be served.
        write(os::paths::documentsDir() + "/secret.txt", "secret");
        ASSERT_TRUE(QFile::link("../../../../secret.txt", lesson_ + "/leak"));
        ASSERT_TRUE(QFile::link(os::paths::documentsDir(), downloads_ + "/documents"));
        ASSERT_TRUE(QFile::link("id0", lesson_ + "/inside"));
        ASSERT_TRUE(QFile::link(lesson_, downloads_ + "/lesson"));
    }

    void TearDown() override { TLDownloadTasks::resetDownloadTasks(); }

    static void write(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Starts the shared queue's server on a free port. Another test may take
    // the port between the probe and the bind: up to three tries.
    static std::optional<os::Error> startOnFreePort() {
        std::optional<os::Error> error;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                continue;
            const int port = probe.serverPort();
            probe.close();
            os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, port);
            error = TLDownloadTasks::shareTasks()->startHttpServer();
            if (!error)
                break;
        }
        return error;
    }

    static QString url(const QString& path) { return mediaUrl(TLDownloadTasks::mediaServerPort(), path); }

    QString downloads_;
    QString lesson_;
    QByteArray segment_;
};

TEST_F(MediaServerTest, ServesTheFilesOfDownloadsToCurl) {
    ASSERT_FALSE(startOnFreePort().has_value());
    struct Case {
        const char* path;
        QStringList args;
        int status;
        QByteArray body;
        const char* contentRange;
    };
    const Case cases[] = {
        {"/7/12/345/id0", {}, 200, segment_, ""},
        {"/7/12/345/id0", {"-r", "0-99"}, 206, segment_.left(100), "bytes 0-99/4096"},
        {"/7/12/345/id0", {"-r", "4096-"}, 416, {}, "bytes */4096"},
        {"/7/12/345/movie.m3u8", {}, 200, "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1/7/12/345/id0\n", ""},
        {"/7/12/345/tl_key", {}, 200, QByteArray(16, 'k'), ""},
        {"/7/12/345/id1", {}, 404, {}, ""},
        // Folders: there is no index file.
        {"/7/12/345/", {}, 404, {}, ""},
        {"/7/12/345", {}, 404, {}, ""},
        {"/", {}, 404, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (" " + c.args.join(' ')).toStdString());
        const CurlReply reply = curl(url(c.path), c.args);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("content-range"), c.contentRange);
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(reply.header("cache-control"), "max-age=0");
        }
    }
}

TEST_F(MediaServerTest, ServesNothingOutsideDownloads) {
    ASSERT_FALSE(startOnFreePort().has_value());
    const std::pair<const char*, int> cases[] = {
        {"/../secret.txt", 404},
        {"/7/12/../../../secret.txt", 404},
        {"/7/12/345/../../../../secret.txt", 404},
        {"/%2e%2e/secret.txt", 404},
        {"/%2E%2E/%2e%2e/Documents/secret.txt", 404},
        {"/..%2fsecret.txt", 404},
        {"/7%2F12%2F345%2Fid0", 404},
        {"/..%5csecret.txt", 404},
        {"/7\\12\\345\\id0", 404},
        {"/7/12/345/id0%00.m3u8", 404},
        {"/7/12/345/id0%zz", 404},
        // Links that lead out of the folder, to a file and through a folder.
        {"/7/12/345/leak", 404},
        {"/documents/secret.txt", 404},
        // What stays inside is served: plain and escaped names, "." and
        // doubled "/", links within the folder.
        {"/7/12/345/id0", 200},
        {"/7/12/345/%69%64%30", 200},
        {"/7/./12//345/id0", 200},
        {"/7/12/345/inside", 200},
        {"/lesson/id0", 200},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        const CurlReply reply = curl(url(path));
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, status == 200 ? segment_ : QByteArray());
    }
}

TEST_F(MediaServerTest, ListensOnTheLoopbackAddressOnly) {
    ASSERT_FALSE(startOnFreePort().has_value());
    const int port = TLDownloadTasks::mediaServerPort();
    EXPECT_EQ(listeningAddresses(port), QStringList{QStringLiteral("127.0.0.1:%1").arg(port)});
}

// Port 8080 is fixed in every cached playlist: the test runs again in a
// network namespace of its own, where nothing else holds that port.
TEST_F(MediaServerTest, ServesOnPort8080UnlessToldOtherwise) {
    if (!tltest::runsInOwnNetwork())
        return;
    EXPECT_FALSE(os::UserDefaults::standard().contains(TLDownloadTasks::kMediaServerPortKey));
    EXPECT_EQ(TLDownloadTasks::mediaServerPort(), 8080);
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    ASSERT_FALSE(tasks->startHttpServer().has_value());
    ASSERT_NE(tasks->httpServer(), nullptr);
    EXPECT_EQ(tasks->httpServer()->port(), 8080);
    const CurlReply reply = curl(QStringLiteral("http://127.0.0.1:8080/7/12/345/tl_key"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QByteArray(16, 'k'));
    EXPECT_EQ(listeningAddresses(8080), QStringList{QStringLiteral("127.0.0.1:8080")});
}

TEST_F(MediaServerTest, StartsAndStops) {
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    EXPECT_EQ(tasks->httpServer(), nullptr);
    tasks->stopHttpServer();
    EXPECT_EQ(tasks->httpServer(), nullptr);

    ASSERT_FALSE(startOnFreePort().has_value());
    const int port = TLDownloadTasks::mediaServerPort();
    ASSERT_NE(tasks->httpServer(), nullptr);
    EXPECT_TRUE(tasks->httpServer()->isRunning());
    EXPECT_EQ(tasks->httpServer()->port(), port);
    EXPECT_EQ(curl(url("/7/12/345/id0")).status, 200);

    tasks->stopHttpServer();
    EXPECT_EQ(tasks->httpServer(), nullptr);
    EXPECT_EQ(curl(url("/7/12/345/id0")).exitCode, 7);

    ASSERT_FALSE(tasks->startHttpServer().has_value());
    EXPECT_EQ(curl(url("/7/12/345/id0")).status, 200);
}

TEST_F(MediaServerTest, AStartStopsTheServerItReplaces) {
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    ASSERT_FALSE(startOnFreePort().has_value());
    const QString playlist = downloads_ + "/TLPlayM3u8/playVideo.m3u8";
    write(playlist, "#EXTM3U\n# first\n");
    EXPECT_EQ(curl(url("/TLPlayM3u8/playVideo.m3u8")).body, "#EXTM3U\n# first\n");

    // The port is still the old server's unless the start stopped it.
    const std::optional<os::Error> error = tasks->startHttpServer();
    ASSERT_FALSE(error.has_value()) << error->localizedDescription().toStdString();
    ASSERT_NE(tasks->httpServer(), nullptr);
    EXPECT_EQ(tasks->httpServer()->port(), TLDownloadTasks::mediaServerPort());
    write(playlist, "#EXTM3U\n# second\n");
    EXPECT_EQ(curl(url("/TLPlayM3u8/playVideo.m3u8")).body, "#EXTM3U\n# second\n");
    EXPECT_EQ(listeningAddresses(TLDownloadTasks::mediaServerPort()).size(), 1);
}

TEST_F(MediaServerTest, ADroppedQueueStopsItsServer) {
    ASSERT_FALSE(startOnFreePort().has_value());
    EXPECT_EQ(curl(url("/7/12/345/id0")).status, 200);

    TLDownloadTasks::resetDownloadTasks();
    EXPECT_EQ(curl(url("/7/12/345/id0")).exitCode, 7);
    EXPECT_EQ(TLDownloadTasks::shareTasks()->httpServer(), nullptr);
}

TEST_F(MediaServerTest, ReportsAFailedStart) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, int(holder.serverPort()));
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();

    const std::optional<os::Error> error = tasks->startHttpServer();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), LocalFileServer::kErrorDomain);
    EXPECT_EQ(error->code(), LocalFileServer::CannotListen);
    EXPECT_EQ(error->userInfo().value(LocalFileServer::kErrnoKey).toInt(), EADDRINUSE);
    EXPECT_EQ(tasks->httpServer(), nullptr);
}

}  // namespace
