// The intro host: the first launch enters the school this build carries
// under the launch view; splash pages from image addresses; the finish
// callback; the history the entry leaves.
#include "Controllers/Explore/TLExploreViewController.h"
#include "Controllers/Explore/V9TLExploreViewController.h"
#include "Controllers/Intro/TLIntroImgViewController.h"
#include "Controllers/Intro/TLLaunchScreen.h"
#include "Helpers/TLSchoolHistory.h"
#include "Models/TLSiteData.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PageControl.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TabBarController.h"
#include "tests/Controllers/Intro/intro_test_fixture.h"

#include <QDateTime>
#include <QPointer>

namespace {

using introtest::IntroTest;

// Null for a null root or for one of another class, so it serves both as a poll condition and,
// after the wait, as the typed pointer.
os::TabBarController* tabsOf(os::ViewController* root) { return qobject_cast<os::TabBarController*>(root); }

// The selected tab's screen (the top of its navigation stack).
os::ViewController* selectedScreen(os::TabBarController* tabs) {
    os::ViewController* selected = tabs->selectedViewController();
    // A tab may hold a plain screen instead of a navigation stack, which is then returned as it
    // is. An empty stack gives null, so callers check the result before using it.
    if (auto* navigation = qobject_cast<os::NavigationController*>(selected))
        return navigation->viewControllers().isEmpty() ? nullptr : navigation->viewControllers().front();
    return selected;
}

// The login name "someone" differs from the one written on entry, so the tests can tell a
// rewritten entry from a stored one.
QVariantMap historyEntry(const QString& name, const QString& url) {
    return {{"name", name}, {"url", url}, {"loginTime", QDateTime::currentDateTime()}, {"loginName", "someone"}};
}

class IntroImgTest : public IntroTest {
protected:
    // The app's own intro as the window's root, as on a first launch.
    TLIntroImgViewController* showFirstLaunchIntro() {
        // The empty callback selects the constructor without image addresses: such an intro has no
        // pages and, once it is on the window, enters the builtin school by itself.
        auto* intro = new TLIntroImgViewController(TLIntroImgViewController::FinishCallback{});
        window()->setRootViewController(intro);
        return intro;
    }
    // Showing the intro only starts the check of the school; the tabs become the window's root
    // after its answers have come, so the tests poll here before they look at the tabs.
    bool waitForTabs() {
        return tltest::waitUntil([&] { return tabsOf(rootScreen()) != nullptr; }, 10000);
    }
};

}  // namespace

TEST_F(IntroImgTest, FirstLaunchEntersTheBuiltinSchoolUnderTheLaunchView) {
    EXPECT_TRUE(TLConfig::sharedConfig()->isFirstTimeOpen());
    // Must come before the intro is shown, since showing it sends the request. The held answer
    // keeps the intro in its checking state for as long as the assertions below need.
    holdSystemInfo();
    QPointer<TLIntroImgViewController> intro = showFirstLaunchIntro();
    ASSERT_TRUE(waitForHeld());

    // While the school is checked: the intro with the launch view over it.
    EXPECT_EQ(rootScreen(), intro.data());
    // Guarded pointers to the intro and its pages let the end of the test see that both were
    // destroyed, without touching freed memory.
    QPointer<os::IntroductionView> pages = intro->introView();
    ASSERT_NE(pages, nullptr);
    // No addresses were given, so there is nothing to page through and nothing to skip.
    EXPECT_TRUE(pages->pages().isEmpty());
    EXPECT_TRUE(pages->rightSkipButton()->hidden());
    EXPECT_FALSE(pages->pageControl()->hidden());
    ASSERT_NE(intro->launchView(), nullptr);
    EXPECT_EQ(intro->launchView()->tag(), TLLaunchScreenViewTag);
    EXPECT_EQ(intro->launchView()->frame(), intro->view()->bounds());
    // Subviews are listed from back to front, so the launch view at index 1 covers the pages. With
    // splash pages the order is the reverse.
    const QList<os::View*> layers = intro->view()->subviews();
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0], pages.data());
    EXPECT_EQ(layers[1], intro->launchView());
    EXPECT_EQ(intro->view()->backgroundColor(), os::white());
    EXPECT_TRUE(os::StatusBar::shared().hidden());

    server_.releaseHeld();
    ASSERT_TRUE(waitForTabs());
    os::TabBarController* tabs = tabsOf(rootScreen());
    EXPECT_EQ(tabs->selectedIndex(), 0);
    os::ViewController* explore = selectedScreen(tabs);
    ASSERT_NE(explore, nullptr);
    // Either explore screen will do here. inherits() compares class names along the meta-object
    // chain, so a subclass would pass too.
    EXPECT_TRUE(explore->inherits("TLExploreViewController") || explore->inherits("V9TLExploreViewController"))
        << explore->metaObject()->className();

    TLConfig* config = TLConfig::sharedConfig();
    EXPECT_EQ(config->apiBaseURLString(), schoolAPIBase());
    ASSERT_NE(config->siteData(), nullptr);
    EXPECT_EQ(config->siteData()->name, QStringLiteral("Tolvane Demo School"));
    const QVariantList history = TLSchoolHistory::entries();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.front().toMap().value("url").toString(), schoolAPIBase());
    EXPECT_EQ(history.front().toMap().value("name").toString(), QStringLiteral("Tolvane Demo School"));
    // Entering the school logs nobody in, so the entry carries the text for "not logged in" as its
    // login name.
    EXPECT_EQ(history.front().toMap().value("loginName").toString(), QString::fromUtf8("未登录"));
    EXPECT_FALSE(config->isFirstTimeOpen());
    // The next launch reads it back.
    TLConfig::resetSharedConfig();
    EXPECT_FALSE(TLConfig::sharedConfig()->isFirstTimeOpen());

    // The school is registered and reported; the intro has gone.
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/School/registDevice"));
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mobstat/logined"));
    // The old root may be deleted through the event queue, so pending events have to run before
    // the guarded pointers are checked.
    toolstest::drainEvents();
    EXPECT_TRUE(pages.isNull());
    EXPECT_TRUE(intro.isNull());
    toolstest::settle();
}

// The list is matched by address, not by name. With A, B, the school and C stored, the school
// moves to the front and the others keep their order. With A, B, C and D stored, the school would
// make five, so D, the last, drops out. With only the school stored there is still one entry, not
// two.
TEST_F(IntroImgTest, EnteringKeepsFourHistoryEntriesWithTheSchoolFirst) {
    const QString school = schoolAPIBase();
    struct Row {
        const char* name;
        QVariantList stored;
        QStringList expectedUrls;
    } rows[] = {
        {"already in the list with three others",
         {historyEntry("A", "http://127.0.0.1:1/a"), historyEntry("B", "http://127.0.0.1:1/b"),
          historyEntry("Old name", school), historyEntry("C", "http://127.0.0.1:1/c")},
         {school, "http://127.0.0.1:1/a", "http://127.0.0.1:1/b", "http://127.0.0.1:1/c"}},
        {"four others",
         {historyEntry("A", "http://127.0.0.1:1/a"), historyEntry("B", "http://127.0.0.1:1/b"),
          historyEntry("C", "http://127.0.0.1:1/c"), historyEntry("D", "http://127.0.0.1:1/d")},
         {school, "http://127.0.0.1:1/a", "http://127.0.0.1:1/b", "http://127.0.0.1:1/c"}},
        {"only itself", {historyEntry("Old name", school)}, {school}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stored before the intro is shown, because the entry builds its new list from what it
        // finds under this key.
        TLTools::archiveDataToDefaults(row.stored, TLTools::kSitesListKey);
        // From the second row on, the tabs of the row before are still the root. Without this
        // plain screen in their place, a stale tab bar could satisfy waitForTabs() before the new
        // entry has run.
        window()->setRootViewController(new os::ViewController);
        showFirstLaunchIntro();
        ASSERT_TRUE(waitForTabs());
        QStringList urls;
        for (const QVariant& entry : TLSchoolHistory::entries())
            urls << entry.toMap().value("url").toString();
        EXPECT_EQ(urls, row.expectedUrls);
        const QVariantMap first = TLSchoolHistory::entries().front().toMap();
        // The third stored entry of the first row is called "Old name" and belongs to "someone".
        // Finding the school's own name and the logged-out text shows that the entry was written
        // anew, not just moved.
        EXPECT_EQ(first.value("name").toString(), QStringLiteral("Tolvane Demo School"));
        EXPECT_EQ(first.value("loginName").toString(), QString::fromUtf8("未登录"));
        toolstest::settle();
    }
}

// The two rows fail at different steps. A dropped connection on the system information gives the
// app's general text; in the second row the system information answers, but the request for the
// school's site returns an error whose message is shown word for word.
TEST_F(IntroImgTest, AFailedCheckShowsWhyAndKeepsTheIntro) {
    struct Row {
        const char* name;
        std::function<void(demo::SchoolServer&)> arrange;
        QString message;
    } rows[] = {
        {"unreachable school", [](demo::SchoolServer& s) { s.setDropConnection("GET", "/systeminfo"); },
         QString::fromUtf8("未搜索到网校信息")},
        {"school's own message",
         [](demo::SchoolServer& s) {
             // The status is 200, so the failure can only be read from the "error" object in the
             // body.
             s.setReply("POST", "/mapi_v2/School/getSchoolSite", 200,
                        R"({"error": {"name": "client_closed", "message": "网校已关闭"}})");
         },
         QString::fromUtf8("网校已关闭")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with no replies, requests or HUD left from the row before. The failure
        // is arranged before the intro is shown, since showing it starts the check.
        server_.clearReplies();
        server_.clearRequests();
        TLHUDView::resetSharedInstance();
        row.arrange(server_);
        QPointer<TLIntroImgViewController> intro = showFirstLaunchIntro();
        ASSERT_TRUE(tltest::waitUntil([&] { return shownHUD() && shownHUD()->labelText() == row.message; }, 10000));
        // Counted once the message is up and compared again after settling: an equal count means
        // no retry, however many requests the check itself took.
        const size_t checks = requestsTo("GET", "/systeminfo").size();
        toolstest::settle();
        toolstest::drainEvents();
        // Nothing changed and nothing tries again.
        ASSERT_FALSE(intro.isNull());
        EXPECT_EQ(rootScreen(), intro.data());
        ASSERT_NE(intro->introView(), nullptr);
        EXPECT_EQ(intro->introView()->superview(), intro->view());
        ASSERT_NE(intro->launchView(), nullptr);
        EXPECT_EQ(intro->launchView()->superview(), intro->view());
        // A failed check leaves both the first-launch flag and the history untouched, so the rows
        // can run one after the other on the same configuration.
        EXPECT_TRUE(TLConfig::sharedConfig()->isFirstTimeOpen());
        EXPECT_TRUE(TLSchoolHistory::entries().isEmpty());
        EXPECT_EQ(requestsTo("GET", "/systeminfo").size(), checks);
    }
}

TEST_F(IntroImgTest, SplashPagesLoadTheirImagesAndFinishThroughTheCallback) {
    const QStringList addresses{serveImage("/splash/a.png", Qt::red), serveImage("/splash/b.png", Qt::blue)};
    // Holds the arguments of the latest callback and the number of calls. The type is optional so
    // that "not called yet" differs from every finish type.
    struct Finish {
        TLIntroImgViewController* controller = nullptr;
        os::IntroductionView* view = nullptr;
        std::optional<os::IntroductionFinishType> type;
        int calls = 0;
    } finish;
    auto* intro = new TLIntroImgViewController(
        addresses, [&finish](TLIntroImgViewController* c, os::IntroductionView* v, os::IntroductionFinishType t) {
            // The new value is built from the old count before it is assigned, so a second call
            // would show as 2 and not as 1 again.
            finish = {c, v, t, finish.calls + 1};
        });
    ASSERT_TRUE(intro->imageURLs().has_value());
    EXPECT_EQ(*intro->imageURLs(), addresses);
    os::IntroductionView* pages = intro->introView();
    ASSERT_EQ(pages->pages().size(), 2);
    // Reliable although the server answers at once: the images arrive through the event loop,
    // which has not run since the intro was created.
    EXPECT_EQ(pages->rightSkipButton()->alpha(), 0) << "until a page has loaded";
    EXPECT_EQ(pages->rightSkipButton()->titleColorForState(os::ControlStateNormal), os::white());
    // The pages lie over the launch view, where a person reaches them.
    ASSERT_NE(intro->launchView(), nullptr);
    EXPECT_EQ(intro->view()->subviews().last(), pages);
    EXPECT_LT(intro->view()->subviews().indexOf(intro->launchView()), intro->view()->subviews().indexOf(pages));

    // Presented over the root instead of replacing it, so that skip() further down has something
    // to dismiss.
    rootScreen()->presentViewController(intro, false);
    EXPECT_TRUE(os::StatusBar::shared().hidden());
    // Waits for both pages, not just the first. A page whose content is no image view keeps the
    // wait going until it times out.
    ASSERT_TRUE(tltest::waitUntil([&] {
        for (os::IntroductionPage* page : pages->pages()) {
            auto* image = qobject_cast<os::ImageView*>(page->contentView());
            if (!image || image->image().isNull())
                return false;
        }
        return true;
    }, 10000));
    for (int i = 0; i < 2; ++i) {
        auto* image = qobject_cast<os::ImageView*>(pages->pages()[i]->contentView());
        EXPECT_EQ(image->imageURL(), QUrl(addresses[i]));
        EXPECT_EQ(image->frame(), intro->view()->bounds());
        EXPECT_TRUE(image->clipsToBounds());
    }
    // The first image is red and the second blue, so this pixel also shows that the pictures were
    // not swapped between the pages.
    EXPECT_EQ(qobject_cast<os::ImageView*>(pages->pages()[0]->contentView())->image().pixels().pixelColor(0, 0),
              QColor(Qt::red));
    EXPECT_EQ(pages->rightSkipButton()->alpha(), 1);
    EXPECT_TRUE(requestsTo("GET", "/systeminfo").empty()) << "splash pages enter no school by themselves";

    // The component's finish runs the callback once with the controller,
    // the view and the type, then forgets it.
    pages->finishIntroductionWithType(os::IntroductionFinishType::SkipButton);
    EXPECT_EQ(finish.calls, 1);
    EXPECT_EQ(finish.controller, intro);
    EXPECT_EQ(finish.view, pages);
    EXPECT_EQ(finish.type, os::IntroductionFinishType::SkipButton);
    EXPECT_FALSE(intro->hasFinishCallback());
    // Calls the handler directly a second time, with another type. The callback was dropped after
    // its first run, so the count stays at 1.
    intro->introductionDidFinish(*pages, os::IntroductionFinishType::SwipeOut);
    EXPECT_EQ(finish.calls, 1);

    // skip dismisses it; the status bar comes back.
    QPointer<TLIntroImgViewController> guard(intro);
    // Dismissing leads to the controller's deletion, so from here on only the guard is consulted,
    // not the raw pointer.
    intro->skip();
    EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);
    EXPECT_FALSE(os::StatusBar::shared().hidden());
    toolstest::drainEvents();
    EXPECT_TRUE(guard.isNull());
}

// Here the intro is the window's root, and both actions lead to the same entry as a first launch.
// The introduction itself is not finished, so the callback stays silent.
TEST_F(IntroImgTest, SkippingOrSwipingPastTheLastSplashPageEntersTheBuiltinSchool) {
    // The older screens, whose tabs show the school's splash pages.
    server_.setServerVersion("8.0.13");
    for (const bool bySkipButton : {false, true}) {
        SCOPED_TRACE(bySkipButton ? "skip button" : "swipe past the last page");
        // Gives each pass its own image addresses, so the second does not depend on pictures
        // fetched for the first.
        const std::string tag = bySkipButton ? "skip" : "swipe";
        const QStringList addresses{serveImage("/splash/" + tag + "1.png", Qt::green),
                                    serveImage("/splash/" + tag + "2.png", Qt::yellow)};
        int finishes = 0;
        auto* intro = new TLIntroImgViewController(
            addresses, [&finishes](TLIntroImgViewController*, os::IntroductionView*, os::IntroductionFinishType) {
                ++finishes;
            });
        window()->setRootViewController(intro);
        os::IntroductionView* pages = intro->introView();
        // The skip button shows (and takes taps) once a page has loaded.
        ASSERT_TRUE(tltest::waitUntil([&] { return pages->rightSkipButton()->alpha() == 1; }, 10000));
        server_.clearRequests();
        // Set after the pages have loaded but before the tap or swipe, so that the entry it starts
        // stops at a point where the pages can still be examined.
        holdSystemInfo();
        if (bySkipButton) {
            os::synth::tap(pages->rightSkipButton());
        } else {
            // Each pan goes 250 points to the left. The first only turns from page 0 to page 1,
            // and nothing is held yet; the second finds no further page and starts the entry,
            // while the scroll view springs back to page 1 at 1 x 375 points.
            os::synth::pan(intro->view(), {300, 300}, {50, 300}, 10, 2.0);
            EXPECT_EQ(pages->currentPageIndex(), 1);
            EXPECT_EQ(server_.heldCount(), 0);
            os::synth::pan(intro->view(), {300, 300}, {50, 300}, 10, 2.0);
            EXPECT_EQ(pages->pageScrollView()->contentOffset(), os::Point(375, 0)) << "back on the last page";
        }
        ASSERT_TRUE(waitForHeld());
        EXPECT_FALSE(pages->isFinished());
        server_.releaseHeld();
        ASSERT_TRUE(tltest::waitUntil([&] { return tabsOf(rootScreen()) != nullptr; }, 10000));
        EXPECT_EQ(finishes, 0) << "neither action finishes the introduction";
        EXPECT_FALSE(TLConfig::sharedConfig()->isFirstTimeOpen());
        // Gives a late presentation over the tabs the time to happen, so that the check below can
        // catch it.
        toolstest::settle();
        toolstest::drainEvents();
        EXPECT_EQ(tabsOf(rootScreen())->presentedViewController(), nullptr)
            << "the school's splash pages do not come back over the tabs they led to";
    }
}

TEST_F(IntroImgTest, PortraitOnly) {
    TLIntroImgViewController intro{TLIntroImgViewController::FinishCallback{}};
    EXPECT_FALSE(intro.shouldAutorotate());
    EXPECT_EQ(intro.supportedInterfaceOrientations(), os::InterfaceOrientationMaskPortrait);
    EXPECT_TRUE(intro.prefersStatusBarHidden());
    // Without addresses the optional is empty, which is different from holding an empty list.
    EXPECT_FALSE(intro.imageURLs().has_value());
    toolstest::settle();
}
