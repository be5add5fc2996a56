// The Halvic live-class screen: the ticket's parameters, the join through
// the provider's site and the fake core, the interface it builds, the texts
// it shows and the class it leaves.
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Live/TLHVPLiveController.h"
#include "PanelTestSupport.h"
#include "ScreenStack.h"
#include "halvic/sdk/live/HVPRtmpSink.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "tests/support/LogCapture.h"

using namespace hvlivetest;
using namespace std::chrono_literals;

namespace {

// Drives the live-class screen on a fake core whose callbacks the tests fire themselves, while the
// login still runs against the demo site. The path is ticketExtra() for the parameters, open() to
// push the screen, openJoining() to wait for the core's live player and openJoined() to deliver
// result 6. After that a test calls the sink through atNextBeat(), or the manager's delegate
// directly, and drains the event loop before it looks at the HUD, the views or the stack. Time is
// manual, so messages are run out by advancing the clock. The two parameter tests need none of
// this and use static functions only.
QVariantMap ticketExtra(const QString& domain)
{
    return {{"provider", "halvic"}, {"domain", domain}, {"serviceType", "webcast"}, {"roomNumber", demo::HalvicSite::kLiveRoom},
            {"nickName", "小明"},   {"joinPwd", "watch"}, {"k", "k-2001"}};
}

class LiveScreen : public JoinedClassTest {
protected:
    void SetUp() override
    {
        JoinedClassTest::SetUp();
        screens.setUp();
        navigation = screens.navigation();
    }
    void TearDown() override
    {
        // Taking the stack down drains events, which can still run a leaving screen's code, so the
        // base fixture has to stand until that is over.
        screens.tearDown();
        JoinedClassTest::TearDown();
    }
    // Pushes without animation and drains, so work posted while the screen appears has run before
    // the caller looks. Once the screen is popped, the tests use the returned pointer only to
    // compare addresses.
    TLHVPLiveController* open(const QVariantMap& extra)
    {
        auto* screen = new TLHVPLiveController(extra);
        navigation->pushViewController(screen, false);
        tltest::drainEvents();
        return screen;
    }
    // Opens the screen on the demo ticket and waits for the core's player.
    TLHVPLiveController* openJoining()
    {
        TLHVPLiveController* screen = open(ticketExtra(QString::fromStdString(site_->Domain())));
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. On
        // a timeout the failure is recorded and the screen is still returned.
        EXPECT_TRUE(tltest::waitUntil([&] { return core.Live() != nullptr; }, 20000));
        return screen;
    }
    TLHVPLiveController* openJoined()
    {
        TLHVPLiveController* screen = openJoining();
        // Result 6 is the one the screen answers by building its interface; a failure such as 11
        // shows a text and closes it.
        atNextBeat([](IRtmpPlayerSink& sink) { sink.OnJoin(6, "bj"); });
        tltest::drainEvents();
        return screen;
    }
    QString hudText() const { return screens.hudText(); }
    // Lets the message shown run out, with its dismiss block.
    void letMessageGo()
    {
        // Six seconds outlast the message. The drain then runs its dismiss block, which after a
        // failed join is what closes the screen.
        clock.advance(6s);
        tltest::drainEvents();
    }
    static double screenHeight() { return os::Screen::main().bounds().height(); }

    // Keeps a reference to window, so window has to exist before this member and outlive it.
    hvscreentest::ScreenStack screens{window};
    os::NavigationController* navigation = nullptr;
};

TEST(LiveScreenParams, TheTicketsExtraBecomesTheJoinParameters)
{
    struct Case {
        QVariant serviceType;
        unsigned expected;
    };
    // Only the exact lower-case "training" gives 1. A missing type and the capitalised "Training"
    // both fall back to 0, so the match is case sensitive.
    const Case cases[] = {{"webcast", 0}, {"training", 1}, {QVariant(), 0}, {"Training", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serviceType.toString().toStdString());
        QVariantMap extra = ticketExtra("127.0.0.1:1");
        // An invalid QVariant stands for a ticket without the key, so the key is removed and not
        // stored with an empty value.
        if (c.serviceType.isValid())
            extra["serviceType"] = c.serviceType;
        else
            extra.remove("serviceType");
        const HVPJoinParam p = TLHVPLiveController::joinParamFromLiveParams(extra);
        EXPECT_EQ(p.serviceType, c.expected);
        EXPECT_EQ(p.domain, "127.0.0.1:1");
        EXPECT_EQ(p.roomNumber, demo::HalvicSite::kLiveRoom);
        EXPECT_EQ(p.nickName, "小明");
        EXPECT_EQ(p.watchPassword, "watch");
        EXPECT_EQ(p.thirdToken, "k-2001");
        // The ticket has no key for these three fields, so they must stay at their unset values.
        EXPECT_FALSE(p.webcastID.has_value());
        EXPECT_FALSE(p.oldVersion);
        EXPECT_EQ(p.customUserID, HVPJoinParam::kUnsetCustomUserID);
    }
    // With an empty map the optionals hold nothing at all, not an empty string, so "not given" can
    // be told from "given but empty".
    const HVPJoinParam bare = TLHVPLiveController::joinParamFromLiveParams({});
    EXPECT_FALSE(bare.domain.has_value());
    EXPECT_FALSE(bare.nickName.has_value());
}

TEST(LiveScreenParams, FailureAndLeaveTexts)
{
    // Six results have a text of their own; 1 and 20 have none and share the general failure text.
    const std::pair<int64_t, const char*> failures[] = {{3, "网络错误"},     {5, "参数错误"}, {8, "连接失败"},
                                                        {9, "连接超时"},     {11, "直播尚未开始"}, {12, "人数已满"},
                                                        {1, "加入失败"},     {20, "加入失败"}};
    for (const auto& [result, text] : failures)
        EXPECT_EQ(TLHVPLiveController::joinFailureText(result), QString::fromUtf8(text)) << result;
    // 5 reads as an unknown error, but 1 and 14 give an empty string and do not fall back to that
    // text.
    const std::pair<int64_t, const char*> leaves[] = {{2, "被踢出直播"}, {3, "超时"}, {4, "直播关闭"}, {5, "未知错误"},
                                                      {1, ""},          {14, ""}};
    for (const auto& [reason, text] : leaves)
        EXPECT_EQ(TLHVPLiveController::leaveReasonText(reason), QString::fromUtf8(text)) << reason;
}

TEST_F(LiveScreen, TheTicketJoinsThroughTheSiteAndSixBuildsVideoAndTabs)
{
    TLHVPLiveController* screen = openJoining();
    EXPECT_EQ(screen->videoView(), nullptr);  // nothing before the class is joined
    EXPECT_NE(TLHUDView::sharedInstance()->hud(), nullptr);
    // at() throws when the call or the argument is missing, so the test fails here and does not
    // read past the end.
    EXPECT_EQ(core.CallsTo("live", "Join").at(0).args.at(1), "demo-live-1");
    EXPECT_EQ(core.CallsTo("core", "CreateLivePlayer").at(0).args.at(2), "小明");

    atNextBeat([](IRtmpPlayerSink& sink) { sink.OnJoin(6, "bj"); });
    tltest::drainEvents();
    ASSERT_NE(screen->videoView(), nullptr);
    EXPECT_EQ(hudText(), "加入直播成功");
    const double S = screenHeight();
    // The picture is 4:3 over the full width: 375 * 3 / 4 = 281.25, which is also where the pages
    // begin.
    EXPECT_EQ(screen->videoView()->frame(), os::Rect(0, 0, 375, 281.25));
    EXPECT_EQ(manager().videoView(), screen->videoView());
    EXPECT_EQ(manager().chatView(), screen->chatView());
    EXPECT_EQ(manager().qaView(), screen->qaView());
    EXPECT_EQ(manager().docView(), screen->docView());
    EXPECT_EQ(screen->docView()->hVDocModeType(), 2);

    os::TabPagerController* pager = screen->slideSwitch();
    ASSERT_EQ(pager->numberOfPages(), 3);
    EXPECT_EQ(pager->titleLabelForPage(0)->text(), "聊天");
    EXPECT_EQ(pager->titleLabelForPage(1)->text(), "问答");
    EXPECT_EQ(pager->titleLabelForPage(2)->text(), "文档");
    EXPECT_EQ(pager->titleBarHeight(), 50);
    EXPECT_EQ(pager->itemWidth(), 35);
    // Three titles of 35 take 105 and the two gaps take width - 195, which leaves 90 over at any
    // width. On a screen 375 wide each gap is (375 - 195) / 2 = 90.
    EXPECT_EQ(pager->itemSpacing(), (os::Screen::main().bounds().width() - 195) / 2);
    EXPECT_EQ(pager->underlineHeight(), 3);
    EXPECT_EQ(pager->underlineWidth(), 35);
    EXPECT_EQ(pager->selectedTitleColor(), QColor(255, 114, 0));
    EXPECT_EQ(pager->titleColor(), QColor(113, 119, 125));
    // The pages stop 44 short of the bottom to leave room for the input bar. On a screen 667 high
    // that gives 667 - 281.25 - 44 = 341.75.
    EXPECT_EQ(pager->view()->frame(), os::Rect(0, 281.25, 375, S - 281.25 - 44));
    const auto& children = screen->view()->subviews();
    EXPECT_EQ(children.last(), screen->chatInputView());  // the chat bar on top

    // The document page has nothing to type into, so both bars are hidden and the pages take back
    // the 44.
    pager->selectPage(2, false);
    tltest::drainEvents();
    EXPECT_EQ(pager->view()->frame(), os::Rect(0, 281.25, 375, S - 281.25));
    EXPECT_TRUE(screen->chatInputView()->isHidden());
    EXPECT_TRUE(screen->qaInputView()->isHidden());

    // Neither bar is hidden on this page. Which one the user can reach depends on the order of the
    // subviews, so the question bar has to be the last, on top of the chat bar.
    pager->selectPage(1, false);
    tltest::drainEvents();
    EXPECT_EQ(pager->view()->frame(), os::Rect(0, 281.25, 375, S - 281.25 - 44));
    EXPECT_FALSE(screen->chatInputView()->isHidden());
    EXPECT_FALSE(screen->qaInputView()->isHidden());
    EXPECT_EQ(screen->view()->subviews().last(), screen->qaInputView());
}

TEST_F(LiveScreen, AFailedJoinShowsItsTextThenClosesTheScreen)
{
    TLHVPLiveController* screen = openJoining();
    QPointer<TLHVPLiveController> alive(screen);
    atNextBeat([](IRtmpPlayerSink& sink) { sink.OnJoin(11, "bj"); });
    tltest::drainEvents();
    EXPECT_EQ(hudText(), "直播尚未开始");
    EXPECT_EQ(screen->videoView(), nullptr);
    // The failure alone does not close the screen; it stays on top for as long as its message
    // shows, so the user can read the reason.
    EXPECT_EQ(navigation->topViewController(), screen);
    letMessageGo();
    EXPECT_NE(navigation->topViewController(), screen);
    EXPECT_EQ(manager().rtmpPlayer(), nullptr);  // left and released when it went
}

TEST_F(LiveScreen, RefusedParametersShowTheParameterErrorAndClose)
{
    QVariantMap extra = ticketExtra(QString::fromStdString(site_->Domain()));
    // Without a nickname the join is refused at once: the message is there after open() alone,
    // with no wait for the site and no callback from the core.
    extra.remove("nickName");
    TLHVPLiveController* screen = open(extra);
    EXPECT_EQ(TLHUDView::sharedInstance()->hud(), nullptr);  // the loading indicator is gone
    EXPECT_EQ(hudText(), "参数错误");
    letMessageGo();
    EXPECT_NE(navigation->topViewController(), screen);
}

TEST_F(LiveScreen, LeaveReasonsShowInformationAndTheScreenStays)
{
    TLHVPLiveController* screen = openJoined();
    const std::pair<int64_t, QString> cases[] = {{2, "被踢出直播"}, {3, "超时"}, {4, "直播关闭"}, {5, "未知错误"}, {14, ""}};
    for (const auto& [reason, text] : cases) {
        SCOPED_TRACE(reason);
        // Run out first, so the text read below belongs to this round's reason. In the first round
        // it is the message of the successful join that goes.
        letMessageGo();
        // Called on the delegate directly, so only the screen's answer to the reason is tested and
        // not the core's way of reporting it.
        screen->managerDelegate()->didSelfLeaveFor(manager(), reason);
        tltest::drainEvents();
        EXPECT_EQ(hudText(), text);
        EXPECT_EQ(navigation->topViewController(), screen);
    }
}

TEST_F(LiveScreen, MuteTakesBothBarsAndUnmuteGivesBothBack)
{
    TLHVPLiveController* screen = openJoined();
    atNextBeat([](IRtmpPlayerSink& sink) { sink.OnChatEnable(false); });
    tltest::drainEvents();
    EXPECT_FALSE(screen->chatInputView()->userInteractionEnabled());
    // The two bars are switched separately: turning chat off must leave the question bar usable.
    EXPECT_TRUE(screen->qaInputView()->userInteractionEnabled());
    HVPPlayerManagerDelegate* d = screen->managerDelegate();
    d->didSetQaEnable(manager(), false);
    EXPECT_FALSE(screen->qaInputView()->userInteractionEnabled());
    d->isSelfMute(manager(), true);
    EXPECT_FALSE(screen->chatInputView()->userInteractionEnabled());
    EXPECT_FALSE(screen->qaInputView()->userInteractionEnabled());
    // Unmuting enables both bars although chat and questions had each been switched off before the
    // mute. The screen does not go back to the earlier state.
    d->isSelfMute(manager(), false);
    EXPECT_TRUE(screen->chatInputView()->userInteractionEnabled());
    EXPECT_TRUE(screen->qaInputView()->userInteractionEnabled());
}

TEST_F(LiveScreen, DisappearingClearsTheDelegateLeavesAndInvalidates)
{
    TLHVPLiveController* screen = openJoined();
    // Checked before the pop, so that the null delegate afterwards is a change and not the
    // starting state.
    EXPECT_EQ(manager().delegate(), screen->managerDelegate());
    navigation->popViewControllerAnimated(false);
    tltest::drainEvents();
    EXPECT_EQ(manager().delegate(), nullptr);
    EXPECT_EQ(core.CallsTo("live", "Leave").size(), 1u);
    EXPECT_EQ(manager().rtmpPlayer(), nullptr);
    EXPECT_EQ(manager().timer(), nullptr);
}

TEST_F(LiveScreen, LeavingDuringThePreflightCreatesNoPlayer)
{
    // Set up before the screen opens, so the login's log line cannot be missed.
    tltest::LogCapture logs;
    open(ticketExtra(QString::fromStdString(site_->Domain())));
    // Popped with the login still under way. The reply is left to arrive, as the test is about
    // what happens to a late one.
    navigation->popViewControllerAnimated(false);
    tltest::drainEvents();
    // The login reply arrives and its outcome (posted to the main queue) runs.
    ASSERT_TRUE(tltest::waitUntil([&] { return !logs.captured().filter("loginCompleted").isEmpty(); }, 20000));
    // The log line only tells that the reply was seen. Its outcome is queued, so one more drain is
    // needed before the absence of a player proves anything.
    tltest::drainEvents();
    EXPECT_TRUE(core.CallsTo("core", "CreateLivePlayer").empty());
    EXPECT_EQ(manager().timer(), nullptr);
    EXPECT_EQ(hudText(), QString());  // no result reaches the screen that went
}

}  // namespace
