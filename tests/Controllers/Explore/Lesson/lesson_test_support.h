#pragma once

// Shared pieces of the lesson player tests: a private data root, the manual
// clock, the scripted media player in place of libmpv, the media server on a
// free loopback port, and a remote lesson served by the demo school.

#include "Controllers/Explore/Lesson/TLM3U8Restructuring.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "os/foundation/UserDefaults.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "os/ui/Animation.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace lessontest {

// A port of 127.0.0.1 that was free a moment ago.
inline int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return -1;
    return probe.serverPort();
}

// A 16-byte key as the school scrambles it: its 32 hex digits.
inline const QByteArray kLessonKey = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

class PlayerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(school_.isRunning());
        port_ = freeLoopbackPort();
        ASSERT_GT(port_, 0);
        os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, port_);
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

    tltest::ManualClockScope clock_;
    os::AnimationsEnabledScope animations_{false};
    os::ScriptedMediaPlayerFactory players_;
    os::MediaPlayerFactoryOverride playerOverride_{players_};
    tltest::DemoServer school_;
    int port_ = -1;
};

}  // namespace lessontest
