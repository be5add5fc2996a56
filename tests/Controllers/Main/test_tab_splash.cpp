// The school's splash pages: shown once by the second generation when it
// first comes on screen, kept unshown by the first.
#include "Controllers/Intro/TLIntroImgViewController.h"
#include "tests/Controllers/Main/tab_test_support.h"

namespace {

// Puts root tab controllers on the window with and without splash addresses and looks at what they
// present. The second generation presents an intro page built from the addresses, and finishing
// that page dismisses it and empties the list, which is why a later appearance shows nothing. A
// push that came in before the window was ready is handled ahead of the splash pages.
const QJsonArray kSplashs{QStringLiteral("http://127.0.0.1:9/splash_1.png"),
                          QStringLiteral("http://127.0.0.1:9/splash_2.png")};

using SplashTest = tabtest::TabTest;

TEST_F(SplashTest, TheSecondGenerationShowsTheSplashPagesOnceUntilTheyFinish) {
    TLRootTabViewController* tabs = install(new V9TLTabViewController(kSplashs));
    auto* intro = qobject_cast<TLIntroImgViewController*>(tabs->presentedViewController());
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(intro->imageURLs().has_value());
    // The JSON entries must arrive as plain strings and in the same order.
    EXPECT_EQ(*intro->imageURLs(), (QStringList{kSplashs.at(0).toString(), kSplashs.at(1).toString()}));
    EXPECT_TRUE(tabs->hasSplashs());

    ASSERT_NE(intro->introView(), nullptr);
    // Ends the intro by calling its finish handler directly, as though the skip button had been
    // used.
    intro->introductionDidFinish(*intro->introView(), os::IntroductionFinishType::SkipButton);
    toolstest::drainEvents();
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_FALSE(tabs->hasSplashs());
    EXPECT_TRUE(tabs->isAppeared());

    // Coming on screen again shows nothing more.
    tabs->presentViewController(new os::ViewController, false);
    toolstest::drainEvents();
    EXPECT_FALSE(tabs->isAppeared());
    tabs->dismissViewControllerAnimated(false);
    toolstest::drainEvents();
    EXPECT_TRUE(tabs->isAppeared());
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
}

TEST_F(SplashTest, APushWaitingIsRoutedBeforeTheSplashPagesShow) {
    logIn();
    auto* tabs = new V9TLTabViewController(kSplashs);
    // Starting on tab 1 makes the routing visible: handling the push moves the selection to 0.
    tabs->setSelectedIndex(1);
    QVariantMap content{{QStringLiteral("convNo"), QStringLiteral("c-1")}};
    os::NotificationCenter::defaultCenter().post(TLRootTabViewController::kJumpToMessageNotification, {},
                                                 {{QStringLiteral("content"), content}});
    // The controller is not on the window yet, so the message is held until install lets it
    // appear.
    ASSERT_TRUE(tabs->pushNotification().has_value());
    install(tabs);
    EXPECT_FALSE(tabs->pushNotification().has_value());
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_NE(qobject_cast<TLIntroImgViewController*>(tabs->presentedViewController()), nullptr);
}

TEST_F(SplashTest, NothingIsShownWithoutAddressesOrInTheFirstGeneration) {
    // The three cases are an empty list, no list, and a first-generation controller that does have
    // addresses.
    for (TLRootTabViewController* tabs :
         {static_cast<TLRootTabViewController*>(new V9TLTabViewController(QJsonArray())),
          static_cast<TLRootTabViewController*>(new V9TLTabViewController),
          static_cast<TLRootTabViewController*>(new TLTabViewController(kSplashs))}) {
        install(tabs);
        EXPECT_EQ(tabs->presentedViewController(), nullptr);
    }
}

}  // namespace
