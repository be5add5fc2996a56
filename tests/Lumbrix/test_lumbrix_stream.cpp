/*
 * Checks how stream addresses are derived and how turning the camera off or on rewrites them. The
 * static functions of LumbrixStream are tried with plain tables: alternatives for an address, the
 * name of a download, the local file for a class. The camera tests drive a LumbrixStream through a
 * RecordingStreamMedia, which holds the player state going in and the reconnects and driver events
 * coming out. Host names come from UserDefaults, so the fixture has to set them before an address
 * is worked out.
 */
#include "Lumbrix/LumbrixStream.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/UserDefaults.h"
#include "tests/Lumbrix/RecordingStreamMedia.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <span>

namespace {

// One player state and what a camera switch must do with it. An empty next or event means that
// nothing of that kind may be recorded, which is checked as strictly as a value.
struct CameraRow {
    const char* path;
    bool playback;
    bool video;
    bool pictureVisible;
    const char* next;  // "" when the player does not reconnect
    const char* event;  // "" when no event goes to the driver
};

// Gives each test a stream wired to a recording player. The provider.test and hlsa names in the
// tables below match the defaults set here, so a change to one needs the same change in the other.
class LumbrixStreamTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        auto& defaults = os::UserDefaults::standard();
        defaults.setValue("LumbrixFirstPullHost", "pull1.provider.test");
        defaults.setValue("LumbrixSecondPullHost", "pull2.provider.test");
        defaults.setValue("LumbrixHlsHostLabel", "hlsa");
        defaults.setValue("LumbrixSecondFlvHostLabel", "flvb");
        defaults.setValue("LumbrixSecondHlsHostLabel", "hlsb");
        stream.setMedia(media);
    }

    // Turning the camera off or on (`turn`) from each row's player state: the
    // quality count is reset, and the player reconnects to the row's next
    // address (if any) before the row's event goes to the driver.
    void expectRows(std::span<const CameraRow> rows, void (LumbrixStream::*turn)()) {
        // The recording is reset by assigning into the same object, because the stream was handed
        // that object in SetUp; a new one would be unknown to it. The reset also keeps one row's
        // paths and events out of the next.
        for (const CameraRow& row : rows) {
            *media = RecordingStreamMedia{};
            media->currentPath = row.path;
            media->playback = row.playback;
            media->video = row.video;
            media->pictureVisible = row.pictureVisible;
            (stream.*turn)();
            EXPECT_EQ(media->qualityCount, 0) << row.path;
            const QString next = QString::fromLatin1(row.next);
            EXPECT_EQ(media->paths, next.isEmpty() ? QStringList{} : QStringList{next}) << row.path;
            QStringList events;
            if (!next.isEmpty())
                events << "reconnect";
            // Looks at the first character: for "" it is the terminating zero, so no event is
            // expected.
            if (*row.event)
                events << row.event;
            EXPECT_EQ(media->events, events) << row.path;
        }
    }

    // Declared before the stream, so the stream is destroyed first and the test's reference to the
    // media outlasts it.
    std::shared_ptr<RecordingStreamMedia> media = std::make_shared<RecordingStreamMedia>();
    LumbrixStream stream;
};

TEST_F(LumbrixStreamTest, AlternativesOfRecordedAndLiveAddresses) {
    struct Row {
        bool playback;
        const char* path;
        QStringList alternatives;
    };
    // For a recording, the file name is split at "-": abc-def gives section 1, abc-x-3 gives
    // section 3, and one or four parts give no alternative. Only the text after the last "?" is
    // carried over, so ?a=1?t=2 leaves ?t=2. For a live rtmp address the first host label is
    // swapped, live to hlsa or pull2 to flvb and hlsb; the second pull host also has its own path
    // endings. A live address with a query or without a scheme gets no alternatives.
    const Row rows[] = {
        {true, "http://m.provider.test/v/abc-def.mp4", {"http://m.provider.test/v/abc/1/index.m3u8"}},
        {true, "http://m.provider.test/v/abc-x-3.mp4?t=1", {"http://m.provider.test/v/abc/3/index.m3u8?t=1"}},
        {true, "http://m.provider.test/v/abc-x-3.mp4?a=1?t=2", {"http://m.provider.test/v/abc/3/index.m3u8?t=2"}},
        {true, "http://m.provider.test/v/abc.mp4", {}},
        {true, "http://m.provider.test/v/a-b-c-d.mp4", {}},
        {true, "http://m.provider.test/v/abc-def/index.m3u8", {}},
        {false, "rtmp://live.other.test/live/s", {"http://live.other.test/live/s.flv", "http://hlsa.other.test/live/s/playlist.m3u8"}},
        {false, "rtmp://pull2.provider.test/live/s", {"http://flvb.provider.test/live/s", "http://hlsb.provider.test/live/s/index.m3u8"}},
        {false, "rtmp://live.other.test/live/s?token=1", {}},
        {false, "live.other.test/live/s", {}},
    };
    for (const Row& row : rows) {
        const QString path = QString::fromLatin1(row.path);
        // The given address itself comes first, with the alternatives after it in the row's order.
        EXPECT_EQ(LumbrixStream::sourcePathFor(path, row.playback), QStringList{path} + row.alternatives) << row.path;
    }
    // A null path gives an empty list, not a list holding one empty address.
    EXPECT_TRUE(LumbrixStream::sourcePathFor(QString(), false).isEmpty());
}

TEST_F(LumbrixStreamTest, DownloadedNamesOfSectionPlaylists) {
    struct Row {
        const char* address;
        const char* name;
    };
    // Only the video and desktop sections are renamed: video/2/index.m3u8 becomes
    // video-client-2.mp4, and an empty section number, as in desktop//, leaves the number out.
    // Another folder, a query after the playlist or a name that is no playlist comes back
    // unchanged.
    for (const Row& row : {
             Row{"http://m.provider.test/c/video/2/index.m3u8", "http://m.provider.test/c/video-client-2.mp4"},
             Row{"http://m.provider.test/c/desktop//index.m3u8", "http://m.provider.test/c/desktop-client.mp4"},
             Row{"http://m.provider.test/c/desktop/4/index.m3u8", "http://m.provider.test/c/desktop-client-4.mp4"},
             Row{"http://m.provider.test/c/other/index.m3u8", "http://m.provider.test/c/other/index.m3u8"},
             Row{"http://m.provider.test/c/video/2/index.m3u8?t=1", "http://m.provider.test/c/video/2/index.m3u8?t=1"},
             Row{"http://m.provider.test/c/a-b.mp4", "http://m.provider.test/c/a-b.mp4"},
         })
        EXPECT_EQ(LumbrixStream::downloadedMediaName(QString::fromLatin1(row.address)), QString::fromLatin1(row.name))
            << row.address;
}

TEST_F(LumbrixStreamTest, LocalFileByFileKeyThenByWholeAddressElseTheAddress) {
    const QString offline = dataRoot_.path() + "/offline";
    ASSERT_TRUE(QDir().mkpath(offline + "/class-1"));
    // True only if the file opened and took its one byte, so a failed setup stops the test at the
    // ASSERT. The file closes on return, before the lookup runs.
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    const QString camera = "https://m.provider.test/c/video/2/index.m3u8";
    // Not downloaded: the class streams from the network.
    EXPECT_EQ(LumbrixStream::localFileFor(camera, offline, "class-1", "provider.test"), camera);

    // The hash is taken over the downloaded name with http, although the class address is https:
    // video/2/index.m3u8 turns into video-client-2.mp4 before hashing.
    const QString byAddress = offline + "/class-1/" + LumbrixTools::MD5Hash("http://m.provider.test/c/video-client-2.mp4") + ".mp4";
    ASSERT_TRUE(touch(byAddress));
    EXPECT_EQ(LumbrixStream::localFileFor(camera, offline, "class-1", "provider.test"), byAddress);

    // The file key is the same name without scheme and host. The file found by whole address is
    // still there, so getting this one shows that the key is tried first.
    const QString byKey = offline + "/class-1/" + LumbrixTools::MD5Hash("c/video-client-2.mp4") + ".mp4";
    ASSERT_TRUE(touch(byKey));
    EXPECT_EQ(LumbrixStream::localFileFor(camera, offline, "class-1", "provider.test"), byKey);

    // Another class, or an id that is no folder name, finds nothing.
    EXPECT_EQ(LumbrixStream::localFileFor(camera, offline, "class-2", "provider.test"), camera);
    // Joined to the offline folder, this id would lead to the class-1 folder that holds both
    // files. Getting the address back shows that the id is refused, not that nothing was there.
    EXPECT_EQ(LumbrixStream::localFileFor(camera, offline, "../offline/class-1", "provider.test"), camera);
}

TEST_F(LumbrixStreamTest, CameraOff) {
    // The first pull host gains only-audio=1 and the second only-video=1, after "?" when there is
    // no query and after "&" when there is one. An unknown host, or the second pull host appearing
    // twice in the address, means no reconnect, but the event still goes out. The last three rows
    // each break one condition: live, with video, and picture visible.
    const CameraRow rows[] = {
        {"rtmp://pull1.provider.test/live/s", false, true, true, "rtmp://pull1.provider.test/live/s?only-audio=1", "cameraHide"},
        {"rtmp://pull1.provider.test/live/s?a=1&b=2", false, true, true, "rtmp://pull1.provider.test/live/s?a=1&b=2&only-audio=1", "cameraHide"},
        // A one-item query (a token) gains the item after "&".
        {"rtmp://pull1.provider.test/live/s?token=t", false, true, true, "rtmp://pull1.provider.test/live/s?token=t&only-audio=1", "cameraHide"},
        {"rtmp://pull2.provider.test/live/s", false, true, true, "rtmp://pull2.provider.test/live/s?only-video=1", "cameraHide"},
        {"rtmp://pull2.provider.test/live/s?k=v", false, true, true, "rtmp://pull2.provider.test/live/s?k=v&only-video=1", "cameraHide"},
        {"rtmp://pull2.provider.test/pull2.provider.test/s", false, true, true, "", "cameraHide"},
        {"rtmp://other.test/live/s", false, true, true, "", "cameraHide"},
        // Already without picture: only the quality count is reset.
        {"rtmp://pull1.provider.test/live/s?only-audio=1", false, true, true, "", ""},
        {"rtmp://pull2.provider.test/live/s?only-video=1", false, true, true, "", ""},
        {"rtmp://pull1.provider.test/live/s", true, true, true, "", ""},
        {"rtmp://pull1.provider.test/live/s", false, false, true, "", ""},
        {"rtmp://pull1.provider.test/live/s", false, true, false, "", ""},
    };
    expectRows(rows, &LumbrixStream::hideCamera);
}

TEST_F(LumbrixStreamTest, CameraOn) {
    // The marker is removed wherever it stands in the query and the separators are closed up:
    // ?k=v&only-video=1&w=1 becomes ?k=v&w=1, and a query of the marker alone loses its "?". The
    // host plays no part here. An address without a marker gives no event either, unlike camera
    // off on an unknown host.
    const CameraRow rows[] = {
        {"rtmp://h/a/s?only-audio=1", false, true, false, "rtmp://h/a/s", "cameraShow"},
        {"rtmp://h/a/s?only-audio=1&k=v", false, true, false, "rtmp://h/a/s?k=v", "cameraShow"},
        {"rtmp://h/a/s?k=v&only-audio=1", false, true, false, "rtmp://h/a/s?k=v", "cameraShow"},
        {"rtmp://h/a/s?k=v&only-video=1&w=1", false, true, false, "rtmp://h/a/s?k=v&w=1", "cameraShow"},
        // The token camera off kept stays.
        {"rtmp://h/a/s?token=t&only-audio=1", false, true, false, "rtmp://h/a/s?token=t", "cameraShow"},
        // Not rtmp: no rewrite, the event still goes out.
        {"http://h/a/s.flv?only-audio=1", false, true, false, "", "cameraShow"},
        {"rtmp://h/a/s", false, true, false, "", ""},
        {"rtmp://h/a/s?only-audio=1", true, true, false, "", ""},
        {"rtmp://h/a/s?only-audio=1", false, false, false, "", ""},
        {"rtmp://h/a/s?only-audio=1", false, true, true, "", ""},
    };
    expectRows(rows, &LumbrixStream::showCamera);
}

TEST_F(LumbrixStreamTest, CameraOffThenOnGivesTheAddressBack) {
    for (const char* path : {"rtmp://pull1.provider.test/live/s", "rtmp://pull1.provider.test/live/s?token=t",
                             "rtmp://pull2.provider.test/live/s?k=v&w=1"}) {
        *media = RecordingStreamMedia{};
        media->currentPath = path;
        stream.hideCamera();
        // showCamera() acts only while the picture is hidden, so the test sets that state itself.
        // It leaves currentPath alone between the two calls.
        media->pictureVisible = false;
        stream.showCamera();
        // One reconnect for each call. The ASSERT also protects last(), which must not be called
        // on an empty list.
        ASSERT_EQ(media->paths.size(), 2) << path;
        EXPECT_EQ(media->paths.last(), QString::fromLatin1(path));
        EXPECT_EQ(media->events, (QStringList{"reconnect", "cameraHide", "reconnect", "cameraShow"}));
    }
}

TEST_F(LumbrixStreamTest, WithoutAPlayerNothingHappens) {
    // No setMedia() here, so both calls have to return before they use the player.
    LumbrixStream empty;
    empty.hideCamera();
    empty.showCamera();
    EXPECT_EQ(empty.media(), nullptr);
}

}  // namespace
