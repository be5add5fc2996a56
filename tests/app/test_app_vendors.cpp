// What every start sets up besides the first screen: the status bar, the
// URL cache, the look of the standard controls, the icon font, install
// statistics, the usage statistics, the social platforms, the study
// reminder and the HTML bundle extracted off the main thread.
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Main/TLTabbarIconFont.h"
#include "Helpers/TLHtmlBundle.h"
#include "app/AppBundleExtraction.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/PageControl.h"
#include "os/ui/Switch.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TableView.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "tests/app/app_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <future>

namespace {

class VendorsTest : public apptest::AppTest {
protected:
    static QString bundleFolder() { return TLHtmlBundle::folderPath(); }
    static bool bundleExtracted() { return QFile::exists(bundleFolder() + QStringLiteral("/index.html")); }
    // The entries beside the bundle folder (no staging left behind).
    static QStringList wwwEntries() {
        return QDir(bundleFolder() + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(VendorsTest, EveryStartSetsUpTheServicesAndLooksOfTheApp) {
    storeSchool(false);
    launch();

    EXPECT_EQ(app_->statusBarStyle(), os::StatusBarStyle::LightContent);
    const auto cache = os::net::URLCache::shared();
    EXPECT_EQ(cache->memoryCapacity(), 4194304);
    EXPECT_EQ(cache->diskCapacity(), 20971520);
    EXPECT_TRUE(cache->diskPath().startsWith(os::paths::cachesDir()));
    EXPECT_EQ(TLTabbarIconFont::fontName(), QStringLiteral("iconfont"));
    EXPECT_TRUE(TLSocialSDK::sharePlatformsRegistered());

    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isKeyWindow());
    EXPECT_EQ(window()->frame(), os::Screen::main().bounds());
    EXPECT_EQ(window()->backgroundColor(), os::white());

    EXPECT_TRUE(statistics_.isConfigured());
    EXPECT_EQ(statistics_.appKey(), QString());
    EXPECT_EQ(statistics_.channel(), QStringLiteral("App Store"));
    EXPECT_FALSE(statistics_.crashReportEnabled());
    EXPECT_EQ(statistics_.appVersion(), QCoreApplication::applicationVersion());
    EXPECT_EQ(statistics_.startCount(), 1);

    // Not registered yet: the install is counted.
    ASSERT_TRUE(waitForRequest("POST", "/mobstat/installed"));
    EXPECT_EQ(app_->applicationIconBadgeNumber(), 0);
    // The built-in bundle comes out in the background.
    EXPECT_TRUE(tltest::waitUntil(&VendorsTest::bundleExtracted, 10000));
}

TEST_F(VendorsTest, ARegisteredInstallIsNotCountedAgain) {
    storeSchool(false);
    TLConfig::sharedConfig()->isRegisterSucceed();
    TLConfig::sharedConfig()->setIsRegisterSucceed(true);
    TLConfig::resetSharedConfig();
    launch();
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_->launchView() == nullptr; }, 10000));
    apptest::settle();
    EXPECT_TRUE(server_.requestsTo("POST", "/mobstat/installed").empty());
}

TEST_F(VendorsTest, TwoLaunchesLeaveOneStudyReminderThreeDaysAhead) {
    storeSchool(false);
    launch();
    // A reminder of an earlier run is still pending when the app starts again.
    delegate_->didFinishLaunching(*app_, {});
    const QDateTime now = QDateTime::currentDateTime();

    const QList<os::LocalNotification> pending = app_->scheduledLocalNotifications();
    ASSERT_EQ(pending.size(), 1);
    const os::LocalNotification& reminder = pending.front();
    EXPECT_EQ(reminder.alertBody, QString::fromUtf8("您已经很久没有学习了，请继续学习吧"));
    EXPECT_TRUE(reminder.hasAction);
    EXPECT_EQ(reminder.timeZone, QTimeZone::systemTimeZone());
    EXPECT_NEAR(now.secsTo(reminder.fireDate), 259200, 60);
}

TEST_F(VendorsTest, TheStandardControlsTakeTheAppsLookWhenMade) {
    os::NavigationBar plainBar;
    EXPECT_TRUE(plainBar.translucent());
    storeSchool(false);
    launch();

    os::NavigationBar bar;
    EXPECT_FALSE(bar.translucent());
    EXPECT_FALSE(bar.shadowImage().isNull());
    EXPECT_TRUE(bar.backgroundImage().isNull());
    EXPECT_EQ(bar.tintColor(), os::rgb(113, 119, 125));
    EXPECT_EQ(bar.barTintColor(), os::rgb(249, 249, 249));
    EXPECT_EQ(bar.titleColor(), os::rgb(43, 51, 59));
    EXPECT_TRUE(plainBar.translucent());  // made before: unchanged

    os::TabBar tabBar;
    EXPECT_EQ(tabBar.tintColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(tabBar.barTintColor(), os::rgb(249, 249, 249));
    os::TabBarItem item(QStringLiteral("探索"));
    EXPECT_EQ(item.titlePositionAdjustment(), (os::Point{0, -4}));
    EXPECT_EQ(item.titleColor(), os::rgb(146, 146, 146));
    EXPECT_EQ(item.selectedTitleColor(), os::rgb(255, 114, 0));
    ASSERT_TRUE(item.hasTitleFont());
    EXPECT_EQ(item.titleFont(), os::systemFont(10));

    EXPECT_EQ(os::TextField().tintColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(os::TextView().tintColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(os::Appearance::shared().toolbar.tintColor, os::rgb(255, 114, 0));
    EXPECT_EQ(os::Appearance::shared().searchBar.tintColor, os::rgb(255, 114, 0));
    os::PageControl pages;
    EXPECT_EQ(pages.pageIndicatorTintColor(), os::rgb(216, 216, 216));
    EXPECT_EQ(pages.currentPageIndicatorTintColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(os::Switch().onTintColor(), os::rgb(255, 114, 0));
    os::TableView table;
    EXPECT_EQ(table.sectionIndexColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(table.sectionIndexBackgroundColor(), os::clearColor());
    EXPECT_EQ(table.sectionIndexTrackingBackgroundColor(), os::clearColor());
}

TEST_F(VendorsTest, TheBundleIsExtractedOffTheMainThreadIntoAnEmptyFolderOnly) {
    // An empty folder is filled; the answer comes on the main thread. The
    // bundle's queue is held until the caller has looked, so that a quick
    // extraction cannot pass for one done on the caller's thread.
    std::vector<bool> answers;
    bool onMain = false;
    std::promise<void> looked;
    std::shared_future<void> lookedAt = looked.get_future().share();
    TLHtmlBundle::queue().async([lookedAt] { lookedAt.wait(); });
    TLExtractBuiltInBundleInBackground([&](bool succeeded, std::optional<os::Error> error) {
        answers.push_back(succeeded && !error);
        onMain = os::isMainThread();
    });
    const bool extractedOnCaller = bundleExtracted();
    looked.set_value();
    EXPECT_FALSE(extractedOnCaller);  // nothing inflated on the caller's thread
    ASSERT_TRUE(tltest::waitUntil([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(bundleExtracted());
    EXPECT_EQ(wwwEntries(), QStringList{QStringLiteral("main")});

    // A folder holding a bundle is left alone, with no answer.
    answers.clear();
    TLExtractBuiltInBundleInBackground([&](bool, std::optional<os::Error>) { answers.push_back(true); });
    apptest::settle();
    EXPECT_TRUE(answers.empty());

    // A bundle put in place while the extraction runs wins. The bundle's
    // queue is held until the file is there, so the extraction always
    // finishes after it.
    ASSERT_TRUE(QDir(bundleFolder()).removeRecursively());
    std::promise<void> fileWritten;
    std::shared_future<void> written = fileWritten.get_future().share();
    TLHtmlBundle::queue().async([written] { written.wait(); });
    TLExtractBuiltInBundleInBackground([&](bool succeeded, std::optional<os::Error>) { answers.push_back(succeeded); });
    const bool wrote = os::paths::writePrivateFile(bundleFolder() + QStringLiteral("/downloaded.html"), "downloaded");
    fileWritten.set_value();
    ASSERT_TRUE(wrote);
    ASSERT_TRUE(tltest::waitUntil([&] { return !answers.empty(); }, 10000));
    EXPECT_FALSE(bundleExtracted());
    EXPECT_TRUE(QFile::exists(bundleFolder() + QStringLiteral("/downloaded.html")));
    EXPECT_EQ(wwwEntries(), QStringList{QStringLiteral("main")});
}

}  // namespace
