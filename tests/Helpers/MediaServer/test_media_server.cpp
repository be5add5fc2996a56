// The download queue's loopback media server: what it serves of "Downloads"
// to curl, what it refuses, where it listens, and who starts and stops it.
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/LocalFileServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace {

using os::net::LocalFileServer;
using tltest::curl;
using tltest::CurlReply;
using tltest::answersNoLonger;

// The addresses listening on `port` ("127.0.0.1:8080"), as ss lists them.
QStringList listeningAddresses(int port) {
    // With -H there is no header row, so a non-empty output line stands for one listening TCP
    // socket, and -n keeps addresses and ports as numbers. The sport filter leaves only sockets
    // bound to this port.
    const tltest::ProgramOutput ss =
        tltest::runProgram(QStringLiteral("ss"), {"-ltnH", QStringLiteral("sport = :%1").arg(port)});
    EXPECT_EQ(ss.exitCode, 0) << ss.err.toStdString();
    QStringList addresses;
    for (const QByteArray& line : ss.out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The local address is the fourth column, after the state and the two queue sizes. The
        // newline at the end of the output leaves one empty piece after the split, which has a
        // single field and is skipped here.
        if (fields.size() >= 4)
            addresses << QString::fromLatin1(fields[3]);
    }
    return addresses;
}

// Sets only the user's identifier, which is what decides whose lesson folder is served. A test
// that changes the user while a server runs starts the server again before it fetches.
void logIn(const QString& userId) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = userId;
    TLConfig::sharedConfig()->setUserData(user);
}

// Lays out a "Downloads" folder with one lesson of user 7, plus links and a file beside it that
// probe its borders. Tests start the server themselves, so they can still add files or change the
// port setting first.
class MediaServerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // The queue remembers the port it fell back to, so one left over from an earlier test
        // could start this test's server on an unexpected port.
        TLDownloadTasks::resetDownloadTasks();
        // The lesson below is user 7's.
        logIn(QStringLiteral("7"));
        downloads_ = QDir(os::paths::documentsDir()).filePath("Downloads");
        lesson_ = downloads_ + "/7/12/345";
        // The size fixes the edges used by the range tests: the last byte is number 4095, so a
        // range from 4096 starts just past the end. The fixed seed gives the same bytes in each
        // run.
        segment_.resize(4096);
        QRandomGenerator generator(25);
        for (char& byte : segment_)
            byte = char(generator.bounded(256));
        write(lesson_ + "/id0", segment_);
        write(lesson_ + "/movie.m3u8", "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1/7/12/345/id0\n");
        write(lesson_ + "/tl_key", QByteArray(16, 'k'));
        // Beside "Downloads", never to be served.
        write(os::paths::documentsDir() + "/secret.txt", "secret");
        // A relative target is resolved from the link's own folder: four steps up from
        // Downloads/7/12/345 is the documents folder, where secret.txt lies.
        ASSERT_TRUE(QFile::link("../../../../secret.txt", lesson_ + "/leak"));
        // Leads out through a folder: the path "/documents/secret.txt" has no ".." in it and still
        // ends outside "Downloads".
        ASSERT_TRUE(QFile::link(os::paths::documentsDir(), downloads_ + "/documents"));
        // This link and the next stay inside the lesson, one to a file by a relative target and
        // one to a folder by an absolute one. They keep a blanket refusal of links from passing
        // the tests.
        ASSERT_TRUE(QFile::link("id0", lesson_ + "/inside"));
        ASSERT_TRUE(QFile::link(lesson_, downloads_ + "/lesson"));
    }

    void TearDown() override {
        // Dropping the queue also stops its server, so no listener outlives the test.
        TLDownloadTasks::resetDownloadTasks();
        TLConfig::resetSharedConfig();
    }

    // Creates the folders on the way and replaces a file that exists, which lets a test rewrite a
    // playlist while the server runs. A failed ASSERT leaves only this function: the failure is
    // recorded, but the calling test goes on.
    static void write(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Starts the shared queue's server on a port it takes itself.
    static std::optional<os::Error> startOnFreePort() {
        // Port 0 lets the system choose a free one, so tests can run beside a program that holds
        // 8080. The setting stays in the defaults, and later starts in the same test read it too.
        os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, 0);
        return TLDownloadTasks::shareTasks()->startHttpServer();
    }
    // Gives 0 when no server runs, a value that cannot be mistaken for a listening port.
    static int runningPort() {
        const LocalFileServer* server = TLDownloadTasks::shareTasks()->httpServer();
        return server ? server->port() : 0;
    }

    // The address the player is handed for a path below "Downloads" (as it
    // stands: "..", escapes and all).
    static QString url(const QString& path) {
        return TLDownloadTasks::servedAddress(TLDownloadTasks::storedAddress(path.mid(1)));
    }

    QString downloads_;
    QString lesson_;
    // What id0 holds on disk; expected bodies are this array or a slice of it.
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
    // Ranges include both ends, so 0-99 is 100 bytes with status 206. A range from 4096 has no
    // byte to give in a file of 4096: the answer is 416, with "*" in place of the range and the
    // size behind it.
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
        // The exit code must be 0 for the refusals as well: a 404 has to be a complete HTTP reply,
        // not a connection that broke.
        const CurlReply reply = curl(url(c.path), c.args);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, c.status);
        // The empty text in the table stands for a reply that announces no range, so a full reply
        // must not carry one.
        EXPECT_EQ(reply.header("content-range"), c.contentRange);
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(reply.body, c.body);
            // A max-age of 0 makes the reply stale at once, so a client has to ask again before it
            // reuses a file that may have been rewritten under the same address.
            EXPECT_EQ(reply.header("cache-control"), "max-age=0");
        }
    }
}

TEST_F(MediaServerTest, ServesNothingOutsideDownloads) {
    ASSERT_FALSE(startOnFreePort().has_value());
    // Escapes are "%2e" for a dot, "%2f" for a slash, "%5c" for a backslash and "%00" for a zero
    // byte, which would end a C string right after "id0"; "%zz" is no valid escape. An escaped
    // slash is refused even when the decoded path would name a file inside, as in
    // "/7%2F12%2F345%2Fid0".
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
        // A refusal has an empty body, so it tells nothing about the path that was asked for.
        EXPECT_EQ(reply.body, status == 200 ? segment_ : QByteArray());
    }
}

TEST_F(MediaServerTest, RefusesEveryPathWithoutTheSecret) {
    // The online lesson's playlist is added so that its folder, which is open to any user, is
    // shown to need the secret as well.
    write(downloads_ + "/TLPlayM3u8/playVideo.m3u8", "#EXTM3U\n");
    ASSERT_FALSE(startOnFreePort().has_value());
    const QString here = QStringLiteral("http://127.0.0.1:%1/").arg(runningPort());
    const QString address = url("/7/12/345/tl_key");
    // Has to hold before the secret is cut out by position; otherwise the lines below would test
    // some other piece of the address.
    ASSERT_TRUE(address.startsWith(here));
    // The secret is the first path segment: what follows the host and port, up to the next "/".
    const QString secret = address.mid(here.size()).section('/', 0, 0);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(secret).hasMatch()) << secret.toStdString();
    EXPECT_EQ(address, here + secret + "/7/12/345/tl_key");
    // Changes only the last of the 32 digits, to another valid hex digit. The result has the right
    // length and form, so only a comparison that reaches the end can refuse it.
    QString wrong = secret;
    wrong[31] = secret[31] == '0' ? '1' : '0';
    // Near misses around two good addresses: no secret, one wrong digit, 31 digits, 33 digits,
    // capitals, the secret in second place, the secret with no path behind it, and the secret
    // given twice. The last one shows that just one segment is taken off before the file is looked
    // up.
    const std::pair<QString, int> cases[] = {
        {here + secret + "/7/12/345/tl_key", 200},
        {here + secret + "/TLPlayM3u8/playVideo.m3u8", 200},
        {here + "7/12/345/tl_key", 404},
        {here + "TLPlayM3u8/playVideo.m3u8", 404},
        {here + wrong + "/7/12/345/tl_key", 404},
        {here + secret.left(31) + "/7/12/345/tl_key", 404},
        {here + secret + "0/7/12/345/tl_key", 404},
        {here + secret.toUpper() + "/7/12/345/tl_key", 404},
        {here + "7/" + secret + "/12/345/tl_key", 404},
        {here + secret, 404},
        {here + secret + "/" + secret + "/7/12/345/tl_key", 404},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(curl(path).status, status);
    }
}

// The current user's lessons and the online lesson's folder, nothing else
// of "Downloads": another user's lessons wait for their own login.
TEST_F(MediaServerTest, ServesOnlyTheCurrentUsersFolders) {
    write(downloads_ + "/8/12/345/id0", "eight");
    write(downloads_ + "/stray.bin", "stray");
    write(downloads_ + "/TLPlayM3u8/segmentKey", QByteArray(16, 's'));
    // Lies in user 7's folder but leads to user 8's file. Access goes by where a link ends, so
    // "/7/12/345/eight" is refused to user 7 and served to user 8.
    ASSERT_TRUE(QFile::link(downloads_ + "/8/12/345/id0", lesson_ + "/eight"));
    ASSERT_FALSE(startOnFreePort().has_value());
    struct Case {
        const char* path;
        int asSeven;
        int asEight;
        int loggedOut;
    };
    // The "lesson" link sits directly in "Downloads" and follows the owner of its target, user 7.
    // The stray file there belongs to no user's folder and is refused in all three states, while
    // the online lesson's folder is served even with nobody logged in.
    const Case cases[] = {
        {"/7/12/345/id0", 200, 404, 404},          {"/8/12/345/id0", 404, 200, 404},
        {"/7/12/345/eight", 404, 200, 404},        {"/stray.bin", 404, 404, 404},
        {"/TLPlayM3u8/segmentKey", 200, 200, 200}, {"/lesson/id0", 200, 404, 404},
    };
    // The member pointer picks the column of expected statuses. Addresses are built anew in each
    // pass, because a start in between may change the port.
    auto check = [&](int Case::*status) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(curl(url(c.path)).status, c.*status);
        }
    };
    check(&Case::asSeven);
    // Each lesson played starts the server again, for the user of the moment.
    logIn(QStringLiteral("8"));
    ASSERT_FALSE(TLDownloadTasks::shareTasks()->startHttpServer().has_value());
    check(&Case::asEight);
    // Without a user the server still has to start, since the online lesson's folder is served to
    // anyone.
    TLConfig::sharedConfig()->setUserData(nullptr);
    ASSERT_FALSE(TLDownloadTasks::shareTasks()->startHttpServer().has_value());
    check(&Case::loggedOut);
}

// A cached playlist names its files by the addresses written at download
// time; it is served naming them where the server is now, with the secret.
TEST_F(MediaServerTest, ServesACachedPlaylistNamingItsFilesWhereItListens) {
    // Taken before any server runs: a stored address names port 8080 whatever port is used later,
    // so files on disk do not depend on one run's port or secret.
    const QString stored = TLDownloadTasks::storedAddress("7/12/345/");
    EXPECT_EQ(stored, "http://127.0.0.1:8080/7/12/345/");
    // The stored prefix stands once inside a quoted attribute and once at the start of a line, and
    // both must be exchanged. The text ends without a newline, and the reply must not gain one.
    write(lesson_ + "/movie.m3u8", ("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + stored + "tl_key\"\n#EXTINF:1,\n" + stored +
                                    "id0\n#EXT-X-ENDLIST")
                                       .toUtf8());
    ASSERT_FALSE(startOnFreePort().has_value());
    // On port 8080 the old and new addresses would share their port, and the test could not show
    // that it is replaced.
    ASSERT_NE(runningPort(), 8080);
    const QString served = TLDownloadTasks::servedAddress(stored);
    // The server's own address ends in "/" and already contains the secret, so the relative path
    // is simply appended.
    EXPECT_EQ(served, TLDownloadTasks::shareTasks()->httpServer()->address() + "7/12/345/");
    const CurlReply reply = curl(served + "movie.m3u8");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, ("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + served + "tl_key\"\n#EXTINF:1,\n" + served +
                           "id0\n#EXT-X-ENDLIST")
                              .toUtf8());
    // Fetches the two files by the addresses the playlist now names, to show that they work and do
    // not just look right.
    EXPECT_EQ(curl(served + "tl_key").body, QByteArray(16, 'k'));
    EXPECT_EQ(curl(served + "id0").body, segment_);
    // Addresses of the school pass as they are.
    EXPECT_EQ(TLDownloadTasks::servedAddress("http://127.0.0.1:18080/hls/a.m3u8"), "http://127.0.0.1:18080/hls/a.m3u8");
}

// Each run of the app has a secret of its own.
TEST(MediaServerSecret, IsNewInEachRun) {
    // Marks the child process. The test runs its own program again with this variable set; the
    // child prints one address and returns here, and without that exit it would go on starting
    // children.
    static const char kPrintVariable[] = "TL_TEST_PRINT_SECRET";
    if (!qEnvironmentVariableIsEmpty(kPrintVariable)) {
        // No server is started for this: the secret is part of a served address even before the
        // first start.
        std::printf("address %s\n", qPrintable(TLDownloadTasks::servedAddress(TLDownloadTasks::storedAddress("x"))));
        return;
    }
    QStringList addresses;
    for (int run = 0; run < 2; ++run) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kPrintVariable, "1");
        // The filter limits the child to this one test, and its environment is the parent's with
        // the marker added.
        const tltest::ProgramOutput output = tltest::runProgram(
            QCoreApplication::applicationFilePath(), {"--gtest_filter=MediaServerSecret.IsNewInEachRun"}, environment);
        ASSERT_EQ(output.exitCode, 0) << output.err.toStdString();
        // The word "address" and the newline pick the printed line out of the test framework's own
        // output, which goes to the same stream.
        const QRegularExpressionMatch match =
            QRegularExpression("address (http://127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{32}/x)\n").match(output.out);
        ASSERT_TRUE(match.hasMatch()) << output.out.toStdString();
        addresses << match.captured(1);
    }
    EXPECT_NE(addresses[0], addresses[1]);
    // The parent process counts as a third run and must not share its address with a child.
    EXPECT_NE(addresses[0], TLDownloadTasks::servedAddress(TLDownloadTasks::storedAddress("x")));
}

TEST_F(MediaServerTest, ListensOnTheLoopbackAddressOnly) {
    ASSERT_FALSE(startOnFreePort().has_value());
    const int port = runningPort();
    // Compares the whole list, so a further listener on the same port, on all interfaces or on
    // IPv6, would fail the test as well.
    EXPECT_EQ(listeningAddresses(port), QStringList{QStringLiteral("127.0.0.1:%1").arg(port)});
}

// Port 8080 is the one named in the cached playlists: the test runs again
// in a network namespace of its own, where nothing else holds that port.
TEST_F(MediaServerTest, ServesOnPort8080UnlessToldOtherwise) {
    if (!tltest::runsInOwnNetwork())
        return;
    // The default applies only while no port is set, which is why this test calls startHttpServer
    // directly and not startOnFreePort, which writes the setting.
    EXPECT_FALSE(os::UserDefaults::standard().contains(TLDownloadTasks::kMediaServerPortKey));
    EXPECT_EQ(TLDownloadTasks::mediaServerPort(), 8080);
    EXPECT_EQ(TLDownloadTasks::storedAddress("7/12/345/tl_key"), "http://127.0.0.1:8080/7/12/345/tl_key");
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    ASSERT_FALSE(tasks->startHttpServer().has_value());
    ASSERT_NE(tasks->httpServer(), nullptr);
    EXPECT_EQ(tasks->httpServer()->port(), 8080);
    const QString address = url("/7/12/345/tl_key");
    EXPECT_TRUE(address.startsWith("http://127.0.0.1:8080/")) << address.toStdString();
    const CurlReply reply = curl(address);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QByteArray(16, 'k'));
    // The stored address reaches the right port but lacks the secret, so it is refused until
    // servedAddress has turned it into a served one.
    EXPECT_EQ(curl(QStringLiteral("http://127.0.0.1:8080/7/12/345/tl_key")).status, 404);
    EXPECT_EQ(listeningAddresses(8080), QStringList{QStringLiteral("127.0.0.1:8080")});
    // On 8080 a served address begins like a stored one: it is left alone.
    EXPECT_EQ(TLDownloadTasks::servedAddress(address), address);
    // A playlist may already hold served addresses. On 8080 they begin with the stored prefix too,
    // and rewriting them blindly would put the secret in twice.
    const QString segment = url("/7/12/345/id0");
    write(lesson_ + "/movie.m3u8", ("#EXTM3U\n#EXTINF:1,\n" + segment + "\n").toUtf8());
    EXPECT_EQ(curl(url("/7/12/345/movie.m3u8")).body, ("#EXTM3U\n#EXTINF:1,\n" + segment + "\n").toUtf8());
}

// Another program on 8080: the server takes a free port, says so, hands the
// player that port and keeps it for the run.
TEST_F(MediaServerTest, TakesAFreePortWhen8080IsTaken) {
    if (!tltest::runsInOwnNetwork())
        return;
    // Occupies 8080 on the loopback address until it is closed further down, so the server's first
    // choice of port fails.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 8080));
    write(lesson_ + "/movie.m3u8", "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1:8080/7/12/345/id0\n");
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    std::optional<os::Error> error;
    tltest::LogCapture log;
    error = tasks->startHttpServer();
    ASSERT_FALSE(error.has_value()) << error->localizedDescription().toStdString();
    const int port = runningPort();
    EXPECT_NE(port, 8080);
    EXPECT_GT(port, 0);
    // The full list is compared: the fallback is logged exactly once, with the port really in use.
    EXPECT_EQ(log.captured().filter("media server"),
              QStringList{QStringLiteral("The media server's port 8080 is taken: it listens on port %1.").arg(port)});

    const QString playlist = url("/7/12/345/movie.m3u8");
    EXPECT_TRUE(playlist.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(port))) << playlist.toStdString();
    const CurlReply reply = curl(playlist);
    EXPECT_EQ(reply.status, 200);
    // The file names port 8080, now another program's, so the player would ask the wrong server if
    // the reply were not rewritten.
    EXPECT_EQ(reply.body, "#EXTM3U\n#EXTINF:1,\n" + url("/7/12/345/id0").toUtf8() + "\n");
    EXPECT_EQ(curl(url("/7/12/345/id0")).body, segment_);

    // Back from the background, the player's addresses still hold.
    tasks->stopHttpServer();
    // The holder still has 8080. The playlist address from before the stop is fetched again
    // unchanged, so both port and secret must have survived the restart.
    ASSERT_FALSE(tasks->startHttpServer().has_value());
    EXPECT_EQ(runningPort(), port);
    EXPECT_EQ(curl(playlist).status, 200);
    // 8080 free again, a new queue (a new user session) starts there.
    holder.close();
    // The remembered fallback port goes with the old queue. From here on the queue is fetched
    // through shareTasks again, not through the earlier pointer.
    TLDownloadTasks::resetDownloadTasks();
    ASSERT_FALSE(TLDownloadTasks::shareTasks()->startHttpServer().has_value());
    EXPECT_EQ(runningPort(), 8080);
}

// A port set in the settings and taken is given up the same way.
TEST_F(MediaServerTest, TakesAFreePortWhenItsOwnIsTaken) {
    QTcpServer holder;
    // Without a port argument the system picks a free one, which then becomes the configured port.
    // No separate network is needed, since the holder itself guarantees that the port is taken.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, int(holder.serverPort()));
    ASSERT_FALSE(TLDownloadTasks::shareTasks()->startHttpServer().has_value());
    EXPECT_NE(runningPort(), int(holder.serverPort()));
    EXPECT_TRUE(url("/7/12/345/id0").startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(runningPort())));
    EXPECT_EQ(curl(url("/7/12/345/id0")).body, segment_);
}

// No port left at all, 8080 and free ones taken: the start fails and says why.
TEST_F(MediaServerTest, ReportsAFailedStart) {
    if (!tltest::runsInOwnNetwork())
        return;
    // Port 8080 is named as well as the free ones: with either left open the start would succeed.
    const tltest::NoFreePort noPort({8080});
    ASSERT_TRUE(noPort.holds());
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    const std::optional<os::Error> error = tasks->startHttpServer();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), LocalFileServer::kErrorDomain);
    EXPECT_EQ(error->code(), LocalFileServer::CannotListen);
    // The system's own error number travels in the error's user info, so a caller can tell a taken
    // port from other reasons.
    EXPECT_EQ(error->userInfo().value(LocalFileServer::kErrnoKey).toInt(), EADDRINUSE);
    // A failed start leaves no server object behind, so a non-null httpServer can be used without
    // a further check for this failure.
    EXPECT_EQ(tasks->httpServer(), nullptr);
}

TEST_F(MediaServerTest, StartsAndStops) {
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    EXPECT_EQ(tasks->httpServer(), nullptr);
    // A stop with nothing running must leave the queue as it was.
    tasks->stopHttpServer();
    EXPECT_EQ(tasks->httpServer(), nullptr);

    ASSERT_FALSE(startOnFreePort().has_value());
    ASSERT_NE(tasks->httpServer(), nullptr);
    EXPECT_TRUE(tasks->httpServer()->isRunning());
    EXPECT_GT(tasks->httpServer()->port(), 0);
    const QString address = url("/7/12/345/id0");
    // The reply is kept because answersNoLonger judges the later attempt together with it.
    const CurlReply served = curl(address);
    EXPECT_EQ(served.status, 200);

    tasks->stopHttpServer();
    EXPECT_EQ(tasks->httpServer(), nullptr);
    EXPECT_TRUE(answersNoLonger(curl(address), served));

    // The port setting is still 0 from the first start, so the port may differ now; the address is
    // therefore built again.
    ASSERT_FALSE(tasks->startHttpServer().has_value());
    EXPECT_EQ(curl(url("/7/12/345/id0")).status, 200);
}

TEST_F(MediaServerTest, AStartStopsTheServerItReplaces) {
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    ASSERT_FALSE(startOnFreePort().has_value());
    const QString playlist = downloads_ + "/TLPlayM3u8/playVideo.m3u8";
    write(playlist, "#EXTM3U\n# first\n");
    // The running server picks up a file written after its start.
    EXPECT_EQ(curl(url("/TLPlayM3u8/playVideo.m3u8")).body, "#EXTM3U\n# first\n");

    // The port is still the old server's unless the start stopped it.
    const std::optional<os::Error> error = tasks->startHttpServer();
    ASSERT_FALSE(error.has_value()) << error->localizedDescription().toStdString();
    ASSERT_NE(tasks->httpServer(), nullptr);
    write(playlist, "#EXTM3U\n# second\n");
    EXPECT_EQ(curl(url("/TLPlayM3u8/playVideo.m3u8")).body, "#EXTM3U\n# second\n");
    // Two entries would mean that the replaced server still listens beside the new one.
    EXPECT_EQ(listeningAddresses(runningPort()).size(), 1);
}

TEST_F(MediaServerTest, ADroppedQueueStopsItsServer) {
    ASSERT_FALSE(startOnFreePort().has_value());
    const QString address = url("/7/12/345/id0");
    const CurlReply served = curl(address);
    EXPECT_EQ(served.status, 200);

    // Dropping the queue is enough to close its listener, with no call to stopHttpServer. The
    // queue made afterwards has no server until it is started.
    TLDownloadTasks::resetDownloadTasks();
    EXPECT_TRUE(answersNoLonger(curl(address), served));
    EXPECT_EQ(TLDownloadTasks::shareTasks()->httpServer(), nullptr);
}

}  // namespace
