// The loopback file server against curl: ranges, headers, its base path,
// and its life cycle on a port.
#include "os/net/LocalFileServer.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Programs.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/tcp.h>  // tcp_info with its data segment counts
#include <sys/socket.h>

#include <cerrno>
#include <unistd.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using os::net::LocalFileServer;
using tltest::curl;
using tltest::CurlReply;

// 1000 bytes that differ from one offset to the next.
QByteArray sampleBytes() {
    QByteArray bytes(1000, '\0');
    // i * 7 alone repeats after 256 bytes. Adding i / 256 shifts each further block by one, so
    // offset 0 holds 0 but offset 256 holds 1, and bytes sent from the wrong block show up.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

// Gives each test a fresh folder with two files and a server that is neither mounted nor started.
// A test mounts, starts on port 0 and then fetches through url(). The server is declared after the
// folder, so it is destroyed first, while the folder still exists.
class LocalFileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here makes gtest skip the test body, so no test runs without its folder.
        ASSERT_TRUE(folder_.isValid());
        write("a.bin", sampleBytes());
        write("empty", QByteArray());
    }

    // The name is taken from the test folder. It may hold subfolders, such as sub/b.bin, or lead
    // out of the folder by "..".
    void write(const QString& name, const QByteArray& bytes) { nettest::writeFile(folder_.filePath(name), bytes); }

    // The port is asked for at each call, so a URL is good only while the server runs and must be
    // built anew after a restart. The path goes in last, so that a %25 or %2F in it is not taken
    // for a place marker.
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.port()).arg(path); }

    QTemporaryDir folder_;
    LocalFileServer server_;
};

TEST_F(LocalFileServerTest, AnswersRangesWithTheirBytesOrRefusesThem) {
    server_.mountFolder("/", folder_.path(), 30s);
    // start() returns an error, or nothing when it worked, hence the ASSERT_FALSE. Port 0 lets the
    // system choose a free port.
    ASSERT_FALSE(server_.start(0).has_value());
    const QByteArray bytes = sampleBytes();
    struct Case {
        const char* file;
        const char* range;  // nullptr: no Range header
        int status;
        int first;
        int length;
        const char* contentRange;
    };
    // first and length cut the expected body out of the sample bytes. Range ends are inclusive, so
    // "0-99" is 100 bytes, and "-50" means the last 50, from offset 950. An empty file has no byte
    // 0, so even "0-" is refused there.
    const Case cases[] = {
        {"/a.bin", nullptr, 200, 0, 1000, ""},
        {"/a.bin", "0-99", 206, 0, 100, "bytes 0-99/1000"},
        {"/a.bin", "990-", 206, 990, 10, "bytes 990-999/1000"},
        {"/a.bin", "-50", 206, 950, 50, "bytes 950-999/1000"},
        // A range past the end is cut to the file.
        {"/a.bin", "900-5000", 206, 900, 100, "bytes 900-999/1000"},
        {"/a.bin", "-5000", 206, 0, 1000, "bytes 0-999/1000"},
        {"/a.bin", "1000-", 416, 0, 0, "bytes */1000"},
        {"/a.bin", "5000-6000", 416, 0, 0, "bytes */1000"},
        {"/empty", nullptr, 200, 0, 0, ""},
        {"/empty", "0-", 416, 0, 0, "bytes */0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.range ? c.range : "whole"));
        QStringList args;
        if (c.range)
            args = {"-r", c.range};
        const CurlReply reply = curl(url(c.file), args);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("content-range"), c.contentRange);
        // A refused range is checked for its status and Content-Range only; first and length mean
        // nothing in those rows.
        if (c.status == 416)
            continue;
        EXPECT_EQ(reply.body, QByteArray(c.file) == "/a.bin" ? bytes.mid(c.first, c.length) : QByteArray());
        EXPECT_EQ(reply.header("content-length"), QByteArray::number(c.length));
        // The 30 comes from the 30s given to mountFolder.
        EXPECT_EQ(reply.header("cache-control"), "max-age=30");
    }
}

TEST_F(LocalFileServerTest, AnswersSeveralRangesWithTheWholeFile) {
    server_.mountFolder("/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    // Both ranges could be met, the second after cutting it to 998-999, but that would take a
    // multipart body. The expected reply is a plain 200 without Content-Range.
    const CurlReply reply = curl(url("/a.bin"), {"-r", "0-1,998-5000"});
    ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-range"), "");
    EXPECT_EQ(reply.body, sampleBytes());
}

TEST_F(LocalFileServerTest, NamesTheContentTypeOfPlaylistsAndSegments) {
    // The contents of seg.ts are just the letters "ts", so its type can only come from the name.
    write("movie.m3u8", "#EXTM3U\n");
    write("seg.ts", "ts");
    server_.mountFolder("/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    const std::pair<const char*, const char*> cases[] = {
        {"/movie.m3u8", "application/vnd.apple.mpegurl"},
        {"/seg.ts", "video/mp2t"},
        {"/a.bin", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        SCOPED_TRACE(path);
        const CurlReply reply = curl(url(path));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("content-type"), type);
    }
}

TEST_F(LocalFileServerTest, ServesOnlyBelowItsBasePath) {
    write("sub/b.bin", "b");
    server_.mountFolder("/media/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    // "/mediaa.bin" would pass if the base path were compared without its closing slash.
    // "/media/", "/media" and "/media/sub" name folders, which get a 404 and no listing.
    const std::pair<const char*, int> cases[] = {
        {"/media/a.bin", 200}, {"/media/sub/b.bin", 200}, {"/media//sub/./b.bin", 200}, {"/a.bin", 404},
        {"/mediaa.bin", 404},  {"/media/", 404},          {"/media/sub", 404},          {"/media", 404},
        {"/other/a.bin", 404},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        const CurlReply reply = curl(url(path));
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, status);
    }
}

TEST_F(LocalFileServerTest, NamesItsAddressWithItsPortAndBasePath) {
    // The space in the base path has to be escaped in the address, and a request that uses the
    // escaped form still has to match the mount.
    server_.mountFolder("/k3y 1/", folder_.path(), 0s);
    EXPECT_EQ(server_.address(), QString());
    ASSERT_FALSE(server_.start(0).has_value());
    // arg() replaces the lowest numbered marker, here %1, so the %20 of the escaped space is left
    // as it is.
    EXPECT_EQ(server_.address(), QStringLiteral("http://127.0.0.1:%1/k3y%201/").arg(server_.port()));
    const CurlReply reply = curl(server_.address() + "a.bin");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, sampleBytes());
    server_.stop();
    EXPECT_EQ(server_.address(), QString());
}

TEST_F(LocalFileServerTest, ServesOnlyTheFilesOfItsSubfolders) {
    write("mine/a/1.bin", "mine");
    write("theirs/1.bin", "theirs");
    write("open/1.bin", "open");
    write("a%2Fb/1.bin", "escaped");
    // Three links tell the path asked for from the place where the file lies: one leads out of a
    // served folder, one leads into it from an unserved folder, and one at the top names a served
    // subfolder.
    ASSERT_TRUE(QFile::link(folder_.filePath("theirs/1.bin"), folder_.filePath("mine/a/leak")));
    ASSERT_TRUE(QFile::link(folder_.filePath("mine/a/1.bin"), folder_.filePath("theirs/into-mine")));
    ASSERT_TRUE(QFile::link(folder_.filePath("mine/a"), folder_.filePath("alias")));
    server_.mountFolder("/", folder_.path(), 0s);
    // A name that is no folder below it serves nothing, the whole folder least.
    server_.serveOnly({"mine", "./open/", "a%2Fb", "..", "mine/../theirs", "/"});
    ASSERT_FALSE(server_.start(0).has_value());
    // The resolved place decides. mine/a/leak ends in theirs and is refused, while
    // theirs/into-mine and alias/1.bin end in mine/a and are served. "mine/../theirs" is dropped
    // from the list and not shortened to "theirs", whereas "./open/" counts as "open". In the last
    // row %25 is decoded once, giving the real folder name a%2Fb; a second decoding would look for
    // a/b.
    const std::pair<const char*, int> cases[] = {
        {"/mine/a/1.bin", 200}, {"/open/1.bin", 200},  {"/theirs/1.bin", 404}, {"/a.bin", 404},
        {"/mine/a/leak", 404},  {"/theirs/into-mine", 200}, {"/alias/1.bin", 200}, {"/mine", 404},
        {"/a%252Fb/1.bin", 200},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        const CurlReply reply = curl(url(path));
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, status);
    }

    // No usable name is left in this list. That has to mean that nothing is served, not that the
    // limit is gone. The new start may change the port, which url() picks up.
    server_.serveOnly({"..", "/"});
    ASSERT_FALSE(server_.start(0).has_value());
    EXPECT_EQ(curl(url("/mine/a/1.bin")).status, 404);
    EXPECT_EQ(curl(url("/a.bin")).status, 404);
}

TEST_F(LocalFileServerTest, FollowsLinksAsTheSystemResolvesThem) {
    write("in/deep/1.bin", "deep");
    // This lands beside the test folder. The folder's own unique name is part of the file name, so
    // runs at the same time do not share the file.
    write("../outside-" + QFileInfo(folder_.path()).fileName(), "outside");
    // symlink() stores the target text as given without checking it, which allows loops and
    // targets that cannot be resolved. A failed ASSERT_EQ leaves only this lambda, and it needs
    // the lambda to return void.
    const auto link = [&](const QString& target, const QString& name) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(folder_.filePath(name)).constData()), 0)
            << name.toStdString();
    };
    // A relative target counts from the folder that holds the link, so this one ends at
    // in/deep/1.bin.
    link("deep/../deep/1.bin", "in/up-and-down");                 // relative, through ".."
    link(folder_.filePath("in/deep"), "in/absolute");             // absolute, inside
    link("absolute", "in/chain");                                 // a link to a link
    // From "in", the first ".." reaches the test folder and the second its parent, where the
    // outside file was written.
    link("../../outside-" + QFileInfo(folder_.path()).fileName(), "in/out");  // leads out by ".."
    link("loop-b", "in/loop-a");
    link("loop-a", "in/loop-b");
    // deep/1.bin is a file, so nothing can lie below it and the link cannot be resolved.
    link("deep/1.bin/x", "in/through-a-file");
    server_.mountFolder("/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    // The two loop links must end in a 404 and not be followed for ever. /in/deep is a folder
    // inside the mount, refused for being no file.
    const std::pair<const char*, int> cases[] = {
        {"/in/up-and-down", 200},  {"/in/absolute/1.bin", 200}, {"/in/chain/1.bin", 200},
        {"/in/./chain/./1.bin", 200}, {"/in/out", 404},          {"/in/loop-a", 404},
        {"/in/through-a-file", 404}, {"/in/missing/1.bin", 404}, {"/in/deep", 404},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        const CurlReply reply = curl(url(path));
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, status);
        if (status == 200) {
            // The rows with 200 all lead to the one file in/deep/1.bin by different ways, so they
            // share this body.
            EXPECT_EQ(reply.body, "deep");
        }
    }
}

// Bodies larger than one send from the file, whole and in ranges that
// start and end anywhere in them.
TEST_F(LocalFileServerTest, SendsLargeFilesWholeAndInRanges) {
    // At 9437307 bytes the largest product below is 9437306 * 131 = 1236287086, which still fits
    // an int. A file of more than about 16 million bytes would overflow it.
    QByteArray big(9 * 1024 * 1024 + 123, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 131 + i / 4096) & 0xff);
    write("big.bin", big);
    server_.mountFolder("/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    // Both ends are inclusive. The third range runs from 4194297 to 8388617 and so crosses the 4
    // MiB and the 8 MiB mark, 4194321 bytes in all. The last one is the final byte alone.
    const std::pair<qint64, qint64> ranges[] = {{0, big.size() - 1},
                                                {1, big.size() - 2},
                                                {4 * 1024 * 1024 - 7, 8 * 1024 * 1024 + 9},
                                                {big.size() - 1, big.size() - 1}};
    EXPECT_EQ(curl(url("/big.bin")).body, big);
    for (const auto& [first, last] : ranges) {
        SCOPED_TRACE(std::to_string(first) + "-" + std::to_string(last));
        const CurlReply reply = curl(url("/big.bin"), {"-r", QStringLiteral("%1-%2").arg(first).arg(last)});
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 206);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of bytes.
        EXPECT_TRUE(reply.body == big.mid(first, last - first + 1));
    }
}

TEST_F(LocalFileServerTest, ServesPlaylistsThatNameItByItsOwnAddress) {
    // The old address stands here in a quoted attribute, in an unquoted one and on a line of its
    // own after blanks; those three are to change. The look-alikes are to stay: another host name,
    // a port that only begins with 8080, a relative name and a comment. Mixed line ends and the
    // missing last newline must survive as well.
    const QByteArray stored =
        "#EXTM3U\r\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"http://127.0.0.1:8080/7/12/345/tl_key\",IV=0x1\n"
        "#EXT-X-MAP:URI=http://127.0.0.1:8080/7/12/345/init\n"
        "#EXTINF:1,\n  http://127.0.0.1:8080/7/12/345/id0\r\n"
        "#EXTINF:1,\nhttp://localhost:8080/7/12/345/id1\n"
        "#EXTINF:1,\nhttp://127.0.0.1:80800/id2\n"
        "#EXTINF:1,\nid3\n"
        "# http://127.0.0.1:8080/comment\n"
        "#EXT-X-ENDLIST";
    write("movie.m3u8", stored);
    write("movie.txt", stored);
    server_.mountFolder("/s3cret/", folder_.path(), 0s);
    server_.servePlaylistAddressesHere({"http://127.0.0.1:8080/", ""});
    ASSERT_FALSE(server_.start(0).has_value());
    // The address holds the port, so the expected text can be put together only after the start.
    const QByteArray here = server_.address().toUtf8();
    const QByteArray served = "#EXTM3U\r\n"
                              "#EXT-X-KEY:METHOD=AES-128,URI=\"" + here + "7/12/345/tl_key\",IV=0x1\n"
                              "#EXT-X-MAP:URI=" + here + "7/12/345/init\n"
                              "#EXTINF:1,\n  " + here + "7/12/345/id0\r\n"
                              "#EXTINF:1,\nhttp://localhost:8080/7/12/345/id1\n"
                              "#EXTINF:1,\nhttp://127.0.0.1:80800/id2\n"
                              "#EXTINF:1,\nid3\n"
                              "# http://127.0.0.1:8080/comment\n"
                              "#EXT-X-ENDLIST";
    CurlReply reply = curl(url("/s3cret/movie.m3u8"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, served);
    // The new address differs from the old one in length, so the size on disk would be wrong here.
    EXPECT_EQ(reply.header("content-length"), QByteArray::number(served.size()));
    // Ranges are of the playlist as served.
    reply = curl(url("/s3cret/movie.m3u8"), {"-r", "20-99"});
    EXPECT_EQ(reply.status, 206);
    // Bytes 20 to 99 are 80 bytes. The first rewritten address begins at byte 40, after 9 bytes of
    // first line and 31 of key tag, so the range cuts through changed text.
    EXPECT_EQ(reply.body, served.mid(20, 80));
    EXPECT_EQ(reply.header("content-range"), "bytes 20-99/" + QByteArray::number(served.size()));
    // Other files, and the playlist on disk, stay as they are.
    EXPECT_EQ(curl(url("/s3cret/movie.txt")).body, stored);
    QFile file(folder_.filePath("movie.m3u8"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
}

// On the port the old addresses name, the new ones begin like them.
TEST_F(LocalFileServerTest, LeavesThePlaylistAddressesThatNameItAlready) {
    server_.mountFolder("/s3cret/", folder_.path(), 0s);
    // This first start only finds a free port. The old address needs its number, and the second
    // start then takes the same port again with that address registered.
    ASSERT_FALSE(server_.start(0).has_value());
    const QString old = QStringLiteral("http://127.0.0.1:%1/").arg(server_.port());
    server_.servePlaylistAddressesHere({old});
    ASSERT_FALSE(server_.start(server_.port()).has_value());
    const QString here = server_.address();
    ASSERT_EQ(here, old + "s3cret/");
    // The server's own address begins with the old one. Replacing by prefix alone would turn the
    // id1 line into one with "s3cret/" twice; only the id0 line may change.
    write("movie.m3u8", ("#EXTM3U\n" + old + "id0\n" + here + "id1\n").toUtf8());
    EXPECT_EQ(curl(here + "movie.m3u8").body, ("#EXTM3U\n" + here + "id0\n" + here + "id1\n").toUtf8());
}

TEST_F(LocalFileServerTest, FindsAFolderMadeAfterTheStart) {
    const QString later = folder_.filePath("later");
    // The folder does not exist yet. Mounting and starting must work all the same, since the path
    // is looked up again for each request.
    server_.mountFolder("/", later, 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    // Asking before the file exists also shows that a miss is not remembered.
    EXPECT_EQ(curl(url("/x.bin")).status, 404);
    write("later/x.bin", "x");
    const CurlReply reply = curl(url("/x.bin"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "x");
}

TEST_F(LocalFileServerTest, ReportsAPortThatIsTaken) {
    // The holder has to stay in scope and listening until start() has failed, or the port would be
    // free again.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    const int taken = holder.serverPort();
    server_.mountFolder("/", folder_.path(), 0s);
    const std::optional<os::Error> error = server_.start(taken);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), LocalFileServer::kErrorDomain);
    EXPECT_EQ(error->code(), LocalFileServer::CannotListen);
    // The error carries the port and the errno as values, so a caller can tell a taken port from
    // other failures without reading the message.
    EXPECT_EQ(error->userInfo().value(LocalFileServer::kPortKey).toInt(), taken);
    EXPECT_EQ(error->userInfo().value(LocalFileServer::kErrnoKey).toInt(), EADDRINUSE);
    EXPECT_TRUE(error->localizedDescription().contains(QString::number(taken)));
    // A failed start leaves the server as if it had never been started: not running, with port 0.
    EXPECT_FALSE(server_.isRunning());
    EXPECT_EQ(server_.port(), 0);
}

TEST_F(LocalFileServerTest, StopsAndStartsAgainOnItsOwnPort) {
    server_.mountFolder("/", folder_.path(), 0s);
    EXPECT_FALSE(server_.isRunning());
    server_.stop();  // nothing to stop
    ASSERT_FALSE(server_.start(0).has_value());
    // Kept in a variable because port() goes back to 0 after the stop.
    const int port = server_.port();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(server_.isRunning());
    const auto served = curl(url("/a.bin"));
    EXPECT_EQ(served.status, 200);

    // A second start replaces the running server on the same port.
    ASSERT_FALSE(server_.start(port).has_value());
    EXPECT_EQ(server_.port(), port);
    EXPECT_EQ(curl(url("/a.bin")).status, 200);

    server_.stop();
    EXPECT_FALSE(server_.isRunning());
    EXPECT_EQ(server_.port(), 0);
    // url() would name port 0 by now, so the address is built from the port saved earlier.
    EXPECT_TRUE(tltest::answersNoLonger(curl(QStringLiteral("http://127.0.0.1:%1/a.bin").arg(port)), served));
}

TEST_F(LocalFileServerTest, AStopClosesTheConnectionsKeptAlive) {
    server_.mountFolder("/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(server_.port()));
    // A QTcpSocket connects and reads only while events are handled, so each step waits in
    // waitUntil.
    ASSERT_TRUE(tltest::waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // HTTP/1.1 keeps a connection open unless one side says otherwise, so the request needs no
    // header for it.
    client.write("GET /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    // The reply may come in pieces, so they are gathered until the end matches the whole file.
    ASSERT_TRUE(tltest::waitUntil([&] {
        reply += client.readAll();
        return reply.endsWith(sampleBytes());
    }));
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 "));
    EXPECT_FALSE(reply.contains("Connection: close"));
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);

    server_.stop();
    // The connection is idle at this point. The stop itself has to end it, and without sending
    // anything more, as the next line checks.
    EXPECT_TRUE(tltest::waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(client.readAll().isEmpty());
}

// The segments with data that arrived on `fd` so far.
unsigned dataSegmentsIn(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    // tcpi_data_segs_in counts segments that carry data, so bare acknowledgements do not disturb
    // it. If the call fails, the count is 0 before and after, and the test fails on a difference
    // of 0 instead of passing.
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_data_segs_in : 0;
}

// A reply's head and body leave together: a client is woken once for a
// short reply, not first for its head alone.
TEST_F(LocalFileServerTest, SendsAShortReplyInOneSegment) {
    // A playlist that names the server by an address written for it before:
    // served rewritten, from memory.
    write("list.m3u8", "#EXTM3U\nhttp://earlier-server.invalid/a.bin\n");
    server_.mountFolder("/", folder_.path(), 0s);
    server_.servePlaylistAddressesHere({QStringLiteral("http://earlier-server.invalid/")});
    ASSERT_FALSE(server_.start(0).has_value());
    // A plain descriptor, because TCP_INFO has to be asked of the socket that receives the
    // replies. All three cases share it.
    const int fd = nettest::connectedSocket(server_.port());
    ASSERT_GE(fd, 0);
    const struct {
        const char* path;
        const char* range;
        const char* status;
    } cases[] = {
        {"/a.bin", "", "200"},                          // from the file
        {"/list.m3u8", "", "200"},                      // from memory
        {"/a.bin", "Range: bytes=5000-\r\n", "416"},  // a head alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.status);
        // The counter runs on for the life of the connection, so only the difference across one
        // request counts.
        const unsigned before = dataSegmentsIn(fd);
        const std::string request = std::string("GET ") + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.range + "\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
        std::string reply;
        // Until the head is complete the length is unknown, and npos keeps the loop reading.
        size_t expected = std::string::npos;
        while (reply.size() < expected) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            reply.append(buffer, size_t(n));
            const size_t headEnd = reply.find("\r\n\r\n");
            // The field must lie before the blank line, so that text in a body is not taken for
            // it. Its name, colon and space are 16 characters, and the blank line adds 4: for
            // /a.bin the reply ends at headEnd + 4 + 1000.
            const size_t field = reply.find("Content-Length: ");
            if (headEnd != std::string::npos && field != std::string::npos && field < headEnd)
                expected = headEnd + 4 + std::stoul(reply.substr(field + 16));
        }
        // "HTTP/1.1 " is 9 characters long, so the status code starts at index 9.
        EXPECT_EQ(reply.substr(9, 3), c.status);
        // Without this check, a playlist sent unchanged from disk would pass as the case served
        // from memory.
        if (std::string(c.path) == "/list.m3u8") {
            EXPECT_NE(reply.find(server_.address().toStdString() + "a.bin"), std::string::npos) << reply;
        }
        // The loopback interface takes packets far larger than these replies, so a second segment
        // points to a second send.
        EXPECT_EQ(dataSegmentsIn(fd) - before, 1u);
    }
    ::close(fd);
}

// A player fetches a lesson's segments over one connection, which gets
// faster as it goes: it stays open for as many requests as nginx keeps
// one (1000), the last reply saying it closes.
TEST_F(LocalFileServerTest, KeepsAConnectionForAThousandRequests) {
    server_.mountFolder("/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    const int fd = nettest::connectedSocket(server_.port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string received;
    int closing = 0;
    for (int i = 1; i <= 1000; ++i) {
        // MSG_NOSIGNAL turns a send on a closed connection into an error that the ASSERT reports.
        // Otherwise SIGPIPE would end the whole test program.
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size())) << "request " << i;
        // Each reply is a head and the 1000 bytes.
        size_t end = std::string::npos;
        while (end == std::string::npos || received.size() < end) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0) << "the connection ended before reply " << i;
            received.append(buffer, size_t(n));
            // The body length is known here, so finding the end of the head is enough to know
            // where the reply ends.
            const size_t headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos)
                end = headEnd + 4 + 1000;
        }
        const std::string head = received.substr(0, received.find("\r\n\r\n"));
        ASSERT_EQ(head.substr(9, 3), "200") << "reply " << i;
        // Stopping at the first reply that announces the close records its number. A server that
        // closes too early gives less than 1000, and one that never announces it leaves 0.
        if (head.find("Connection: close") != std::string::npos) {
            closing = i;
            break;
        }
        // Taking out exactly one reply puts the next head at the start, where the searches above
        // expect it.
        received.erase(0, end);
    }
    EXPECT_EQ(closing, 1000);
    char byte;
    // recv() returns 0 only when the other side has closed in order; 1 would mean bytes after the
    // last reply, and -1 an error.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // closed after it
    ::close(fd);
}

// HEAD gets the head of a GET and nothing after it; other methods find nothing.
TEST_F(LocalFileServerTest, AnswersHeadWithoutABodyAndOtherMethodsNotFound) {
    server_.mountFolder("/", folder_.path(), 0s);
    ASSERT_FALSE(server_.start(0).has_value());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(server_.port()));
    ASSERT_TRUE(tltest::waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // Each on the same connection: a body after the HEAD reply would be read as the next reply.
    client.write("HEAD /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                 "POST /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"
                 "GET /empty HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray replies;
    // /empty has no body, so the last reply ends with the blank line of its head. Three status
    // lines and that ending mean that everything has arrived.
    ASSERT_TRUE(tltest::waitUntil([&] {
        replies += client.readAll();
        return replies.count("HTTP/1.1 ") == 3 && replies.endsWith("\r\n\r\n");
    }));
    // The 404 of the POST marks where the reply to HEAD ends. If the text before it ends with a
    // blank line, no body followed the head.
    const qsizetype post = replies.indexOf("HTTP/1.1 404");
    EXPECT_TRUE(replies.startsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(replies.left(post).contains("Content-Length: 1000\r\n"));
    EXPECT_TRUE(replies.left(post).endsWith("\r\n\r\n"));
    ASSERT_GT(post, 0);
    // The GET still gets its 200 after the 404, so the refused method did not cost the connection.
    EXPECT_TRUE(replies.mid(post).contains("HTTP/1.1 200 "));
}

}  // namespace

namespace {

// A lookup names the file and the fields of each request; what it refuses,
// and every path the folder mode refuses, is not found.
TEST_F(LocalFileServerTest, AnswersThroughALookupWithItsFieldsAndRanges) {
    // The lookup may be called on a thread of the server, while the test reads the list on its
    // own, so both take this lock.
    std::mutex seenLock;
    QList<LocalFileServer::LookupRequest> seen;
    const QString file = folder_.filePath("a.bin");
    server_.mountLookup("/s3cret/", [&](const LocalFileServer::LookupRequest& request)
                                        -> std::optional<LocalFileServer::LookupAnswer> {
        {
            std::lock_guard guard(seenLock);
            seen.append(request);
        }
        // The parts are the path below the base path, split at its slashes. /s3cret/known gives
        // one part, and /s3cret/known/more gives two and is refused.
        if (request.parts != QStringList{"known"})
            return std::nullopt;
        // Content-Length 5 and Transfer-Encoding are wrong for a file of 1000 bytes. The server
        // has to send its own length, as checked below, while the other fields go out as given.
        return LocalFileServer::LookupAnswer{
            file,
            {{"Content-Type", "application/json"}, {"X-Stored", "yes"}, {"Content-Length", "5"},
             {"Transfer-Encoding", "chunked"}, {"Access-Control-Allow-Origin", request.origin}}};
    });
    ASSERT_FALSE(server_.start(0).has_value());
    const QString base = server_.address();
    ASSERT_EQ(base, url("/s3cret/"));

    const CurlReply whole = curl(base + "known", {"-H", "Origin: https://page.example"});
    ASSERT_EQ(whole.exitCode, 0) << whole.error.toStdString();
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, sampleBytes());
    EXPECT_EQ(whole.header("content-type"), "application/json");
    EXPECT_EQ(whole.header("x-stored"), "yes");
    EXPECT_EQ(whole.header("content-length"), "1000");
    EXPECT_EQ(whole.header("access-control-allow-origin"), "https://page.example");
    // mountLookup takes no age, unlike mountFolder, so no Cache-Control is added.
    EXPECT_EQ(whole.header("cache-control"), "");

    // The lookup names only the file; cutting the range and refusing one past the end are left to
    // the server.
    const CurlReply part = curl(base + "known", {"-r", "10-19"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, sampleBytes().mid(10, 10));
    EXPECT_EQ(part.header("content-range"), "bytes 10-19/1000");
    EXPECT_EQ(curl(base + "known", {"-r", "1000-"}).status, 416);

    const char* refused[] = {"/s3cret/other", "/s3cret/known/more", "/s3cret/../s3cret/known", "/s3cret/kn%2Fown",
                             "/known", "/s3cre/known", "/s3cret/"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        // Without --path-as-is curl would shorten /s3cret/../s3cret/known to /s3cret/known before
        // sending, and that path is served.
        const CurlReply reply = curl(url(path), {"--path-as-is"});
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 404);
    }
    // Only requests below the base path reach the lookup, already taken apart.
    std::lock_guard guard(seenLock);
    QList<QStringList> parts;
    for (const auto& request : seen)
        parts.append(request.parts);
    // Refused by the lookup itself, so these two were seen. An escaped slash inside a part is
    // refused before the lookup is asked, so "kn/own" must be missing.
    EXPECT_TRUE(parts.contains(QStringList{"other"}));
    EXPECT_TRUE(parts.contains(QStringList({"known", "more"})));
    EXPECT_FALSE(parts.contains(QStringList{"kn/own"}));
    // The requests went out one after another, so the first entry is the one sent with the Origin
    // header.
    EXPECT_EQ(seen.first().origin, "https://page.example");
}

}  // namespace
