/*
 * Checks the HLS lessons the demo school serves, since the download tests rest on them. The
 * fixture serves the shared lesson folder on its own server and fetches over real HTTP. The tests
 * follow a lesson from master playlist to media playlist, key and segments, reading them with the
 * app's own M3U8Lines rules, then let ffprobe decode one and probe for paths that must not be
 * served. They need ffprobe on the path.
 */
#include "Helpers/DownloadManager/M3U8Lines.h"
#include "tests/support/DemoServer.h"
#include "tests/support/HlsLessons.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The 5 second read limit turns a reply that hangs into a failed request.
httplib::Client clientFor(const demo::SchoolServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    return client;
}

class DemoHlsLessonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lessons().isValid()) << lessons().error().toStdString();
        lessons().serveOn(server_);
    }
    // Shared between the tests, so a test that changes the folder has to put it back.
    static const tltest::HlsLessonFolder& lessons() { return tltest::sharedHlsLessons(); }

    // Returns the body of a 200 reply and an empty string otherwise. The status tells the cases
    // apart: 0 means that no reply came.
    std::string get(const std::string& path, int* status = nullptr) {
        httplib::Client client = clientFor(server_);
        const auto reply = client.Get(path);
        if (status)
            *status = reply ? reply->status : 0;
        return reply && reply->status == 200 ? reply->body : std::string();
    }

    tltest::DemoServer server_;
};

TEST_F(DemoHlsLessonsTest, AMasterPlaylistNamesAHighAndAStandardRenditionOnTheServer) {
    const std::string master = get(demo::hlsMasterPath("lesson-1"));
    const std::string base = tltest::baseAddress(server_);
    // The placeholder has to be replaced by the server's address, as its port is known only at run
    // time.
    EXPECT_EQ(master.find("{{base}}"), std::string::npos);
    EXPECT_NE(master.find(base + "/hls/lesson-1/hd/index.m3u8\n"), std::string::npos) << master;
    EXPECT_NE(master.find(base + "/hls/lesson-1/sd/index.m3u8\n"), std::string::npos) << master;
    // With both renditions on offer the high one is chosen.
    EXPECT_EQ(M3U8Lines::chooseRendition(master), base + "/hls/lesson-1/hd/index.m3u8");
}

TEST_F(DemoHlsLessonsTest, MediaPlaylistsKeyEverySecondLongSegmentAndTheKeyIsHex) {
    const std::string base = tltest::baseAddress(server_);
    const QByteArray key = lessons().keyText("lesson-2");
    // 32 hex digits stand for the 16 bytes of an AES-128 key.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(key)).hasMatch()) << key.toStdString();
    EXPECT_EQ(get("/hls/lesson-2/key"), key.toStdString());
    for (const std::string rendition : {"hd", "sd"}) {
        SCOPED_TRACE(rendition);
        const std::string body = get("/hls/lesson-2/" + rendition + "/index.m3u8");
        const M3U8Lines::MediaPlaylist playlist = M3U8Lines::parseMediaPlaylist(body);
        // lesson-2 lasts 3 seconds; nothing but the listed tags, so every segment line is one.
        ASSERT_EQ(playlist.segmentUrl.size(), 3u) << body;
        // These sizes are asserted, not expected, because the loop below indexes the lists up to
        // 2.
        ASSERT_EQ(playlist.key.size(), 3u);
        ASSERT_EQ(playlist.inf.size(), 3u);
        EXPECT_EQ(playlist.duration, "#EXT-X-TARGETDURATION:1");
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(playlist.segmentUrl[i], base + "/hls/lesson-2/" + rendition + "/segment" + std::to_string(i));
            EXPECT_EQ(M3U8Lines::findAttribute(playlist.key[i], "URI")->value, base + "/hls/lesson-2/key");
            EXPECT_EQ(M3U8Lines::findAttribute(playlist.key[i], "METHOD")->value, "AES-128");
            EXPECT_EQ(playlist.inf[i], "#EXTINF:1.000000,");
            int status = 0;
            EXPECT_FALSE(get("/hls/lesson-2/" + rendition + "/segment" + std::to_string(i), &status).empty());
            EXPECT_EQ(status, 200);
        }
    }
}

// The segments decrypt with the key's 16 bytes: ffprobe reads the whole lesson.
TEST_F(DemoHlsLessonsTest, TheSegmentsDecryptWithTheServedKey) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile raw(dir.filePath("raw.key"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // The key is served as hex text, but a player expects the 16 raw bytes, so it is decoded into
    // a file of its own.
    raw.write(QByteArray::fromHex(lessons().keyText("lesson-1")));
    raw.close();
    QString playlist = QString::fromStdString(get("/hls/lesson-1/sd/index.m3u8"));
    const QString base = QString::fromStdString(tltest::baseAddress(server_));
    // Key and segment addresses become local paths, so the decoding depends on the files and not
    // on the server.
    playlist.replace(base + "/hls/lesson-1/key", raw.fileName());
    playlist.replace(base + "/hls/lesson-1/sd/", lessons().filePath("lesson-1", "sd/"));
    QFile local(dir.filePath("local.m3u8"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(playlist.toUtf8());
    // Closing writes out what is buffered before another process reads the file.
    local.close();

    QProcess probe;
    // The extension options let ffprobe open segments that have no usual media extension.
    probe.start("ffprobe", {"-v", "error", "-allowed_extensions", "ALL", "-allowed_segment_extensions", "ALL",
                            "-extension_picky", "0", "-show_entries", "format=duration", "-of", "csv=p=0",
                            local.fileName()});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // lesson-1 lasts 4 seconds; the tolerance leaves room for how the container rounds durations.
    EXPECT_NEAR(probe.readAllStandardOutput().trimmed().toDouble(), 4.0, 0.1);
}

TEST_F(DemoHlsLessonsTest, NothingOutsideTheLessonFilesIsServed) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QFile secret(outside.filePath("secret"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // The link lies beside the lesson folders, so "/hls/link-out/secret" would reach the outside
    // folder if links were followed.
    const QString link = lessons().filePath("lesson-1", "../link-out");
    // A link left by an earlier run would make the next step fail.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(outside.path(), link));

    // Parent steps, plain and encoded, folders, a missing file, the link, a "." step and an
    // encoded backslash.
    const char* const paths[] = {"/hls/../CMakeLists.txt", "/hls/%2e%2e/x", "/hls/lesson-1/", "/hls/lesson-1",
                                 "/hls/lesson-1/hd", "/hls/lesson-1/nothing", "/hls/link-out/secret", "/hls/",
                                 "/hls/lesson-1/./key", "/hls/lesson-1%5ckey"};
    for (const char* path : paths) {
        int status = 0;
        get(path, &status);
        // A 404 also proves that the server answered, as a lost reply would give 0.
        EXPECT_EQ(status, 404) << path;
    }
    // Other tests use the same folder.
    QFile::remove(link);
    int status = 0;
    // A proper path still works after the refused ones, so the 404s don't come from a server that
    // serves nothing.
    EXPECT_FALSE(get("/hls/lesson-1/key", &status).empty());
    // Only GET reads.
    httplib::Client client = clientFor(server_);
    const auto posted = client.Post("/hls/lesson-1/key", "", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 404);
}

}  // namespace
