#pragma once

// Shared pieces of the lesson player tests: a private data root, the manual
// clock, the scripted media player in place of libmpv, the media server on a
// port it takes itself, and a remote lesson served by the demo school.

#include "Controllers/Explore/Lesson/TLM3U8Restructuring.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/LocalFileServer.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "os/ui/Animation.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

namespace lessontest {

// The media server takes a free port of its own at each start, so that
// test programs run side by side.
inline void startMediaServersOnFreePorts() {
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, 0);
}

// A 16-byte key as the school scrambles it: its 32 hex digits.
inline const QByteArray kLessonKey = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

class PlayerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(school_.isRunning());
        startMediaServersOnFreePorts();
        TLDownloadTasks::resetDownloadTasks();
        // An online lesson with a scrambled key, and a plain file.
        school_.setReply("GET", "/hls/online/movie.m3u8", 200,
                         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/hls/online/key\"\n#EXTINF:1,\nsegment0\n"
                         "#EXT-X-ENDLIST\n",
                         "application/vnd.apple.mpegurl");
        school_.setReply("GET", "/hls/online/key", 200, kLessonKey.toHex().toStdString(), "text/plain");
        school_.setReply("GET", "/hls/bad/movie.m3u8", 200,
                         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/hls/bad/key\"\n#EXTINF:1,\nsegment0\n",
                         "application/vnd.apple.mpegurl");
        school_.setReply("GET", "/hls/bad/key", 200, "short", "text/plain");
    }
    void TearDown() override {
        tltest::settle();
        TLDownloadTasks::resetDownloadTasks();
    }

    QString schoolUrl(const std::string& path) const {
        return QString::fromStdString(tltest::baseAddress(school_) + path);
    }
    static bool serverRunning() { return TLDownloadTasks::shareTasks()->httpServer() != nullptr; }
    // The port the running media server got; 0 when none runs.
    static int serverPort() {
        const os::net::LocalFileServer* server = TLDownloadTasks::shareTasks()->httpServer();
        return server ? server->port() : 0;
    }

    tltest::ManualClockScope clock_;
    os::AnimationsEnabledScope animations_{false};
    os::ScriptedMediaPlayerFactory players_;
    os::MediaPlayerFactoryOverride playerOverride_{players_};
    tltest::DemoServer school_;
};

}  // namespace lessontest
