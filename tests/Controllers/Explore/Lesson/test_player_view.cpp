// The player view of both generations: the order of its steps, the latest
// request only, its controls and the error text.

#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Slider.h"
#include "tests/Controllers/Explore/Lesson/lesson_test_support.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/Programs.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace {

using lessontest::PlayerTest;

// Makes the view of one generation.
using ViewMaker = std::function<TLVideoPlayerView*()>;

// One run of the suite. The name ends up in the test's own name unchanged, so it may hold letters,
// digits and underscores only, and make hands over a new view that the caller owns.
struct Generation {
    const char* name;
    ViewMaker make;
};

// Googletest finds this through the namespace of Generation and prints the name when a test fails.
// Without it the raw bytes of the struct would be printed.
void PrintTo(const Generation& g, std::ostream* os) { *os << g.name; }

// Each TEST_P below runs once per Generation, so both views must meet the same expectations. The
// view is held through its base type, and the demo school, the scripted players and the server
// checks are inherited.
class PlayerViewTest : public PlayerTest, public ::testing::WithParamInterface<Generation> {
protected:
    // The base goes first, so the view is made in the surroundings it prepares. The layout is
    // asked for by hand, which places the controls in the 375 by 211 frame before a test uses
    // them.
    void SetUp() override {
        PlayerTest::SetUp();
        view_.reset(GetParam().make());
        view_->setFrame(os::Rect(0, 0, 375, 211));
        view_->layoutSubviews();
    }
    void TearDown() override {
        // The view has to go before the base tears down. Left to the fixture's destructor it would
        // outlive what PlayerTest::TearDown takes away.
        view_.reset();
        PlayerTest::TearDown();
    }
    // The scripted player the view made, once it made one.
    os::ScriptedMediaPlayer* waitForPlayer() {
        // Players are made after a rewrite that runs in the background, hence the wait. EXPECT is
        // used because ASSERT cannot leave a function that returns a value; after a timeout the
        // result is null, so callers assert on it before use.
        EXPECT_TRUE(tltest::waitUntil([this] { return players_.lastPlayer() != nullptr; }, 10000));
        return players_.lastPlayer();
    }

    std::unique_ptr<TLVideoPlayerView> view_;
};

}  // namespace

TEST_P(PlayerViewTest, StartsTheServerRewritesAndPlaysTheRewrittenPlaylist) {
    QStringList steps;
    // Notes the server's state at the moment the signal fires. The comparison with a one-entry
    // list below then checks two things: the server was up by then, and the signal came once.
    QObject::connect(view_.get(), &TLVideoPlayerView::playerStarted, [&] {
        steps << (serverRunning() ? QStringLiteral("server running") : QStringLiteral("server down"));
    });
    view_->playVideoWithUrl(schoolUrl("/hls/online/movie.m3u8"));
    // The server is up before the rewrite starts.
    EXPECT_TRUE(serverRunning());
    os::ScriptedMediaPlayer* player = waitForPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(steps, QStringList{QStringLiteral("server running")});
    // Comparing the whole list also rules out a first load of the school's own address before the
    // rewritten one.
    EXPECT_EQ(player->loads(), QStringList{TLM3U8Restructuring::playAddress()});
    EXPECT_EQ(player->playCalls(), 1);
    EXPECT_EQ(view_->player(), player);
    EXPECT_EQ(player->view()->superview(), view_.get());
    EXPECT_TRUE(view_->errorText().isEmpty());
    // The server's own address: its port and its secret.
    EXPECT_TRUE(TLM3U8Restructuring::playAddress().startsWith(TLDownloadTasks::shareTasks()->httpServer()->address()));
    // The server's address already ends in a slash, so the folder name is appended without one.
    EXPECT_EQ(TLM3U8Restructuring::playAddress(), TLDownloadTasks::shareTasks()->httpServer()->address() +
                                                      QStringLiteral("TLPlayM3u8/playVideo.m3u8"));
}

TEST_P(PlayerViewTest, OnlyTheLatestRequestPlays) {
    // The three calls follow each other without waiting, so the later ones arrive before the test
    // has waited for any result of the first. The last is an mp4, which needs no rewrite and is
    // loaded under its own address.
    view_->playVideoWithUrl(schoolUrl("/hls/online/movie.m3u8"));
    view_->playVideoWithUrl(schoolUrl("/hls/bad/movie.m3u8"));
    view_->playVideoWithUrl(schoolUrl("/lessons/plain.mp4"));
    tltest::settle();
    // A late result of the first lesson must not make a player either, so the count is checked and
    // not just the last player.
    ASSERT_EQ(players_.players().size(), 1);
    os::ScriptedMediaPlayer* player = players_.lastPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->loads(), QStringList{schoolUrl("/lessons/plain.mp4")});
    // The bad lesson's error was for an older request: not shown.
    EXPECT_TRUE(view_->errorText().isEmpty());
}

TEST_P(PlayerViewTest, ANewRequestShutsThePlayingOneDown) {
    view_->playVideoWithUrl(schoolUrl("/lessons/one.mp4"));
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching a dead object.
    QPointer<os::ScriptedMediaPlayer> first = waitForPlayer();
    ASSERT_TRUE(first);
    QPointer<os::MediaPlayerView> firstView = first->view();
    view_->playVideoWithUrl(schoolUrl("/lessons/two.mp4"));
    // There is no wait before this check: the old player has to be gone by the time
    // playVideoWithUrl returns, not at some later turn of the event loop.
    EXPECT_FALSE(first);  // stopped and gone with its view
    EXPECT_FALSE(firstView);
    // The list still counts the first player after its deletion, so the second one brings the size
    // to 2.
    ASSERT_TRUE(tltest::waitUntil([this] { return players_.players().size() == 2 && players_.lastPlayer(); }));
    EXPECT_EQ(players_.lastPlayer()->loads(), QStringList{schoolUrl("/lessons/two.mp4")});
    // Replacing a player keeps the server up, unlike shutdownPlayer, which stops it along with the
    // player.
    EXPECT_TRUE(serverRunning());
}

TEST_P(PlayerViewTest, ARewriteErrorIsShownAndNothingPlays) {
    QStringList shown;
    QObject::connect(view_.get(), &TLVideoPlayerView::errorShown, [&](const QString& text) { shown << text; });
    view_->playVideoWithUrl(schoolUrl("/hls/bad/movie.m3u8"));
    // Waits for the signal and not for the text, so the checks after it also prove that errorShown
    // is sent.
    ASSERT_TRUE(tltest::waitUntil([&] { return !shown.isEmpty(); }, 10000));
    EXPECT_EQ(view_->errorText(), QStringLiteral("视频密钥无法使用"));
    EXPECT_FALSE(view_->errorLabel()->hidden());
    // That nothing plays can only be checked after giving a late player time to appear.
    tltest::settle();
    EXPECT_TRUE(players_.players().isEmpty());
    // A new request clears the text.
    view_->playVideoWithUrl(schoolUrl("/lessons/plain.mp4"));
    // Checked right after the call, so the old text must be cleared when the request is made and
    // not when the new video starts.
    EXPECT_TRUE(view_->errorText().isEmpty());
}

// No port left for the server (in a network of its own).
TEST_P(PlayerViewTest, AServerThatCannotStartIsShownAndNothingIsFetched) {
    // Outside such a network the test ends here without checking anything.
    if (!tltest::runsInOwnNetwork())
        return;
    // A named local lives until the end of the test, which covers the request and the checks after
    // it.
    const tltest::NoFreePort noPort({TLDownloadTasks::kDefaultMediaServerPort});
    ASSERT_TRUE(noPort.holds());
    // Empties the record of requests, so the count of zero at the end speaks for this view's
    // request alone.
    school_.clearRequests();
    view_->playVideoWithUrl(schoolUrl("/hls/online/movie.m3u8"));
    // Checked without a wait: a server that cannot start has to be reported within the call
    // itself.
    EXPECT_FALSE(view_->errorText().isEmpty());
    tltest::settle();
    EXPECT_TRUE(players_.players().isEmpty());
    EXPECT_EQ(school_.requestCount(), 0u);
}

// Another program holds the server's port: a cached lesson plays all the
// same, from the port the server took instead.
TEST_P(PlayerViewTest, ACachedLessonPlaysFromThePortTheServerGot) {
    QTcpServer occupant;
    // With no port given the system picks a free one. Storing that number as the server's
    // preferred port makes the clash certain on any machine.
    ASSERT_TRUE(occupant.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, int(occupant.serverPort()));
    auto user = std::make_shared<TLUserData>();
    // The identifier comes back as the first part of the served path below, 12/3/7: the user, then
    // the second argument of the path call, then the first.
    user->userIdentifier = QStringLiteral("12");
    TLConfig::sharedConfig()->setUserData(user);
    // The two forms of one folder: the first is written into the playlist and given to the view,
    // the second is where the file is really created.
    const QString stored = TLTools::getDownloadPathWithLessonId(QStringLiteral("7"), QStringLiteral("3"), true);
    const QString folder = TLTools::getDownloadPathWithLessonId(QStringLiteral("7"), QStringLiteral("3"), false);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile playlist(folder + QStringLiteral("movie.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write(("#EXTM3U\n#EXTINF:1,\n" + stored + "id0\n#EXT-X-ENDLIST\n").toUtf8());
    // Closing writes out what is still buffered, so the server finds the whole playlist.
    playlist.close();

    view_->playVideoWithUrl(stored + QStringLiteral("movie.m3u8"));
    os::ScriptedMediaPlayer* player = waitForPlayer();
    ASSERT_TRUE(player);
    const int port = serverPort();
    // The server must have moved to another port. The expected addresses below are therefore built
    // from its address at this moment and not from the setting.
    EXPECT_NE(port, int(occupant.serverPort()));
    const QString here = TLDownloadTasks::shareTasks()->httpServer()->address();
    EXPECT_TRUE(here.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    EXPECT_EQ(player->loads(), QStringList{here + QStringLiteral("12/3/7/movie.m3u8")});
    EXPECT_EQ(view_->servedUrl(), here + QStringLiteral("12/3/7/movie.m3u8"));
    const tltest::CurlReply reply = tltest::curl(player->loads().value(0));
    EXPECT_EQ(reply.status, 200);
    // The reply differs from the file: the stored prefix before id0 has become the server's
    // present address. This is how a lesson saved earlier still plays when the port changes.
    EXPECT_EQ(reply.body, "#EXTM3U\n#EXTINF:1,\n" + here.toUtf8() + "12/3/7/id0\n#EXT-X-ENDLIST\n");
    // The view is dropped by hand so that it is gone before the shared config is reset. The second
    // reset in TearDown then finds an empty pointer and does nothing.
    view_.reset();
    TLConfig::resetSharedConfig();
}

// The player's own words are technical and name internal addresses: the view
// says what a person can do about it.
TEST_P(PlayerViewTest, ThePlayersFailureIsShownInTheAppsWords) {
    // A player error code and the sentence the view must show for it.
    struct Case {
        int code;
        const char* shown;
    };
    const Case cases[] = {
        {os::MediaPlayerErrorLoadFailed, "视频无法打开，请检查网络后重试"},
        {os::MediaPlayerErrorPartMissing, "视频片段无法读取，请检查网络后重试"},
        {os::MediaPlayerErrorPlaybackFailed, "视频播放中断，请重试"},
    };
    // Each round makes a new player and the list keeps the old ones, so round two waits for a size
    // of 2. Without the count the wait could end on the player that failed in the round before.
    int started = 0;
    for (const Case& c : cases) {
        view_->playVideoWithUrl(schoolUrl("/lessons/plain.mp4"));
        ++started;
        ASSERT_TRUE(tltest::waitUntil([&] { return players_.players().size() == started && players_.lastPlayer(); }));
        os::ScriptedMediaPlayer* player = players_.lastPlayer();
        const QString address = schoolUrl("/lessons/plain.mp4");
        // The address is put into the error twice, in the message and as its own argument, so a
        // view that passed on either would show it.
        player->failWith(os::mediaPlayerError(
            c.code, QStringLiteral("Playing the media stopped on an error: %1 (audio output initialization failed)").arg(address),
            address));
        EXPECT_EQ(view_->errorText().toStdString(), c.shown);
        EXPECT_FALSE(view_->errorText().contains(QStringLiteral("127.0.0.1")));
    }
}

TEST_P(PlayerViewTest, ControlsFollowAndDriveThePlayer) {
    int backs = 0;
    view_->setBackAction([&] { ++backs; });
    view_->playVideoWithUrl(schoolUrl("/lessons/plain.mp4"));
    os::ScriptedMediaPlayer* player = waitForPlayer();
    ASSERT_TRUE(player);
    // The duration arrives some time after the load. The checks below depend on it: 30 of 60
    // seconds puts the slider at 0.5.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->duration() == 60; }));
    player->advanceTo(30);
    EXPECT_EQ(view_->currentTimeLabel()->text(), QStringLiteral("00:30"));
    EXPECT_EQ(view_->totalTimeLabel()->text(), QStringLiteral("01:00"));
    EXPECT_DOUBLE_EQ(view_->slider()->value(), 0.5);
    // The title names what a tap will do, not the present state: pause while playing, play while
    // paused.
    EXPECT_EQ(view_->playButton()->currentTitle(), QStringLiteral("暂停"));

    view_->playButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(player->pauseCalls(), 1);
    // The paused state follows the pause call with a delay, and the title changes with the state,
    // not with the tap.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->playbackState() == os::MediaPlaybackState::Paused; }));
    EXPECT_EQ(view_->playButton()->currentTitle(), QStringLiteral("播放"));
    view_->playButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    // The second call, since starting the video already made the first.
    EXPECT_EQ(player->playCalls(), 2);

    view_->slider()->setValue(0.25);
    // Setting the value alone does not stand for a drag; the event does. The slider holds a
    // fraction, so 0.25 of 60 seconds must become a seek to 15.
    view_->slider()->sendActionsForControlEvents(os::ControlEventValueChanged);
    EXPECT_EQ(player->seeks(), QList<double>{15});
    // While the seek is under way the control still shows playing, and a tap pauses.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->playbackState() == os::MediaPlaybackState::Playing; }));
    player->setSeeking(true);
    EXPECT_EQ(player->playbackState(), os::MediaPlaybackState::Seeking);
    EXPECT_EQ(view_->playButton()->currentTitle(), QStringLiteral("暂停"));
    view_->playButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(player->pauseCalls(), 2);
    // The pause was asked for during the seek and has to hold once the seek ends, so the player
    // must come out paused, not playing.
    player->setSeeking(false);
    ASSERT_TRUE(tltest::waitUntil([&] { return player->playbackState() == os::MediaPlaybackState::Paused; }));
    EXPECT_EQ(view_->playButton()->currentTitle(), QStringLiteral("播放"));

    view_->backButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(backs, 1);
}

TEST_P(PlayerViewTest, ShutdownStopsThePlayerThenTheServer) {
    view_->playVideoWithUrl(schoolUrl("/lessons/plain.mp4"));
    QPointer<os::ScriptedMediaPlayer> player = waitForPlayer();
    ASSERT_TRUE(player);
    QPointer<os::MediaPlayerView> video = player->view();
    view_->shutdownPlayer();
    // As with a new request, player and video view must be gone when the call returns.
    EXPECT_FALSE(player);
    EXPECT_FALSE(video);
    EXPECT_FALSE(view_->player());
    EXPECT_FALSE(serverRunning());
}

TEST_P(PlayerViewTest, ShutdownWithoutAPlayerLeavesTheServerAlone) {
    // What startHttpServer returns is an error that tests as false on success, so this line
    // asserts that the server did start.
    ASSERT_FALSE(TLDownloadTasks::shareTasks()->startHttpServer());
    // With no player of its own the view must not stop the server, which something else started
    // here.
    view_->shutdownPlayer();
    EXPECT_TRUE(serverRunning());
}

// Seconds are cut off, not rounded, so 59.9 stays 00:59. From an hour on, an unpadded hour is put
// in front: 3662 seconds are one hour, one minute and two seconds, 1:01:02. Negative times count
// as zero.
TEST(PlayerTimeText, MinutesAndSecondsThenHours) {
    EXPECT_EQ(TLVideoPlayerView::timeText(0), QStringLiteral("00:00"));
    EXPECT_EQ(TLVideoPlayerView::timeText(59.9), QStringLiteral("00:59"));
    EXPECT_EQ(TLVideoPlayerView::timeText(61), QStringLiteral("01:01"));
    EXPECT_EQ(TLVideoPlayerView::timeText(3600 + 62), QStringLiteral("1:01:02"));
    EXPECT_EQ(TLVideoPlayerView::timeText(-5), QStringLiteral("00:00"));
}

// Each maker returns a new object that SetUp puts into its unique_ptr. V9TLVideoPlayerView has to
// derive from TLVideoPlayerView for the second lambda to fit ViewMaker.
INSTANTIATE_TEST_SUITE_P(BothGenerations, PlayerViewTest,
                         ::testing::Values(Generation{"TL", [] { return new TLVideoPlayerView(); }},
                                           Generation{"V9TL", [] { return new V9TLVideoPlayerView(); }}),
                         [](const auto& info) { return std::string(info.param.name); });
