// The provider's two demo classes joined through the session as the
// classroom screens join them: the live class on the provider's live HLS,
// the recorded one on the demo class's build-time media.
#include "os/media/MediaPlayerView.h"
#include "tests/Lumbrix/lumbrix_session_test_support.h"

namespace lumbrix_demo_sessions_test {
namespace {

using lumbrixtest::SessionTestBase;

class DemoSessionTest : public SessionTestBase {};

TEST_F(DemoSessionTest, TheLiveDemoClassPlaysItsStreamIntoTheCameraContainer) {
    ASSERT_FALSE(provider().startLiveStream("lbdemo-live").empty()) << provider().lastError();
    // Frames drawn into the player's view this time.
    os::MpvMediaPlayerFactory drawing{os::MpvOutputs{"libmpv", "null"}};
    os::MediaPlayerFactoryOverride drawn{drawing};
    LumbrixSDK* session = joinLive("lbdemo-live");
    ASSERT_TRUE(pageReady(page(session)));
    // The page starts the camera stream by itself.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            os::MediaPlayer* movie = player(session)->existingPlayer();
            return session->playStatus() == 1 && playing(player(session)) && movie->view()->framesShown() > 0;
        },
        30000));
    EXPECT_EQ(player(session)->existingPlayer()->view()->superview(), camera_.get());
    EXPECT_EQ(player(session)->path().toStdString(), provider().liveStreamAddress("lbdemo-live"));
}

TEST_F(DemoSessionTest, TheRecordedDemoClassPlaysItsFirstSection) {
#ifndef LUMBRIX_DEMO_MEDIA_DIR
    GTEST_SKIP() << "the demo class's media are not built";
#else
    provider().setMediaFolder(LUMBRIX_DEMO_MEDIA_DIR);
    LumbrixSDK* session = joinPlayback("lbdemo-playback");
    ASSERT_TRUE(pageReady(page(session)));
    // The page sends its class (description, sections, chapters) by itself:
    // once the sections are in, a tick starts the first one.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            ticks(1);
            return player(session)->path().contains("demo-playback/video/1/index.m3u8");
        },
        30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)) && session->playStatus() == 1; }, 30000));
#endif
}

}  // namespace
}  // namespace lumbrix_demo_sessions_test
