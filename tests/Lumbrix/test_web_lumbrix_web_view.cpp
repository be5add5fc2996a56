/*
 * Drives a LumbrixWebView against the shared demo provider and checks its sizing, its loads and
 * what it reports about them. A test typically makes or opens a view through the fixture, starts
 * it on an address, then waits on the fixture's records (errors_, failed_, loaded_,
 * verifications_) before it checks anything, because results arrive through the event loop. The
 * provider outlives a single test, so a fault or a held request should be used up by the test that
 * sets it. The sizing, scroll and back-off rules are static functions, checked from tables without
 * the fixture.
 */
#include "tests/Lumbrix/lumbrix_web_test_support.h"

#include "os/module/ModuleLoader.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/StatusBar.h"
#include "os/web/WebEngineModule.h"
#include "os/web/WebPage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using lumbrixtest::LumbrixWebViewTest;

// The access tokens of the page requests the provider received, in order.
std::string pagesAsked(const std::string& path) {
    std::string tokens;
    // Two requests with the tokens a and b give "a, b"; the retry test prints this when its wait
    // runs out, to show which pages were requested.
    for (const demo::RecordedRequest& r : tltest::LumbrixProvider::shared().requestsTo("GET", path))
        tokens += (tokens.empty() ? "" : ", ") + r.queryValue("access_token");
    return tokens;
}

// The frame is the largest 4:3 rectangle that fits inside the container, centred on the axis with
// room to spare. A 300x600 container is limited by its width: the height is 300 * 3 / 4 = 225 and
// the top is (600 - 225) / 2 = 187.5.
TEST(LumbrixWebViewFit, FourThreeFramesCoverTheContainer) {
    struct Row {
        os::Size container;
        os::Rect frame;
    };
    for (const Row& row : {Row{{400, 300}, {0, 0, 400, 300}}, Row{{400, 400}, {0, 50, 400, 300}},
                           Row{{600, 300}, {100, 0, 400, 300}}, Row{{800, 300}, {200, 0, 400, 300}},
                           Row{{300, 600}, {0, 187.5, 300, 225}}})
        EXPECT_EQ(LumbrixWebView::fitFrame(row.container), row.frame) << row.container.width << "x" << row.container.height;
}

TEST_F(LumbrixWebViewTest, WithoutTheWebEngineEachStartEndsThePageSayingWhy) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The empty folder must be in place while the view is built, since that is when the engine is
    // found or not. Both starts below still end with the message although the override is cleared
    // before them.
    os::modules::setSearchFolders({empty.path()});
    LumbrixWebView& view = makeView(false);
    os::modules::setSearchFolders({});
    EXPECT_EQ(view.page(), nullptr);
    EXPECT_EQ(view.webView(), nullptr);
    QStringList ended;
    QObject::connect(&view, &LumbrixWebView::pageEnded, [&](const QString& message) { ended << message; });
    for (int start = 1; start <= 2; ++start) {
        view.start(LumbrixUrlManager::getLiveApi("no-engine"));
        // The message may only come after start() has returned, so a caller can finish its own
        // set-up before pageEnded reaches it. On the first pass the list must still be empty here,
        // on the second it holds one entry.
        EXPECT_EQ(ended.size(), start - 1) << "told inside the call";
        ASSERT_TRUE(tltest::waitUntil([&] { return ended.size() == start && errors_.size() == start; }));
        EXPECT_TRUE(ended.last().contains(os::web::kWebEngineModuleName)) << ended.last().toStdString();
        EXPECT_EQ(errors_.size(), start);
        EXPECT_EQ(errors_.last(), ended.last());
    }
    // Pending events run first, so that a request sent late would also be seen by the check for no
    // page request.
    tltest::drainEvents();
    EXPECT_TRUE(provider().requestsTo("GET", "/room.php").empty());
}

TEST_F(LumbrixWebViewTest, SitsBehindTheContainersViewsAndRefitsWithIt) {
    auto* front = new os::View({0, 0, 10, 10});
    // This view is added before the web view, yet the web view must end up first in the list,
    // which is the back of the container.
    container_->addSubview(front);
    LumbrixWebView& view = makeView(false);
    EXPECT_EQ(view.frame(), (os::Rect{0, 0, 400, 300}));
    ASSERT_EQ(container_->subviews().size(), 2);
    EXPECT_EQ(container_->subviews().first(), &view);
    container_->setFrame({0, 0, 800, 300});
    EXPECT_EQ(view.frame(), (os::Rect{200, 0, 400, 300}));
    // Another container takes the observation with it.
    os::View other({0, 0, 400, 400});
    view.setMyPPTContainer(&other);
    view.setPlayer(nullptr);
    EXPECT_EQ(view.superview(), &other);
    EXPECT_EQ(view.frame(), (os::Rect{0, 50, 400, 300}));
    // Resizing the old container must no longer move the view. At 600x300 it would have given
    // {100, 0, 400, 300}, so the unchanged frame shows that the old observation has ended.
    container_->setFrame({0, 0, 600, 300});
    EXPECT_EQ(view.frame(), (os::Rect{0, 50, 400, 300}));
    other.setFrame({0, 0, 600, 300});
    EXPECT_EQ(view.frame(), (os::Rect{100, 0, 400, 300}));
    // The second container is a local, so the view is detached and deleted while that container
    // still exists. view_ is cleared because it would otherwise point at the deleted view.
    view.removeFromSuperview();
    delete &view;
    view_ = nullptr;
}

TEST_F(LumbrixWebViewTest, VerificationNoticeOnlyForAWrongAnswerInPlayback) {
    struct Row {
        bool playback, wrong, notice;
    };
    int n = 0;
    for (const Row& row : {Row{false, false, false}, Row{false, true, false}, Row{true, false, false}, Row{true, true, true}}) {
        SCOPED_TRACE(n);
        // Each row has its own token, because the provider keeps the wrong-answer setting by token
        // and one row must not change the next.
        const std::string token = "verify-" + std::to_string(n++);
        provider().setVerificationWrong(token, row.wrong);
        errors_.clear();
        verifications_ = 0;
        ASSERT_TRUE(open(token, row.playback));
        // The failed verification is reported for live pages too; only the error notice is limited
        // to playback.
        EXPECT_EQ(lastVerification_, !row.wrong);
        EXPECT_EQ(errors_, row.notice ? QStringList{"js加载错误"} : QStringList{});
        EXPECT_EQ(provider().requestsTo("GET", row.playback ? "/playback.php" : "/room.php").back().header("User-Agent"),
                  LumbrixTools::getUserAgent().toStdString());
        delete view_;
        view_ = nullptr;
    }
}

TEST_F(LumbrixWebViewTest, AFailedLoadIsRetriedOnTheOtherHostAfterItsBackOff) {
    // The back-off waits on this clock, so the retry runs when the test moves the time forward and
    // not after a real pause.
    tltest::ManualClockScope clock;
    // The first page answer leads away from the page hosts: refused, so it fails.
    provider().faults().replyNext("/room.php", demo::LumbrixProvider::redirect("https://127.0.0.3:9/room.php"));
    LumbrixWebView& view = makeView(false);
    view.on("room:init", [](const QJsonValue&) {});
    view.start(LumbrixUrlManager::getLiveApi("retry-live"));
    ASSERT_TRUE(tltest::waitUntil([&] { return failed_ == 1; }, 20000))
        << "loads " << loaded_ << "/" << failed_ << ", pages asked for: " << pagesAsked("/room.php");
    ASSERT_EQ(errors_.size(), 1);
    const auto first = provider().requestsTo("GET", "/room.php");
    ASSERT_EQ(first.size(), 1u);
    // Nothing before the second has passed.
    clock.advanceSeconds(0.99);
    tltest::drainEvents();
    EXPECT_TRUE(os::clock::nextFirstFiring().has_value());  // the retry still waits
    EXPECT_EQ(provider().requestsTo("GET", "/room.php").size(), 1u);
    // This completes the one second that follows a first failure: 0.99 + 0.01. The retry then
    // succeeds on the other host and adds no second error.
    clock.advanceSeconds(0.01);
    ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ == 1; }, 20000));
    EXPECT_TRUE(lastVerification_);
    EXPECT_EQ(view.page()->url().host(), "127.0.0.2");
    EXPECT_EQ(errors_.size(), 1);
}

TEST_F(LumbrixWebViewTest, ASpinnerTurnsAtTheCentreAboveThePageWhileALoadRuns) {
    tltest::ManualClockScope clock;
    // Holding the answer keeps the load running for as long as the spinner is being checked.
    provider().faults().holdNext("/room.php");
    LumbrixWebView& view = makeView(false);
    view.addSubview(new os::View({0, 0, 20, 20}));
    view.start(LumbrixUrlManager::getLiveApi("spin"));
    ASSERT_TRUE(tltest::waitUntil([&] { return provider().heldCount() == 1; }, 20000));
    os::ActivityIndicator* spinner = view.loadIndicator();
    ASSERT_TRUE(tltest::waitUntil([&] { return spinner->isAnimating(); }, 20000));
    EXPECT_EQ(spinner->superview(), &view);
    // The last subview is drawn on top, so the spinner must also be above the view added before
    // the load began.
    EXPECT_EQ(view.subviews().last(), spinner);
    EXPECT_FALSE(spinner->isHidden());
    // Centred in the 400x300 view: (400 - 32) / 2 = 184 and (300 - 32) / 2 = 134.
    EXPECT_EQ(spinner->frame(), (os::Rect{184, 134, 32, 32}));
    EXPECT_EQ(spinner->style(), os::ActivityIndicatorStyle::WhiteLarge);
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ == 1; }, 20000));
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());

    // A failed load stops it too (its retry waits on the clock).
    provider().faults().replyNext("/room.php", demo::LumbrixProvider::redirect("https://127.0.0.3:9/room.php"));
    view.start(LumbrixUrlManager::getLiveApi("spin-fails"));
    ASSERT_TRUE(tltest::waitUntil([&] { return spinner->isAnimating(); }, 20000));
    ASSERT_TRUE(tltest::waitUntil([&] { return failed_ == 1; }, 20000));
    EXPECT_FALSE(spinner->isAnimating());
    // The view keeps one indicator across loads, so the pointer taken during the first load stays
    // usable here.
    EXPECT_EQ(view.loadIndicator(), spinner);
    // And so does a load the view stopped itself. Its request is stopped
    // while the provider holds it: one stopped on its way would still reach
    // the shared provider, in a later test, and take that test's fault.
    provider().faults().holdNext("/room.php");
    view.start(LumbrixUrlManager::getLiveApi("spin-stopped"));
    ASSERT_TRUE(tltest::waitUntil([&] { return spinner->isAnimating() && provider().heldCount() == 1; }, 20000));
    view.stopLoading();
    EXPECT_FALSE(spinner->isAnimating());
    provider().releaseHeld();
}

TEST_F(LumbrixWebViewTest, ThePagesMessagesLeaveTheSpinnerStill) {
    ASSERT_TRUE(open("spin-messages", false));
    os::ActivityIndicator* spinner = view_->loadIndicator();
    ASSERT_FALSE(spinner->isAnimating());
    // Each message is a navigation the view refuses: no load of the page.
    ASSERT_TRUE(pageSends("spin-messages", "live:start", "{\"title\":\"on\"}"));
    ASSERT_TRUE(pageSends("spin-messages", "member:total", "{\"total\":3}"));
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
}

// Covers both ways of giving up a load: an explicit stopLoading() and a start() that replaces a
// load still under way. Neither may count as a failure or leave an error, and only the last
// address finishes.
TEST_F(LumbrixWebViewTest, ALoadTheViewCancelledItselfIsSilent) {
    LumbrixWebView& view = makeView(false);
    view.start(LumbrixUrlManager::getLiveApi("cancel-a"));
    view.stopLoading();
    view.start(LumbrixUrlManager::getLiveApi("cancel-b"));
    view.start(LumbrixUrlManager::getLiveApi("cancel-c"));
    ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ == 1; }, 20000));
    tltest::drainEvents();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(", ").toStdString();
    EXPECT_EQ(failed_, 0);
    EXPECT_EQ(loaded_, 1);
    EXPECT_TRUE(view.page()->url().toString().contains("cancel-c"));
}

}  // namespace

namespace {

// The furthest offset is content minus view height, here 1000 - 300 = 700. An offset beyond it
// yields that limit, and one at or below it yields no value, meaning no correction. Upside-down
// portrait counts as out of portrait, so mode 2 is limited there. For the short page the limit is
// 200 - 300 = -100, which an offset of 10 exceeds.
TEST(LumbrixWebViewScroll, PastItsEndThePageGoesBackToItsLastScreenInModeOneOrOutOfPortrait) {
    using O = os::DeviceOrientation;
    struct Row {
        int mode;
        O orientation;
        double offset, content, view;
        std::optional<double> back;
    };
    const Row rows[] = {
        {1, O::Portrait, 750, 1000, 300, 700},        // past the end: back to the last screen
        {1, O::LandscapeLeft, 701, 1000, 300, 700},
        {1, O::Portrait, 700, 1000, 300, std::nullopt},  // at the end, within: unchanged
        {1, O::Portrait, 120, 1000, 300, std::nullopt},
        {2, O::Portrait, 750, 1000, 300, std::nullopt},  // mode 2 scrolls freely in portrait
        {2, O::LandscapeRight, 750, 1000, 300, 700},
        {2, O::PortraitUpsideDown, 750, 1000, 300, 700},
        {1, O::Portrait, 10, 200, 300, -100},           // a page shorter than the view
    };
    for (const Row& row : rows) {
        // The orientation is not an argument: the function reads it from the shared status bar, so
        // it must be set before each call.
        os::StatusBar::shared().setOrientation(row.orientation);
        EXPECT_EQ(LumbrixWebView::limitedScrollOffset(row.mode, row.offset, row.content, row.view), row.back)
            << "mode " << row.mode << ", orientation " << int(row.orientation) << ", offset " << row.offset;
    }
    // The status bar is shared by the whole program, so the last row's orientation must not stay
    // behind for later tests.
    os::StatusBar::shared().reset();
}

// The pause is 2^(failures - 1) seconds, capped at 30: the fifth failure gives 16, and the sixth
// would give 32 but is held to 30. The row with 1000 failures checks that a very large count stays
// at the cap.
TEST(LumbrixWebViewRetry, PausesDoubleFromOneToThirtySeconds) {
    const std::pair<int, double> rows[] = {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 30}, {7, 30}, {1000, 30}};
    for (const auto& [failures, seconds] : rows)
        EXPECT_EQ(LumbrixWebView::retryDelaySeconds(failures), seconds) << failures;
}

}  // namespace
