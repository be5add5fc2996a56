// The Halvic recorded-class screen: the replay's "extra" through the login
// chain against the provider's site, the lecture played on the fake core,
// its toolbar, slider and time, the two layouts, and leaving.
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Live/TLHVPVodController.h"
#include "ScreenStack.h"
#include "demo/halvic/HalvicSite.h"
#include "fakecore.h"
#include "fakeplayers.h"
#include "halvic/sdk/vod/VodDataBase.h"
#include "halvic/sdk/vod/VodEvnManage.h"
#include "halvic/sdk/vod/VodPlayer.h"
#include "os/audio/AudioSession.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/Window.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using Site = demo::HalvicSite;

namespace {

// Plays a recorded class on a fake core, with the login made for real against the demo site.
// extra() builds the replay's parameters, open() pushes the screen and openPlaying() waits until
// the core is told to play. From then on a test acts as the core through sink(), reporting length,
// sound, frames, seeks and the end, and as the user through control events and taps. The site is
// shared by the suite and its records are cleared for each test. The player and the download list
// outlive a test too, so they are reset both before and after it.
class VodScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The lecture's sound goes to OpenAL's null device (read once, at its first use).
        qputenv("ALSOFT_DRIVERS", "null");
        site_ = std::make_unique<Site>();
        ASSERT_TRUE(site_->Start(0, "https://127.0.0.1:443/")) << site_->Error();
    }
    // The pointer is static, so without this the site would live on until the program exits.
    static void TearDownTestSuite() { site_.reset(); }

    void SetUp() override
    {
        VodPlayer::resetForTesting();
        VodDataBase::resetShared();  // the download list of this test's data root
        site_->ClearRequests();
        site_->ClearReplies();
        os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(site_->CaFile())});
        os::AudioSession::setCurrent(&session);
        screens.setUp();
        navigation = screens.navigation();
    }
    void TearDown() override
    {
        // The screens go first, because a leaving screen still stops its playback through the
        // player and the audio session that are reset below.
        screens.tearDown();
        VodEvnManage::shareManage().clearEnv();
        // session is a member and is destroyed with the fixture, so the global pointer to it has
        // to be cleared before that.
        os::AudioSession::setCurrent(nullptr);
        VodPlayer::resetForTesting();
        // Work still queued runs here, while the download list exists; only then is the list
        // dropped.
        tltest::drainEvents();
        VodDataBase::resetShared();
    }

    static QVariantMap extra(const QString& serviceType = "webcast", const QString& room = Site::kVodLecture)
    {
        // The & in loginPwd separates fields in a query string, so a value put into one without
        // escaping would be cut off there.
        return {{"provider", "halvic"},
                {"domain", QString::fromStdString(site_->Domain())},
                {"roomNumber", room},
                {"loginAccount", "ming"},
                {"vodPwd", Site::kVodPassword},
                {"loginPwd", "pa55&word"},
                {"serviceType", serviceType},
                {"k", "k-3001"}};
    }
    TLHVPVodController* open(const QVariantMap& params)
    {
        auto* screen = new TLHVPVodController(params);
        navigation->pushViewController(screen, false);
        tltest::drainEvents();
        return screen;
    }
    // Opens the screen on a lecture the site knows and waits for the play.
    TLHVPVodController* openPlaying()
    {
        TLHVPVodController* screen = open(extra());
        // Waits for the recorded Play, so the core has its player when the caller goes on to
        // sink(), which dereferences it.
        EXPECT_TRUE(tltest::waitUntil([&] { return !core.CallsTo("player", "Play").empty(); }, 20000));
        return screen;
    }
    // Usable only while the core has a player: after leaving, core.Player() is null, and a replay
    // gets another player. Fetch it for each call and do not keep the reference.
    IOfflinePlayerSink& sink() { return *core.Player()->Sink(); }
    QString hudText() const { return screens.hudText(); }
    static std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (const demo::SiteRequest& request : site_->Requests())
            out.push_back(request.path);
        return out;
    }
    static std::string queryField(const demo::SiteRequest& request, const char* name)
    {
        const auto found = request.query.find(name);
        return found == request.query.end() ? std::string("<none>") : found->second;
    }

    // Members are built in this order and destroyed in reverse, so the data root and the clock
    // outlast the core, the window and the stack declared after them.
    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    // With animations off, frames and hidden flags have their final values without waiting for a
    // transition.
    os::AnimationsEnabledScope animationsOff{false};
    // Whatever the fake core reports through this callback fails the running test with its text,
    // but does not end it.
    hvfake::FakeCore core{[](const std::string& what) { ADD_FAILURE() << what; }};
    os::RecordingAudioSession session;
    // The frames expected below follow from this size: a video of 375 by 281.25 upright, and 667
    // by 375 when turned.
    os::Window window{os::Rect(0, 0, 375, 667)};
    hvscreentest::ScreenStack screens{window};
    os::NavigationController* navigation = nullptr;
    static inline std::unique_ptr<Site> site_;
};

}  // namespace

TEST_F(VodScreen, AWebcastReplayLogsInWithItsRoomAsTheLectureIdATrainingOneLooksItUp)
{
    struct Case {
        const char* serviceType;
        std::vector<std::string> paths;
        const char* vodId;
    };
    // Both rounds open the same room. A webcast sends it as vodId in its only request. A training
    // replay asks accessVodInfo first and then logs in with kVodLecture, the id it looked up.
    const Case cases[] = {
        {"webcast", {"/webcast/site/loginVod"}, Site::kVodRoom},
        {"training", {"/training/site/accessVodInfo", "/training/site/loginVod"}, Site::kVodLecture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serviceType);
        // paths() is compared as a whole list, so the requests of the round before have to go.
        site_->ClearRequests();
        TLHVPVodController* screen = open(extra(c.serviceType, Site::kVodRoom));
        ASSERT_TRUE(tltest::waitUntil([&] { return screen->vodPlayer() != nullptr; }, 20000));
        EXPECT_EQ(paths(), c.paths);
        // The login ends both chains, so it is the last request whether one or two were made.
        const demo::SiteRequest login = site_->Requests().back();
        EXPECT_EQ(queryField(login, "vodId"), c.vodId);
        EXPECT_EQ(queryField(login, "password"), Site::kVodPassword);
        EXPECT_EQ(queryField(login, "loginName"), "ming");
        EXPECT_EQ(screen->title(), "播放中");
        EXPECT_FALSE(screen->vodPlayer()->playItem().strDownloadID.isEmpty());
        EXPECT_EQ(screen->vodPlayer()->docSwfView(), screen->docView());
        EXPECT_EQ(screen->vodPlayer()->mVideoView(), screen->videoView());
        // Popped before the next round, so that only one screen and one player exist at a time.
        navigation->popViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(VodScreen, TheInterfaceIsAFourByThreeVideoWithItsToolbarAndThePagesBelow)
{
    TLHVPVodController* screen = openPlaying();
    // Read from the view, as the stack decides how much of the window's height the screen gets.
    const double height = screen->view()->bounds().height();
    EXPECT_EQ(screen->videoView()->frame(), os::Rect(0, 0, 375, 281.25));
    EXPECT_EQ(screen->toolbar()->superview(), screen->videoView());
    // The toolbar's frame is in the video view's own coordinates, where the bottom edge is at
    // 281.25, so it lies flush with the bottom of the picture.
    EXPECT_DOUBLE_EQ(screen->toolbar()->frame().maxY(), 281.25);
    EXPECT_EQ(screen->docView()->frame(), os::Rect(0, 281.25, 375, height - 281.25));
    EXPECT_EQ(screen->docView()->hVDocModeType(), 2);
    // Online, without the client API channel: audio and video.
    EXPECT_EQ(core.CallsTo("core", "CreatePlayer").at(0).args.at(9), "0");
    EXPECT_EQ(core.CallsTo("player", "Play").at(0).args.at(5), "0");
}

TEST_F(VodScreen, AFailedLoginSaysSoThenLeaves)
{
    // Only the room is wrong here; the account and the passwords are the usual ones, so the
    // failure comes from the lecture the site does not know.
    TLHVPVodController* screen = open(extra("webcast", "no-such-lecture"));
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == "点播失败"; }, 20000));
    EXPECT_EQ(navigation->topViewController(), screen);
    // The screen leaves when its message has run out, and six seconds on the manual clock are
    // enough for that.
    clock.advance(6s);
    tltest::drainEvents();
    EXPECT_NE(navigation->topViewController(), screen);
    EXPECT_TRUE(core.CallsTo("player", "Play").empty());
}

TEST_F(VodScreen, ALectureMissingFromTheListPlaysNothing)
{
    TLHVPVodController* screen = openPlaying();
    // openPlaying() has already caused a Play, so the count is compared with this one and not with
    // zero.
    const size_t plays = core.CallsTo("player", "Play").size();
    downItem stranger;
    stranger.strDownloadID = "not-stored";
    // The result is handed in directly, for an item whose id is not in the download list. Nothing
    // can be played for it, and the loading indicator must still go.
    screen->onAddItemResult(1, stranger);
    EXPECT_EQ(core.CallsTo("player", "Play").size(), plays);
    EXPECT_EQ(TLHUDView::sharedInstance()->hud(), nullptr);
}

TEST_F(VodScreen, TheTimeReadsPositionOverLength)
{
    TLHVPVodController* screen = openPlaying();
    // 3725000 ms are 3600 + 120 + 5 seconds, shown as 1:02:05. The position is below an hour and
    // so has no hours part, even next to a length that has one.
    sink().OnInit(0, true, 3725000, nullptr, 0, true);
    EXPECT_EQ(screen->progressTimeLabel()->text(), "00:00/1:02:05");
    EXPECT_EQ(screen->playerProgress()->maximumValue(), 3725000);
    const QByteArray pcm(32, '\0');
    // The position comes from the sound's timestamp. 65400 ms are 65.4 s; the label drops the
    // fraction and reads 01:05, while the slider keeps the full 65400.
    sink().OnAudio(65400, reinterpret_cast<const uint8_t*>(pcm.constData()), uint32_t(pcm.size()), 0);
    EXPECT_EQ(screen->progressTimeLabel()->text(), "01:05/1:02:05");
    EXPECT_EQ(screen->playerProgress()->value(), 65400);
}

TEST_F(VodScreen, AFailedInitialisationSaysSo)
{
    TLHVPVodController* screen = openPlaying();
    // The failure comes after Play and with a length of 0, so both the title and the HUD change
    // and the time stays at 00:00/00:00.
    sink().OnInit(8, false, 0, nullptr, 0, true);
    EXPECT_EQ(screen->title(), "点播失败");
    EXPECT_EQ(hudText(), "点播失败");
    EXPECT_EQ(screen->progressTimeLabel()->text(), "00:00/00:00");
}

TEST_F(VodScreen, ADragHoldsTheSliderAndTheSeekReleasesIt)
{
    TLHVPVodController* screen = openPlaying();
    sink().OnInit(0, true, 600000, nullptr, 0, true);
    os::Slider* slider = screen->playerProgress();
    // The touch alone starts the drag, before the value has moved, so no timestamp can shift the
    // slider under the finger.
    slider->sendActionsForControlEvents(os::ControlEventTouchDown);
    EXPECT_TRUE(screen->isDragging());
    slider->setValue(300000);
    const QByteArray pcm(32, '\0');
    // Sound goes on during the drag. Its 12000 would pull the slider back to twelve seconds if the
    // drag did not hold it.
    sink().OnAudio(12000, reinterpret_cast<const uint8_t*>(pcm.constData()), uint32_t(pcm.size()), 0);
    EXPECT_EQ(slider->value(), 300000);  // left alone while dragged
    // Letting go is what sends the seek, once and with the slider's value; the fake core records
    // the argument as text.
    slider->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(core.CallsTo("player", "Seek1").at(0).args, std::vector<std::string>{"300000"});
    // The core lands on 299000 and not on the 300000 asked for. The slider takes the core's
    // figure, and 299 s read as 04:59.
    sink().OnSeek(299000);
    EXPECT_FALSE(screen->isDragging());
    EXPECT_EQ(slider->value(), 299000);
    EXPECT_EQ(screen->progressTimeLabel()->text(), "04:59/10:00");
}

TEST_F(VodScreen, PauseAndPlayAndASeekWhilePausedStaysPaused)
{
    TLHVPVodController* screen = openPlaying();
    sink().OnInit(0, true, 600000, nullptr, 0, true);
    // The same button pauses and plays. Selected means paused, when a press would play.
    screen->pauseButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(screen->pauseButton()->selected());
    EXPECT_EQ(screen->title(), "暂停");
    EXPECT_EQ(core.CallsTo("player", "Pause").size(), 1u);
    screen->playerProgress()->sendActionsForControlEvents(os::ControlEventTouchDown);
    screen->playerProgress()->setValue(1000);
    // A seek must not start a paused lecture: the button and the title stay as they were.
    screen->playerProgress()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(screen->pauseButton()->selected());
    EXPECT_EQ(screen->title(), "暂停");
    // None so far, so the one Resume counted below can only come from the second press of the
    // button.
    EXPECT_TRUE(core.CallsTo("player", "Resume").empty());
    screen->pauseButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->pauseButton()->selected());
    EXPECT_EQ(screen->title(), "播放中");
    EXPECT_EQ(core.CallsTo("player", "Resume").size(), 1u);
    sink().OnStop();
    EXPECT_EQ(screen->title(), "播放结束");
}

TEST_F(VodScreen, OneTapTogglesTheToolbarTwoRotateTheLayoutBothWays)
{
    TLHVPVodController* screen = openPlaying();
    ASSERT_FALSE(screen->toolbar()->hidden());
    sink().OnVideoParam(0, 2, 2, true);
    // A frame without data is enough, as the toolbar reacts to the frame's arrival and not to its
    // content.
    sink().OnVideo(0, nullptr, 0);
    EXPECT_TRUE(screen->toolbar()->hidden());  // the first frame hides it
    os::synth::tap(screen->videoView(), os::Point{100, 100});
    EXPECT_FALSE(screen->toolbar()->hidden());
    clock.advance(1s);  // not a double tap
    os::synth::tap(screen->videoView(), os::Point{100, 100});
    EXPECT_TRUE(screen->toolbar()->hidden());
    EXPECT_FALSE(screen->hasOrientation());
    // The manual clock stands still by itself, so without this step the last single tap could pair
    // with the double tap sent at the end.
    clock.advance(1s);

    // Called directly to test the layout apart from the gesture. The window's sides change places,
    // the video fills the whole view, and the document, the toolbar and the navigation bar go.
    screen->totationVideoView();
    EXPECT_TRUE(screen->hasOrientation());
    EXPECT_EQ(screen->view()->frame(), os::Rect(0, 0, 667, 375));
    EXPECT_EQ(screen->videoView()->frame(), os::Rect(0, 0, 667, 375));
    EXPECT_TRUE(screen->docView()->hidden());
    EXPECT_TRUE(screen->toolbar()->hidden());
    EXPECT_TRUE(navigation->navigationBarHidden());
    // The second call brings the upright layout back. It also shows the toolbar, although that was
    // hidden before the first turn.
    screen->totationVideoView();
    EXPECT_FALSE(screen->hasOrientation());
    EXPECT_EQ(screen->view()->frame(), os::Rect(0, 0, 375, 667));
    EXPECT_EQ(screen->videoView()->frame(), os::Rect(0, 0, 375, 281.25));
    EXPECT_FALSE(screen->docView()->hidden());
    EXPECT_FALSE(screen->toolbar()->hidden());
    EXPECT_FALSE(navigation->navigationBarHidden());

    // The double tap is what rotates.
    auto* twice = qobject_cast<os::TapGestureRecognizer*>(screen->doubleTap());
    // qobject_cast gives null for another kind of recogniser, so the test stops here before using
    // it.
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->numberOfTapsRequired(), 2);
    os::synth::tap(screen->videoView(), os::Point{100, 100}, 2);
    EXPECT_TRUE(screen->hasOrientation());
}

TEST_F(VodScreen, LeavingStopsPlaybackAndAudioAtOnce)
{
    TLHVPVodController* screen = openPlaying();
    const QByteArray pcm(320, '\0');
    // One block of sound brings the audio output into being, so that leaving has something to
    // stop.
    sink().OnAudio(100, reinterpret_cast<const uint8_t*>(pcm.constData()), uint32_t(pcm.size()), 0);
    ASSERT_NE(screen->vodPlayer()->mAudioPlay(), nullptr);
    navigation->popViewControllerAnimated(false);
    tltest::drainEvents();
    // The pop may have destroyed the screen, so from here on only the core and the static state
    // are asked.
    EXPECT_EQ(core.CallsTo("player", "Stop").size(), 1u);
    EXPECT_EQ(core.Player(), nullptr);  // the player's release destroys the core's
    EXPECT_FALSE(VodPlayer::hasCorePlayer());
}

TEST_F(VodScreen, PlayAtTheEndPlaysTheLectureAgainFromItsBeginning)
{
    TLHVPVodController* screen = openPlaying();
    // 20000 ms make a lecture of twenty seconds; the sound at 19900 below puts the slider close to
    // its end before the stop.
    sink().OnInit(0, true, 20000, nullptr, 0, true);
    const QByteArray pcm(32, '\0');
    sink().OnAudio(19900, reinterpret_cast<const uint8_t*>(pcm.constData()), uint32_t(pcm.size()), 0);
    sink().OnStop();
    EXPECT_EQ(screen->title(), "播放结束");
    EXPECT_TRUE(screen->ended());
    EXPECT_TRUE(screen->pauseButton()->selected()) << "the button offers to play";
    EXPECT_FALSE(screen->toolbar()->hidden());
    // The core's last frame after its stop leaves the bar and its button.
    sink().OnVideoParam(19983, 2, 2, true);
    // No frame came earlier in this test, so this is the first, which hides the toolbar while a
    // lecture runs. After the end it must not, or the button to play again would be gone.
    sink().OnVideo(19983, nullptr, 0);
    EXPECT_FALSE(screen->toolbar()->hidden());

    // At the end the press has another effect than after a pause: the lecture is opened again, as
    // the stopped play cannot be resumed.
    screen->pauseButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->pauseButton()->selected());
    EXPECT_EQ(screen->title(), "播放中");
    EXPECT_FALSE(screen->ended());
    // A player of its own for the second play, opened from the start.
    ASSERT_TRUE(tltest::waitUntil([&] { return core.CallsTo("player", "Play").size() == 2; }, 20000));
    // The replay is a second Play without a Resume, and the slider is back at 0 before the new
    // player has reported anything.
    EXPECT_TRUE(core.CallsTo("player", "Resume").empty());
    EXPECT_EQ(screen->playerProgress()->value(), 0);
    // sink() now leads to the new player, which has to report its length again: 20000 ms read as
    // 00:20.
    sink().OnInit(0, true, 20000, nullptr, 0, true);
    EXPECT_EQ(screen->progressTimeLabel()->text(), "00:00/00:20");
    // The slider follows the sound again, so nothing of the first play's end still holds it.
    sink().OnAudio(1500, reinterpret_cast<const uint8_t*>(pcm.constData()), uint32_t(pcm.size()), 0);
    EXPECT_EQ(screen->playerProgress()->value(), 1500);

    // Paused and played again in the middle, it goes on where it was.
    screen->pauseButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    screen->pauseButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    // A pause in the middle takes the Resume path and the number of plays stays at two. Only a
    // press after the end opens the lecture anew.
    EXPECT_EQ(core.CallsTo("player", "Resume").size(), 1u);
    EXPECT_EQ(core.CallsTo("player", "Play").size(), 2u);
}
