/*
 * Runs real media through the shared provider: sections made by ffmpeg are served as files and
 * HLS, a live playlist rolls on, and mpv plays a section first from the network and then from
 * disk. The fixture points the provider at the one set of class media and clears its request log
 * before each test, then withdraws the folder afterwards. That log is how the last test shows that
 * a downloaded section plays without a media request. Page messages are fetched too, to check the
 * media and RTMP addresses filled into them.
 */
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixStream.h"
#include "demo/LumbrixMedia.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }

// One recorded class per test program, made by ffmpeg on first use.
struct ClassMedia {
    // Must be declared before the constructor uses it: the media is written into this directory,
    // which lasts as long as the shared object.
    QTemporaryDir dir;
    demo::LumbrixClassMedia media{"class-dl", 160, 120, {{"video", 1, 2}, {"desktop", 1, 1}}};
    std::string error;
    // A constructor can't report through ASSERT, so a failure is left in error and SetUp turns it
    // into a test failure.
    ClassMedia() { demo::makeLumbrixClassMedia(dir.path().toStdString(), media, error); }
    QString file(const std::string& relative) const { return dir.filePath(QString::fromStdString(media.name + "/" + relative)); }
};

const ClassMedia& classMedia() {
    // A function-local static is built on the first call and then reused. A failed build is not
    // tried again, so each test of the fixture stops in SetUp with the same error.
    static const ClassMedia shared;
    return shared;
}

QString mediaUrl(const std::string& relative) {
    return QString::fromStdString(provider().mediaBase() + "/media/" + classMedia().media.name + "/" + relative);
}

// Gives an empty array when the file can't be opened, which looks the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int mediaRequests() {
    int count = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test. Requests for
    // pages and live streams are not counted.
    for (const demo::RecordedRequest& r : provider().requests())
        count += r.path.rfind("/media/", 0) == 0 ? 1 : 0;
    return count;
}

class LumbrixProviderStreamsTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(classMedia().error.empty()) << classMedia().error;
        provider().setMediaFolder(classMedia().dir.path().toStdString());
        provider().clearRequests();
    }
    void TearDown() override { provider().setMediaFolder(""); }
};

TEST_F(LumbrixProviderStreamsTest, ServesTheRecordedSectionsAsFilesAndHls) {
    // The same values as the first section in ClassMedia, so the name derived from it is that of a
    // file ffmpeg has made.
    const demo::LumbrixSection camera{"video", 1, 2};
    const tltest::CurlReply file = tltest::curl(mediaUrl(demo::lumbrixSectionFile(camera)));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, fileBytes(classMedia().file(demo::lumbrixSectionFile(camera))));
    // Rules out a match between two empty bodies, which the comparison above would accept if the
    // file could not be read.
    EXPECT_GT(file.body.size(), 1000);

    const tltest::CurlReply playlist = tltest::curl(mediaUrl("video/1/index.m3u8"));
    EXPECT_EQ(playlist.status, 200);
    EXPECT_TRUE(playlist.body.startsWith("#EXTM3U"));
    EXPECT_TRUE(playlist.body.contains("#EXT-X-ENDLIST"));
    EXPECT_TRUE(playlist.body.contains("seg-0.ts"));
    const tltest::CurlReply segment = tltest::curl(mediaUrl("video/1/seg-0.ts"));
    EXPECT_EQ(segment.status, 200);
    EXPECT_EQ(segment.body, fileBytes(classMedia().file("video/1/seg-0.ts")));
    EXPECT_EQ(tltest::curl(mediaUrl("desktop/1/index.m3u8")).status, 200);

    // A path climbing out of the folder, a directory and a section that was not made: the class
    // has video section 1 but no 9.
    for (const char* outside : {"/media/../LumbrixProvider.h", "/media/class-dl/", "/media/class-dl/video/9/index.m3u8"})
        EXPECT_EQ(tltest::curl(QString::fromStdString(provider().mediaBase()) + outside).status, 404) << outside;
    // The address that answered 200 at the start must now give 404, so the folder is looked up at
    // request time.
    provider().setMediaFolder("");
    EXPECT_EQ(tltest::curl(mediaUrl(demo::lumbrixSectionFile(camera))).status, 404);
}

// The messages the page of `token` sends at load.
QByteArray pageMessages(const std::string& token) {
    const QStringList ca{"--cacert", QString::fromStdString(provider().caFile())};
    const QString query = "?access_token=" + QString::fromStdString(token);
    // The page has to be loaded before its messages are asked for. On failure the empty result
    // makes the callers' checks for an address fail.
    if (tltest::curl(tltest::LumbrixProvider::pageUrl("/playback.php" + query), ca).status != 200)
        return {};
    const QByteArray messages = tltest::curl(tltest::LumbrixProvider::pageUrl("/page-messages" + query), ca).body;
    // This fixture does not clear pages itself, so the helper removes the one it loaded.
    provider().clearPages();
    return messages;
}

TEST_F(LumbrixProviderStreamsTest, ClassFixturesNameTheMediaHostAndTheRtmpAddress) {
    const QByteArray recorded = pageMessages("demo-playback");
    EXPECT_FALSE(recorded.contains("{{media}}"));
    // Also catches an empty reply, which the check for a leftover placeholder would let through.
    EXPECT_TRUE(recorded.contains(QByteArray::fromStdString(provider().mediaBase() + "/media/demo-playback/video/1/index.m3u8")))
        << recorded.constData();

    // Set before the page is loaded so that its messages can carry it, and reset at once because
    // the provider is shared. Only the text is checked; nothing connects to the address.
    provider().setRtmpAddress("rtmp://127.0.0.1:19350/live");
    const QByteArray live = pageMessages("rtmp-camera");
    provider().setRtmpAddress("");
    EXPECT_TRUE(live.contains(R"(rtmp://127.0.0.1:19350/live|lumbrix-live|0|640|480)")) << live.constData();
    EXPECT_FALSE(live.contains("{{rtmp}}"));
}

TEST_F(LumbrixProviderStreamsTest, LiveStreamPlaylistRollsUntilStopped) {
    const std::string address = provider().startLiveStream("roll-test");
    ASSERT_FALSE(address.empty()) << provider().lastError();
    EXPECT_EQ(address, provider().mediaBase() + "/live/roll-test/index.m3u8");
    // Starting a name that already runs returns the same address. A name with a path in it, as
    // below, is refused with an empty one.
    EXPECT_EQ(provider().startLiveStream("roll-test"), address);
    EXPECT_EQ(provider().liveStreamAddress("roll-test"), address);
    EXPECT_TRUE(provider().startLiveStream("../x").empty());

    const QString url = QString::fromStdString(address);
    // Gives -1 when the tag is missing, so an error page can't satisfy the wait for 1 or more.
    const auto sequence = [](const QByteArray& playlist) {
        const QRegularExpressionMatch m = QRegularExpression("#EXT-X-MEDIA-SEQUENCE:(\\d+)").match(QString::fromLatin1(playlist));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    tltest::CurlReply playlist = tltest::curl(url);
    ASSERT_EQ(playlist.status, 200);
    // In HLS this tag says that no more segments will come, so a running stream must not carry it.
    EXPECT_FALSE(playlist.body.contains("#EXT-X-ENDLIST"));
    EXPECT_TRUE(playlist.body.contains("#EXT-X-TARGETDURATION:1"));
    // The playlist keeps its last segments: its first one moves on.
    ASSERT_TRUE(tltest::waitUntil([&] {
        // Assigned to the outer variable, so after the wait it holds the playlist that met the
        // condition and the segment name below comes from it.
        playlist = tltest::curl(url);
        return sequence(playlist.body) >= 1;
    }, 60000)) << playlist.body.constData();
    // Without trimming, the final newline would make the last line empty. The newest segment is
    // taken because the oldest is the next to leave the playlist. Its name is relative to the
    // playlist's folder.
    const QString lastSegment = QString::fromLatin1(playlist.body).trimmed().split('\n').last();
    const tltest::CurlReply segment = tltest::curl(QString::fromStdString(provider().mediaBase() + "/live/roll-test/") + lastSegment);
    EXPECT_EQ(segment.status, 200);
    EXPECT_GT(segment.body.size(), 1000);

    provider().stopLiveStreams();
    EXPECT_TRUE(provider().liveStreamAddress("roll-test").empty());
    EXPECT_EQ(tltest::curl(url).status, 404);
}

// Plays `address` until the position moves; false when it fails first.
bool playsFor(const QString& address) {
    // The null outputs let mpv decode and advance without a window or a sound device.
    os::MpvMediaPlayer player(os::MpvOutputs{"null", "null"});
    player.load(address);
    player.play();
    // A failed load ends the wait early instead of using up the 30 seconds, so the state has to be
    // checked again before reporting success.
    const bool moved = tltest::waitUntil(
        [&] { return player.position() > 0.2 || player.loadState() == os::MediaLoadState::Failed; }, 30000);
    return moved && player.loadState() != os::MediaLoadState::Failed;
}

TEST_F(LumbrixProviderStreamsTest, ADownloadedSectionPlaysFromItsFileWithoutAMediaRequest) {
    const QString offline = dataRoot_.path() + "/offline";
    const QString id = QString::fromStdString(classMedia().media.name);
    const QString address = mediaUrl("video/1/index.m3u8");

    // Not downloaded yet: the section streams from the provider.
    ASSERT_EQ(LumbrixStream::localFileFor(address, offline, id, LumbrixConfig::domain()), address);
    ASSERT_TRUE(playsFor(address));
    // Shows that playing over the network does reach the log, which gives the zero at the end its
    // meaning.
    EXPECT_GT(mediaRequests(), 0);

    // The path is built from the same address, folder, class id and domain that localFileFor
    // receives, so the lookup must arrive at this file. The address names a playlist, but the
    // stored copy is an mp4 under 32 hex digits.
    const QString stored = LumbrixOfflineCopy::mediaFilePath(offline, id, LumbrixStream::downloadedMediaName(address),
                                                             LumbrixConfig::domain());
    // QFile::copy does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(LumbrixOfflineCopy::classFolder(offline, id)));
    ASSERT_TRUE(QFile::copy(classMedia().file("video-client-1.mp4"), stored));
    EXPECT_TRUE(QRegularExpression("/[0-9A-F]{32}\\.mp4$").match(stored).hasMatch()) << stored.toStdString();

    // Drops the requests made by the streamed playback above, so that only those of the local
    // playback would count.
    provider().clearRequests();
    const QString local = LumbrixStream::localFileFor(address, offline, id, LumbrixConfig::domain());
    EXPECT_EQ(local, stored);
    ASSERT_TRUE(playsFor(local));
    EXPECT_EQ(mediaRequests(), 0);
}

}  // namespace
