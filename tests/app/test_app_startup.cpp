// Start-up: the first screen on a stored school, with an invalid token and
// with a closed school; the stored values and the requests the demo school
// received, in order.
#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Intro/TLIntroImgViewController.h"
#include "Helpers/TLSchoolHistory.h"
#include "Helpers/TLTools.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarController.h"
#include "tests/app/app_test_support.h"

#include "os/foundation/Paths.h"

#include <QFileInfo>
#include <QPointer>

namespace {

using apptest::comesBefore;

// These names have the form of requestLog(): method, blank, path. The query is not part of the
// path, so the login check matches whatever token it carries.
const std::string kSysInfo = "GET /systeminfo";
const std::string kSite = "POST /mapi_v2/School/getSchoolSite";
const std::string kLoginWithToken = "GET /mapi_v2/User/loginWithToken";
const std::string kIMSetting = "GET /api/setting/app_im";
const std::string kMute = "POST /api/im/me/push";
const std::string kLogout = "POST /mapi_v2/User/logout";

// The tests store a school, set the demo school's replies and then launch. Replies must be set
// before the launch, because the check of the school starts with it.
class StartupTest : public apptest::AppTest {
protected:
    // Launches on the stored school and waits until its check has ended
    // (the launch view is gone).
    void launchOnStoredSchool() {
        launch();
        auto* tabs = qobject_cast<os::TabBarController*>(rootScreen());
        ASSERT_NE(tabs, nullptr);
        // Tab 1 shows under the launch view while the school is checked.
        EXPECT_EQ(tabs->selectedIndex(), 1);
        // The launch view must cover the whole window and be its last subview, which is the front
        // one, so the tabs behind it are not seen during the check.
        ASSERT_NE(delegate_->launchView(), nullptr);
        EXPECT_EQ(delegate_->launchView()->superview(), window());
        EXPECT_EQ(delegate_->launchView()->frame(), window()->bounds());
        EXPECT_EQ(window()->subviews().last(), delegate_->launchView());
        firstTabs_ = tabs;
        // The end of the school check is seen by the launch view going away. The login check may
        // still be running then, so tests that need its result wait for it separately.
        ASSERT_TRUE(tltest::waitUntil([&] { return delegate_->launchView() == nullptr; }, 10000));
    }

    // The stored login was checked and renewed, and the school's IM asked
    // about; what is still on its way lands before the test ends.
    void expectTheLoginRenewed() {
        // storeSchool() left "old-token"; the demo school answers the login check with a new
        // token, so the changed value proves that the answer was stored.
        EXPECT_TRUE(tltest::waitUntil(
            [] { return TLConfig::sharedConfig()->userToken() == QLatin1String("demo-user-3-token"); }, 10000));
        EXPECT_TRUE(waitForRequest("GET", "/api/setting/app_im"));
        apptest::settle();
    }

    // Goes by the token in the request header, which tells a question asked with the stored login
    // from one asked with the renewed login, though both go to the same path.
    bool imSettingAskedWith(const std::string& token) const {
        for (const demo::RecordedRequest& request : server_.requestsTo("GET", "/api/setting/app_im"))
            if (request.header("X-Auth-Token") == token)
                return true;
        return false;
    }

    // Does not keep the controller alive and turns null by itself when it is destroyed, so a test
    // can check that the first root is really gone.
    QPointer<os::TabBarController> firstTabs_;
};

TEST_F(StartupTest, AStoredSchoolIsCheckedUnderTheLaunchViewThenANewTabControllerKeepsTheLogin) {
    storeSchool();
    launchOnStoredSchool();

    auto* tabs = qobject_cast<os::TabBarController*>(rootScreen());
    ASSERT_NE(tabs, nullptr);
    // The root is replaced after the check, not reused, even though the school is the same.
    EXPECT_NE(tabs, firstTabs_.data());
    // Lets a deferred deletion of the old controller run before the pointer is checked.
    apptest::drainEvents();
    EXPECT_TRUE(firstTabs_.isNull());  // the first one is gone
    EXPECT_EQ(hudText(), QString());

    // The school's IM is asked about with the renewed login (the messages
    // tab asks too, with the stored one, from launch).
    ASSERT_TRUE(tltest::waitUntil([&] { return imSettingAskedWith("demo-user-3-token"); }, 10000));
    TLConfig* config = TLConfig::sharedConfig();
    ASSERT_NE(config->siteData(), nullptr);
    EXPECT_EQ(config->siteData()->url, QUrl(schoolAPIBase()));
    EXPECT_EQ(config->siteData()->systemVersion, QStringLiteral("8.3.12"));
    EXPECT_EQ(config->apiBaseURLString(), schoolAPIBase());
    // The school renewed the login.
    EXPECT_EQ(config->userToken(), QStringLiteral("demo-user-3-token"));
    ASSERT_NE(config->userData(), nullptr);
    // storeSchool() stored another nickname, so the user's data was replaced along with the token.
    EXPECT_EQ(config->userData()->nickname, QString::fromUtf8("张小北"));
    EXPECT_FALSE(config->isFirstTimeOpen());

    // Has to come before the log is taken: requestLog() returns a copy, and later requests would
    // be missing from it.
    ASSERT_TRUE(waitForRequest("POST", "/mobstat/logined"));
    const std::vector<std::string> log = requestLog();
    EXPECT_TRUE(comesBefore(log, kSysInfo, kSite));
    EXPECT_TRUE(comesBefore(log, kSite, kLoginWithToken));
    EXPECT_TRUE(comesBefore(log, kSite, "POST /mobstat/logined"));
    // The check was made with the stored token, which the renewed one then replaced.
    EXPECT_EQ(server_.requestsTo("GET", "/mapi_v2/User/loginWithToken").front().queryValue("token"), "old-token");
    EXPECT_EQ(std::count(log.begin(), log.end(), kLogout), 0);
    // The school-wide settings are fetched at the start.
    EXPECT_FALSE(server_.requestsTo("GET", "/api/setting/course").empty());
    EXPECT_FALSE(server_.requestsTo("GET", "/api/plugins/vip/vip_levels").empty());
}

TEST_F(StartupTest, ALaunchWithALoginLeavesOnlyPrivateFoldersAndFilesUnderTheDataRoot) {
    storeSchool();
    launchOnStoredSchool();
    // Waits until the work after the login has landed, so that files written late are looked at as
    // well.
    expectTheLoginRenewed();
    // The IM side came up for the user: its caches and store exist.
    const QString caches = os::paths::cachesDir();
    EXPECT_TRUE(QFileInfo(caches + QStringLiteral("/Image")).isDir());
    EXPECT_TRUE(QFileInfo(caches + QStringLiteral("/Audio")).isDir());
    // Compares the joined names rather than a count, so a failure shows which entries are not
    // private.
    EXPECT_EQ(tltest::entriesNotPrivate(dataRoot_.path()).join(QLatin1Char(' ')).toStdString(), "");
}

TEST_F(StartupTest, AnInvalidStoredTokenLogsTheUserOutSilently) {
    storeSchool();
    // The refusal comes with status 200, so the app has to find it in the error object of the
    // body.
    server_.setReply("GET", "/mapi_v2/User/loginWithToken", 200, R"({"error": {"code": 5, "message": "token expired"}})");
    launchOnStoredSchool();

    // The logout request is the last step of the silent logout looked at here; the emptied login
    // and the order of requests are checked after it.
    ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/User/logout"));
    EXPECT_NE(qobject_cast<os::TabBarController*>(rootScreen()), nullptr);
    TLConfig* config = TLConfig::sharedConfig();
    EXPECT_TRUE(config->userToken().isEmpty());
    EXPECT_EQ(config->userData(), nullptr);
    // The school stays.
    EXPECT_EQ(config->apiBaseURLString(), schoolAPIBase());
    // Only the login is dropped: the stored address and site data must survive, and the root stays
    // a tab controller.
    EXPECT_NE(config->siteData(), nullptr);

    const std::vector<std::string> log = requestLog();
    EXPECT_TRUE(comesBefore(log, kSite, kLoginWithToken));
    EXPECT_TRUE(comesBefore(log, kLoginWithToken, kMute));
    EXPECT_TRUE(comesBefore(log, kMute, kLogout));
    // The refused login asks nothing more of the school's IM (the messages
    // tab asked with the stored login at launch, before the check).
    const auto checked = std::find(log.begin(), log.end(), kLoginWithToken);
    EXPECT_EQ(std::count(checked, log.end(), kIMSetting), 0);
}

TEST_F(StartupTest, AClosedSchoolShowsItsErrorAndTheSchoolEntryKeepingTheStoredSchool) {
    storeSchool();
    server_.setReply("POST", "/mapi_v2/School/getSchoolSite", 200,
                     R"({"error": {"name": "client_closed", "message": "网校已关闭"}})");
    // The launch itself looks as usual, with tabs under the launch view; the closed school shows
    // only once its reply is in.
    launchOnStoredSchool();

    auto* navigation = qobject_cast<os::NavigationController*>(rootScreen());
    ASSERT_NE(navigation, nullptr);
    // The school entry must be the only page, so there is no page beneath it to go back to.
    ASSERT_EQ(navigation->viewControllers().size(), 1);
    EXPECT_NE(qobject_cast<TLEnterViewController*>(navigation->topViewController()), nullptr);
    // The reason shows in front of the school entry.
    os::ProgressHUD* hud = os::ProgressHUD::HUDForView(window());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), QString::fromUtf8("网校已关闭"));
    EXPECT_TRUE(hud->isShowing());
    // The message must lie in front of the new root's view. If the root were put in after it, the
    // entry page would cover it.
    EXPECT_EQ(window()->subviews().last(), hud);
    EXPECT_TRUE(navigation->view()->isDescendantOf(window()));
    // Takes the middle of the message box in window coordinates and asks which view gets a touch
    // there. It must belong to the message, which proves the order on screen and not just in the
    // list.
    const os::Point middle = hud->convertPointToView(hud->bezelView()->center(), window());
    os::View* touched = window()->hitTest(middle);
    EXPECT_TRUE(touched && touched->isDescendantOf(hud));

    TLConfig* config = TLConfig::sharedConfig();
    EXPECT_EQ(config->apiBaseURLString(), schoolAPIBase());
    ASSERT_NE(config->siteData(), nullptr);
    EXPECT_EQ(config->siteData()->name, QStringLiteral("Tolvane Demo School"));
    // Unlike a refused token, a closed school does not log the user out.
    EXPECT_EQ(config->userToken(), QStringLiteral("old-token"));

    // The next checks expect requests not to have been made, so what is under way must finish
    // first.
    apptest::settle();
    const std::vector<std::string> log = requestLog();
    EXPECT_TRUE(comesBefore(log, kSysInfo, kSite));
    EXPECT_EQ(std::count(log.begin(), log.end(), kLoginWithToken), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("POST /mobstat/logined")), 0);
}

TEST_F(StartupTest, ASchoolTooOldForTheAppSaysSoOnTheNewRootAndGoesOnWithTheStoredSchool) {
    storeSchool();
    // The school's address is put between two raw strings, as it is known only at run time. The
    // range ends at "3.4", which the app must take as too old.
    server_.setReply("POST", "/mapi_v2/School/getSchoolSite", 200,
                     R"({"site": {"name": "Tolvane Demo School", "url": ")" + toolstest::str(schoolAPIBase()) +
                         R"(", "apiVersionRange": {"min": "3.0", "max": "3.4"}}})");
    launchOnStoredSchool();

    auto* tabs = qobject_cast<os::TabBarController*>(rootScreen());
    ASSERT_NE(tabs, nullptr);
    EXPECT_NE(tabs, firstTabs_.data());
    // Looked up from the new tab controller: an alert shown on the first one would go away with
    // it.
    auto* alert = qobject_cast<os::AlertController*>(tabs->frontmostPresentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), QString::fromUtf8("网校版本过低，请联系管理员升级"));
    ASSERT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(alert->actions().at(0).title, QString::fromUtf8("知道了"));
    // The alert must still be there after pending events have run, so the change of root does not
    // close it.
    apptest::drainEvents();
    EXPECT_EQ(qobject_cast<os::AlertController*>(tabs->frontmostPresentedViewController()), alert);
    // The stored school stays, its login is still checked.
    EXPECT_EQ(TLConfig::sharedConfig()->siteData()->name, QStringLiteral("Tolvane Demo School"));
    expectTheLoginRenewed();
}

TEST_F(StartupTest, ASchoolThatNeverAnswersTimesOutAfterAMinuteAndTheStoredSchoolGoesOn) {
    storeSchool();
    // The request arrives but its reply is held back until releaseHeld(), so only the app's own
    // time limit can end the check.
    server_.setReply("GET", "/systeminfo", demo::Reply::held(demo::Reply::json(200, "{}")));
    // Not launchOnStoredSchool(), which waits for the launch view to go; here that happens only
    // after the clock has been moved by hand.
    launch();
    // The request must be at the server before the clock moves, so that the time passes while the
    // app is waiting for the answer.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    // 59.9 seconds must not end the check; the further 0.1 makes 60.0 and must.
    clock_.advanceSeconds(59.9);
    apptest::drainEvents();
    EXPECT_NE(delegate_->launchView(), nullptr) << "still checking";
    clock_.advanceSeconds(0.1);
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_->launchView() == nullptr; }, 10000));
    EXPECT_NE(qobject_cast<os::TabBarController*>(rootScreen()), nullptr);
    EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), schoolAPIBase());
    // Without an answer to the first request the second step of the check is never made.
    EXPECT_TRUE(server_.requestsTo("POST", "/mapi_v2/School/getSchoolSite").empty());
    expectTheLoginRenewed();
    // Let go only after the checks, so a late answer cannot change what they see.
    server_.releaseHeld();
}

TEST_F(StartupTest, AFailedCheckGoesOnWithTheStoredSchool) {
    storeSchool();
    // A dropped connection fails at once, so this check ends without moving the clock.
    server_.setDropConnection("GET", "/systeminfo");
    launchOnStoredSchool();

    EXPECT_NE(qobject_cast<os::TabBarController*>(rootScreen()), nullptr);
    EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), schoolAPIBase());
    // The token is still validated.
    ASSERT_TRUE(waitForRequest("GET", "/mapi_v2/User/loginWithToken"));
    EXPECT_TRUE(server_.requestsTo("POST", "/mapi_v2/School/getSchoolSite").empty());
}

// Covers launches that start on the intro host instead of the stored school; three of the tests
// share one expected course and differ in what was stored before.
class FirstScreenTest : public StartupTest {
protected:
    // Launches and checks that the intro host shows, then that it entered
    // the school built into the app: the root tab controller on tab 0, the
    // school stored and in the history, no longer a first launch.
    void expectIntroEnteringTheBuiltInSchool() {
        launch();
        EXPECT_NE(qobject_cast<TLIntroImgViewController*>(rootScreen()), nullptr);
        EXPECT_EQ(delegate_->launchView(), nullptr);  // the host lays its own
        ASSERT_TRUE(tltest::waitUntil([&] { return qobject_cast<os::TabBarController*>(rootScreen()); }, 10000));
        // Entering a school through the intro ends on tab 0, while a launch on a stored school
        // shows tab 1.
        EXPECT_EQ(qobject_cast<os::TabBarController*>(rootScreen())->selectedIndex(), 0);
        TLConfig* config = TLConfig::sharedConfig();
        EXPECT_FALSE(config->isFirstTimeOpen());
        EXPECT_EQ(config->apiBaseURLString(), schoolAPIBase());
        ASSERT_NE(config->siteData(), nullptr);
        EXPECT_EQ(config->siteData()->name, QStringLiteral("Tolvane Demo School"));
        const QVariantList history = TLSchoolHistory::entries();
        // An assertion, because front() below needs an entry.
        ASSERT_FALSE(history.isEmpty());
        EXPECT_EQ(history.front().toMap().value("url").toString(), schoolAPIBase());
        EXPECT_EQ(history.front().toMap().value("loginName").toString(), QString::fromUtf8("未登录"));
        const std::vector<std::string> log = requestLog();
        EXPECT_TRUE(comesBefore(log, kSysInfo, kSite));
        // No token is checked on this path, even when an earlier launch left one in the store.
        EXPECT_EQ(std::count(log.begin(), log.end(), kLoginWithToken), 0);
    }
};

TEST_F(FirstScreenTest, AFirstLaunchShowsTheIntroHostWhichEntersTheBuiltInSchool) {
    expectIntroEnteringTheBuiltInSchool();
    EXPECT_TRUE(TLConfig::sharedConfig()->userToken().isEmpty());
}

TEST_F(FirstScreenTest, OnAFirstLaunchTheFlagWinsOverAStoredSchoolAndItsUserIsLoggedOut) {
    storeSchool();
    // storeSchool() has switched the flag off, so it is switched on again afterwards. The reset
    // makes the launch read it from the store.
    TLConfig::sharedConfig()->setIsFirstTimeOpen(true);
    TLConfig::resetSharedConfig();
    expectIntroEnteringTheBuiltInSchool();
    // Waited for, because the tabs may show before the logout request has arrived.
    ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/User/logout"));
    EXPECT_TRUE(TLConfig::sharedConfig()->userToken().isEmpty());
}

TEST_F(FirstScreenTest, WithoutAStoredSchoolTheIntroHostShowsAgain) {
    TLConfig::sharedConfig()->isFirstTimeOpen();
    // The flag is off but no school is stored, so here the missing school alone must lead to the
    // intro host.
    TLConfig::sharedConfig()->setIsFirstTimeOpen(false);
    TLConfig::resetSharedConfig();
    expectIntroEnteringTheBuiltInSchool();
}

TEST_F(FirstScreenTest, WhenTheBuiltInSchoolCannotBeReachedTheIntroHostStays) {
    server_.setDropConnection("GET", "/systeminfo");
    launch();
    ASSERT_NE(qobject_cast<TLIntroImgViewController*>(rootScreen()), nullptr);
    // The message marks the end of the failed attempt; checking the root before it would prove
    // nothing.
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000));
    EXPECT_EQ(hudText(), QString::fromUtf8("未搜索到网校信息"));
    EXPECT_NE(qobject_cast<TLIntroImgViewController*>(rootScreen()), nullptr);
    // A failed entry must leave the flag on and no address stored, so the next launch again starts
    // as a first one.
    EXPECT_TRUE(TLConfig::sharedConfig()->isFirstTimeOpen());
    EXPECT_TRUE(TLConfig::sharedConfig()->apiBaseURLString().isEmpty());
}

}  // namespace
