// A live class through the SDK with the real core against the demo's Halvic
// provider: the pre-flight on its site, then the class "demo-live-1" joins,
// its audio reaches OpenAL (the wave writer's file) and its pictures reach
// the video view.
#include "LiveAudioEnvironment.h"
#include "LiveTestSupport.h"
#include "demo/halvic/HalvicProvider.h"
#include "halvic/include/platform/util.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace hvlivetest;
using namespace std::chrono_literals;

namespace {

double probedSeconds(const QString& file)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file});
    if (!probe.waitForFinished(30000))
        return -1;
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
}

class LiveJourney : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        provider_ = std::make_unique<demo::HalvicProvider>();
        demo::HalvicProvider::Options options;
        options.site = true;
        options.liveClass = true;
        ASSERT_TRUE(provider_->Start(options)) << provider_->Error();
        // The core reads its settings from $HOME/conf/setup.cfg. It keeps the
        // home folder it found first, so it is told to look again: a repeated
        // run has a new folder with the new provider's ports.
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(provider_->Site().WriteRunFolder(home_->path().toStdString(), provider_->RtmpPort(),
                                                     provider_->MediaPort()));
        hadHome_ = qEnvironmentVariableIsSet("HOME");
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_->path().toUtf8());
        ResetHomeDir();
    }
    static void TearDownTestSuite()
    {
        HVPPlayerManager::resetForTesting();
        provider_.reset();
        if (hadHome_)
            qputenv("HOME", previousHome_);
        else
            qunsetenv("HOME");
        ResetHomeDir();
        home_.reset();
    }

    static inline std::unique_ptr<demo::HalvicProvider> provider_;
    static inline std::unique_ptr<QTemporaryDir> home_;
    static inline QByteArray previousHome_;
    static inline bool hadHome_ = false;
};

TEST_F(LiveJourney, TheProvidersClassJoinsPlaysItsSoundAndShowsItsPictures)
{
    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(provider_->Site().CaFile())});
    HVPPlayerManager& manager = HVPPlayerManager::sharedManager();
    RecordingDelegate delegate;
    QStringList viewLog;
    RecordingVideoView video(viewLog);
    manager.setDelegate(&delegate);
    manager.setVideoView(&video);

    HVPJoinParam param;
    param.domain = QString::fromStdString(provider_->Site().Domain());
    param.roomNumber = demo::HalvicSite::kLiveRoom;
    param.nickName = "小明";
    ASSERT_TRUE(manager.joinWithParam(param));

    int audioChunks = 0;
    auto heard = [&] {
        audioChunks = int(delegate.calls.filter(QRegularExpression("^audio ")).size());
        return audioChunks;
    };
    // The heartbeat runs on the manual clock: each look moves it on 20 ms.
    const bool played = tltest::waitUntil([&] {
        clock.advance(20ms);
        return delegate.calls.contains("join 6") && heard() >= 50 && video.frames >= 10;
    }, 90000);
    EXPECT_TRUE(played) << delegate.calls.filter(QRegularExpression("^(join|subject|left)")).join("; ").toStdString()
                        << "; " << audioChunks << " audio chunks, " << video.frames << " frames";
    EXPECT_EQ(delegate.calls.filter(QRegularExpression("^join")).mid(0, 2),
              (QStringList{"join 6", delegate.calls.filter(QRegularExpression("^join 6 idc")).value(0)}));
    EXPECT_TRUE(delegate.calls.contains("subject 演示直播课"));
    EXPECT_NE(manager.audioHelper(), nullptr);

    EXPECT_TRUE(manager.leave());
    manager.invalidate();  // closes OpenAL's device: the wave file is complete
    tltest::drainEvents();
    EXPECT_TRUE(QFileInfo(waveFile()).size() > 44);
    EXPECT_GT(probedSeconds(waveFile()), 0.5);
}

}  // namespace
