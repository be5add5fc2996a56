// Entering a school by address: the compatibility check against the demo
// school's replies, what is stored, the alerts and HUD texts, the root tab
// controller of the school's screen generation and the school history.
#include "Controllers/Main/TLTabViewController.h"
#include "Controllers/Main/V9TLTabViewController.h"
#include "Helpers/TLSchoolHistory.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "os/foundation/UrlOpener.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QDateTime>

namespace {

using toolstest::str;

// Differs from the demo school's address, so entered() is false until the switch has really
// happened, and a refused entry can be checked for having left it in place.
const QString kPreviousSchool = QStringLiteral("http://127.0.0.1:9/mapi_v2");

// None stands for a root that is neither of the two tab controllers, such as the screen the
// fixture starts with.
enum class Generation { None, First, Second };

// Decides by the class of the controller. qobject_cast gives null for a null pointer, so a missing
// root counts as None.
Generation generationOf(os::ViewController* root) {
    if (qobject_cast<TLTabViewController*>(root))
        return Generation::First;
    if (qobject_cast<V9TLTabViewController*>(root))
        return Generation::Second;
    return Generation::None;
}

// Builds the reply around the placeholders URL and HOST, which replySite fills in. `range` goes in
// as raw JSON: an empty string drops the key altogether, while "{}" leaves an empty object, and
// the tests treat these as two cases. `extra` is raw as well and has to bring its own leading
// comma.
std::string siteReply(const std::string& range, const std::string& extra = {}) {
    return R"({"site": {"name": "Tolvane Demo School", "url": "URL", "host": "HOST", "splashs": ["a.png"])" +
           (range.empty() ? std::string() : ", \"apiVersionRange\": " + range) + extra + "}}";
}

// Enters the demo school from a state where another one is configured. A test sets the server's
// replies first, then calls enterSchool or the TLTools function itself, and checks the config, the
// stored defaults, the history and the root screen.
class SchoolTest : public toolstest::ToolsTest {
protected:
    // The base class goes first, because the root screen remembered here has to exist already. The
    // remembered root is what enterSchool compares with to notice that the app has switched.
    void SetUp() override {
        ToolsTest::SetUp();
        // Another school is the configured one until the new one is entered.
        TLConfig::sharedConfig()->setApiBaseURLString(kPreviousSchool);
        originalRoot_ = rootScreen();
    }

public:
    // Public because the table rows reach the fixture through a SchoolTest reference, and a test
    // class derived from it may not use protected members that way.
    demo::SchoolServer& server() { return server_; }
    // The site reply of the demo school with its own addresses and `range`.
    void replySite(const std::string& range, const std::string& extra = {}) {
        std::string body = siteReply(range, extra);
        // Replaces the first match of each placeholder, 3 and 4 characters long. Both must be
        // present in the text from siteReply: if find fails, replace throws std::out_of_range.
        body.replace(body.find("URL"), 3, str(schoolAPIBase()));
        body.replace(body.find("HOST"), 4, str(server_.urlString().chopped(1)));
        server_.setReply("POST", "/mapi_v2/School/getSchoolSite", 200, body);
    }
    // Changes the server version, which decides the screen generation, and leaves the API version
    // at 3.5. The API address still points to the demo server, so the site request that follows
    // ends up there too.
    void replyServerVersion(const std::string& version) {
        server_.setReply("GET", "/systeminfo", 200,
                         R"({"version": ")" + version + R"(", "name": "Demo", "mobileApiVersion": "3.5", "mobileApiUrl": ")" +
                             str(schoolAPIBase()) + R"("})");
    }

protected:
    // Enters the demo school and waits until the check has ended (the root
    // changed, a HUD message or an alert shows).
    void enterSchool(const QString& url, bool firstTimeLogin = false, os::ViewController* screen = nullptr) {
        // The call returns before the check is done, so the outcome has to be waited for.
        TLTools::requestSchoolSiteData(url, firstTimeLogin, screen);
        // A failed ASSERT leaves this helper but not the test that called it; the test runs on and
        // its own checks fail as well.
        ASSERT_TRUE(tltest::waitUntil([&] {
            // A HUD belonging to the shared TLHUDView does not count as an end, but another one
            // does. An alert is looked for on the root screen only, so a test that expects it
            // elsewhere has to do its own waiting.
            return rootScreen() != originalRoot_.data() || alertOn(rootScreen()) ||
                   (shownHUD() && shownHUD() != TLHUDView::sharedInstance()->hud());
        }, 10000));
    }
    // The address in the config is the sign of a completed entry; a refused one leaves
    // kPreviousSchool there.
    bool entered() const { return TLConfig::sharedConfig()->apiBaseURLString() == schoolAPIBase(); }

    // Turns null when the screen is destroyed, so the comparison never involves a dangling
    // pointer. A test that enters twice must set it again, or the second wait ends at once.
    QPointer<os::ViewController> originalRoot_;
};

// One reply of the school and all that should follow from it. An empty hudText or alertMessage is
// an expectation too: nothing of that kind may show.
struct SchoolRow {
    const char* name;
    // Runs after the row's SetUp and before the entry, to change single replies of the demo
    // school.
    std::function<void(SchoolTest&)> arrange;
    bool enters;
    QString hudText;       // the HUD's error message, empty when none
    QString alertMessage;  // the alert on the root screen, empty when none
    Generation generation;
};

// The API range decides whether the school is entered: 3.5 lies above 3.0 to 3.4, so the school is
// too old, and below 3.6 to 4.0, so the app is too old. The server version then picks the
// generation, with 8.0.14 as the first version of the First one. 8.0.9 belongs to the Second,
// which shows that the parts are compared as numbers; as text it would come after 8.0.14.
TEST_F(SchoolTest, SchoolRepliesDecideWhetherTheSchoolIsEntered) {
    const SchoolRow rows[] = {
        {"compatible", [](SchoolTest&) {}, true, {}, {}, Generation::First},
        {"API range too old", [](SchoolTest& t) { t.replySite(R"({"min": "3.0", "max": "3.4"})"); }, false, {},
         QString::fromUtf8("网校版本过低，请联系管理员升级"), Generation::None},
        {"API range too new", [](SchoolTest& t) { t.replySite(R"({"min": "3.6", "max": "4.0"})"); }, false, {},
         QString::fromUtf8("客户端版本过低，请升级"), Generation::None},
        {"no API range", [](SchoolTest& t) { t.replySite({}); }, false, {},
         QString::fromUtf8("网校版本过低，请联系管理员升级"), Generation::None},
        {"closed school", [](SchoolTest& t) {
             // The refusal comes with HTTP status 200, so it has to be recognized by the error
             // object in the body. Its message is shown as it is.
             t.server().setReply("POST", "/mapi_v2/School/getSchoolSite", 200,
                                R"({"error": {"name": "client_closed", "message": "网校已关闭"}})");
         }, false, QString::fromUtf8("网校已关闭"), {}, Generation::None},
        {"unreachable host", [](SchoolTest& t) { t.server().setDropConnection("GET", "/systeminfo"); }, false,
         QString::fromUtf8("未搜索到网校信息"), {}, Generation::None},
        {"malformed systeminfo", [](SchoolTest& t) {
             // The server answers with success here, but not with JSON. The user sees the same
             // text as for a host that drops the connection.
             t.server().setReply("GET", "/systeminfo", 200, "<html>It works!</html>", "text/html");
         }, false, QString::fromUtf8("未搜索到网校信息"), {}, Generation::None},
        {"server 8.0.13", [](SchoolTest& t) { t.replyServerVersion("8.0.13"); }, true, {}, {}, Generation::Second},
        {"server 8.0.14", [](SchoolTest& t) { t.replyServerVersion("8.0.14"); }, true, {}, {}, Generation::First},
        {"server 8.1", [](SchoolTest& t) { t.replyServerVersion("8.1"); }, true, {}, {}, Generation::First},
        {"server 8.0.9", [](SchoolTest& t) { t.replyServerVersion("8.0.9"); }, true, {}, {}, Generation::Second},
    };
    for (const SchoolRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts on a fresh app, data root and school.
        TearDown();
        // Created after TearDown and alive until the end of the row, so everything the row stores
        // goes to a data root of its own.
        tltest::TempDataRoot rowRoot;
        // The application takes ownership through the unique_ptr; delegate_ is just a plain
        // pointer for the tests and is valid as long as that application lives.
        delegate_ = new toolstest::WindowDelegate;
        app_ = std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
        // Comes before arrange, as it would otherwise wipe the reply the row has just set.
        server_.clearReplies();
        server_.clearRequests();
        // Needs the new application, whose root screen it remembers. It also leaves the fixture
        // set up, which is what the next row's TearDown, and the framework's own after the last
        // row, expect.
        SetUp();
        row.arrange(*this);

        enterSchool(server_.urlString());
        EXPECT_EQ(entered(), row.enters);
        TLConfig* config = TLConfig::sharedConfig();
        if (row.enters) {
            ASSERT_NE(config->siteData(), nullptr);
            EXPECT_EQ(config->siteData()->name, QStringLiteral("Tolvane Demo School"));
            // The version is kept in two places, the site data and the defaults, and the two must
            // agree.
            EXPECT_EQ(config->siteData()->systemVersion,
                      os::UserDefaults::standard().string(TLTools::kSiteVersionKey));
            EXPECT_FALSE(config->siteData()->systemVersion.isEmpty());
            const QVariantList history = TLSchoolHistory::entries();
            ASSERT_EQ(history.size(), 1);
            // The history records the API address and not the address typed in. Nobody is logged
            // in here, so the login name is the placeholder text for that.
            EXPECT_EQ(history.front().toMap().value("url").toString(), schoolAPIBase());
            EXPECT_EQ(history.front().toMap().value("loginName").toString(), QString::fromUtf8("未登录"));
            auto* tabs = qobject_cast<os::TabBarController*>(rootScreen());
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->selectedIndex(), 0);
        } else {
            // A refused entry must leave no trace: the old address, no site, no stored version, no
            // history and the same root screen.
            EXPECT_EQ(config->apiBaseURLString(), kPreviousSchool);
            EXPECT_EQ(config->siteData(), nullptr);
            EXPECT_FALSE(os::UserDefaults::standard().contains(TLTools::kSiteVersionKey));
            EXPECT_TRUE(TLSchoolHistory::entries().isEmpty());
            EXPECT_EQ(rootScreen(), originalRoot_.data());
        }
        EXPECT_EQ(generationOf(rootScreen()), row.generation);

        if (row.hudText.isEmpty()) {
            EXPECT_EQ(shownHUD(), nullptr);
        } else {
            ASSERT_NE(shownHUD(), nullptr);
            EXPECT_EQ(shownHUD()->labelText(), row.hudText);
        }
        if (row.alertMessage.isEmpty()) {
            EXPECT_EQ(alertOn(rootScreen()), nullptr);
        } else {
            // The upgrade alert waits for the maker's update file.
            ASSERT_TRUE(tltest::waitUntil([&] { return alertOn(rootScreen()) != nullptr; }, 10000));
            EXPECT_EQ(alertOn(rootScreen())->alertTitle(), QString::fromUtf8("提示"));
            EXPECT_EQ(alertOn(rootScreen())->message(), row.alertMessage);
        }
        // Their requests would otherwise run on into the next row, which tears this app down and
        // clears the server's log.
        toolstest::settle();  // the registration and statistics of an entered school
    }
}

// Starts with a push token and a cellular choice from the old school, so that the reset of both
// can be seen. The follow-up requests are sent after the root has changed, hence the waits.
TEST_F(SchoolTest, EnteringASchoolRegistersAndReportsIt) {
    TLConfig::sharedConfig()->setSchoolAPIToken(QStringLiteral("old-school-push"));
    TLConfig::sharedConfig()->setChooseNetwork(QStringLiteral("1"));
    enterSchool(server_.urlString(), true);
    ASSERT_TRUE(entered());
    // The push token of the old school went with the cache reset; one is
    // fetched for the new school.
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/mobileschools/token"));
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/School/registDevice"));
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mobstat/logined"));
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/setting/course"));
    // The report has to name the new school, so it may be built only after the config has
    // switched.
    EXPECT_EQ(requestsTo("POST", "/mobstat/logined").front().formValue("siteHost"), str(schoolAPIBase()));
    EXPECT_EQ(requestsTo("POST", "/mobstat/logined").front().formValue("siteName"), "Tolvane Demo School");
    EXPECT_EQ(TLConfig::sharedConfig()->chooseNetwork(), QStringLiteral("0"));
    EXPECT_EQ(os::UserDefaults::standard().string(TLTools::kSiteVersionKey), QStringLiteral("8.3.12"));

    // The splash pages go to the new root only on the first entry.
    auto* root = qobject_cast<TLTabViewController*>(rootScreen());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->hasSplashs());
    // The count comes from the demo school's own site reply, as this test sets none.
    EXPECT_EQ(root->splashs().size(), 2);
    const auto systeminfo = requestsTo("GET", "/systeminfo");
    // One entry asks for the system information once; a repeated check would show up here.
    ASSERT_EQ(systeminfo.size(), 1u);
    EXPECT_EQ(systeminfo.front().queryValue("version"), "2");
}

// The order matters: the logout request needs the old address and the old token, and both are
// replaced on entry.
TEST_F(SchoolTest, EnteringASchoolLogsTheCurrentUserOutFirst) {
    TLConfig::sharedConfig()->setUserData(std::make_shared<TLUserData>());
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("user-at-old-school"));
    // Has to exist before the entry starts, since it records just what is posted during its
    // lifetime.
    toolstest::PostedNotifications logouts(TLTools::kUserLogoutNotification);
    // The logout goes to the old school (the demo school serves as that, too).
    TLConfig::sharedConfig()->setApiBaseURLString(schoolAPIBase());
    TLTools::requestSchoolSiteData(server_.urlString(), false, nullptr);
    // Waits for the new root alone. enterSchool would also stop at a HUD or an alert, before the
    // switch is finished.
    ASSERT_TRUE(tltest::waitUntil([&] { return rootScreen() != originalRoot_.data(); }, 10000));
    EXPECT_EQ(logouts.posted.size(), 1u);
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
    const auto logoutRequests = requestsTo("POST", "/mapi_v2/User/logout");
    ASSERT_EQ(logoutRequests.size(), 1u);
    // The token still being in the header proves that the request was made before the token was
    // cleared.
    EXPECT_EQ(logoutRequests.front().header("token"), "user-at-old-school");
    auto* root = qobject_cast<os::TabBarController*>(rootScreen());
    ASSERT_NE(root, nullptr);
    // The flag for a first login was false, so the splash pages of the same reply are not handed
    // over. The cast is unchecked and relies on the root being one of the two tab controllers.
    EXPECT_FALSE(static_cast<TLRootTabViewController*>(root)->hasSplashs());
}

// Covers both ways a chooser can be on screen: a presented one is dismissed, a pushed one is
// popped.
TEST_F(SchoolTest, TheChoosingScreenGoesAway) {
    // The screens live in another window so that their fate can be seen
    // after the app's root was replaced.
    os::Window other;
    auto* host = new os::ViewController;
    other.setRootViewController(host);
    auto* presented = new os::ViewController;
    // The chooser sits in a navigation container, so it is the container that has to vanish from
    // the host.
    host->presentViewController(new os::NavigationController(presented), false);
    enterSchool(server_.urlString(), false, presented);
    ASSERT_TRUE(entered());
    EXPECT_EQ(host->presentedViewController(), nullptr);

    auto* navigation = new os::NavigationController(new os::ViewController);
    other.setRootViewController(navigation);
    auto* pushed = new os::ViewController;
    navigation->pushViewController(pushed, false);
    // The first entry replaced the root, so the remembered one is out of date and the next wait
    // would end before anything happened.
    originalRoot_ = rootScreen();
    enterSchool(server_.urlString(), false, pushed);
    // Only the bottom screen is left, so the pushed one is gone.
    EXPECT_EQ(navigation->viewControllers().size(), 1);
}

// Action 0 cancels and action 1 opens the address from the update file, which here is the demo
// server's own reply.
TEST_F(SchoolTest, UpgradeOffersTheUpdateFile) {
    // Takes the address instead of the system, so that the tap opens nothing outside the test.
    os::RecordingUrlOpener opener;
    replySite(R"({"min": "3.6", "max": "4.0"})");
    enterSchool(server_.urlString());
    ASSERT_TRUE(tltest::waitUntil([&] { return alertOn(rootScreen()) != nullptr; }, 10000));
    os::AlertController* alert = alertOn(rootScreen());
    ASSERT_EQ(alert->actions().size(), 2);
    EXPECT_EQ(alert->actions().at(0).title, QString::fromUtf8("取消"));
    EXPECT_EQ(alert->actions().at(1).title, QString::fromUtf8("升级"));
    alert->tapAction(1);
    EXPECT_EQ(opener.openedURLs(), QList<QUrl>{server_.url(QStringLiteral("download/tolvane"))});
}

// The file supplies just the address. Without it the user still has to learn why the school was
// not entered, so the alert shows and its upgrade button opens nothing.
TEST_F(SchoolTest, UpgradeAlertShowsEvenWhenTheUpdateFileFails) {
    os::RecordingUrlOpener opener;
    replySite(R"({"min": "3.6", "max": "4.0"})");
    server_.setReply("GET", "/version/tolvane-iphone", 404, "missing", "text/plain");
    enterSchool(server_.urlString());
    ASSERT_TRUE(tltest::waitUntil([&] { return alertOn(rootScreen()) != nullptr; }, 10000));
    alertOn(rootScreen())->tapAction(1);
    EXPECT_TRUE(opener.openedURLs().isEmpty());
}

// The update file is readable here, but its address has the file scheme. It is dropped when it
// comes to opening, and the alert appears as usual.
TEST_F(SchoolTest, UpgradeOpensNoAddressButAnHttpOne) {
    os::RecordingUrlOpener opener;
    replySite(R"({"min": "3.6", "max": "4.0"})");
    server_.setReply("GET", "/version/tolvane-iphone", 200,
                     R"({"version": "3.2.0", "updateMode": "force", "url": "file:///etc/passwd", "updateInfo": "news"})");
    enterSchool(server_.urlString());
    ASSERT_TRUE(tltest::waitUntil([&] { return alertOn(rootScreen()) != nullptr; }, 10000));
    alertOn(rootScreen())->tapAction(1);
    EXPECT_TRUE(opener.openedURLs().isEmpty());
}

// The app cannot do anything about an old school, so unlike the upgrade alert this one has a
// single button that just closes it.
TEST_F(SchoolTest, SchoolTooOldAlertHasOnlyItsCancelButton) {
    replySite(R"({"min": "3.0", "max": "3.4"})");
    enterSchool(server_.urlString());
    os::AlertController* alert = alertOn(rootScreen());
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(alert->actions().at(0).title, QString::fromUtf8("知道了"));
}

// The root already presents the container of the entry screen, so the alert has to go on top of
// that container. The test waits by itself, because enterSchool looks for an alert on the root and
// would run into its time limit.
TEST_F(SchoolTest, AlertsShowOverAPresentedScreen) {
    auto* entry = new os::ViewController;
    rootScreen()->presentViewController(new os::NavigationController(entry), false);
    replySite(R"({"min": "3.0", "max": "3.4"})");
    TLTools::requestSchoolSiteData(server_.urlString(), false, entry);
    ASSERT_TRUE(tltest::waitUntil([&] { return alertOn(entry->navigationController()) != nullptr; }, 10000));
    EXPECT_EQ(alertOn(entry->navigationController())->message(), QString::fromUtf8("网校版本过低，请联系管理员升级"));
}

// `range` is raw JSON, so a row can hold numbers, text or an empty object.
struct RangeRow {
    const char* name;
    std::string range;
    bool compatible;
};

// The app's version is 3.5 and both bounds are included, as "min 3.5" and "max 3.5" show. Bounds
// may be numbers or text, and of a text the leading number counts: " 3.1beta" is read as 3.1 and
// "4.0.2" as 4.0. A range without usable numbers is refused.
TEST_F(SchoolTest, CompatibilityCheckComparesTheRangeWithTheAppsVersion) {
    const RangeRow rows[] = {
        {"3.0 to 4.0", R"({"min": "3.0", "max": "4.0"})", true},
        {"min 3.5", R"({"min": "3.5", "max": "4.0"})", true},
        {"max 3.5", R"({"min": "3.0", "max": "3.5"})", true},
        {"numbers", R"({"min": 3, "max": 3.5})", true},
        {"text with a tail", R"({"min": " 3.1beta", "max": "4.0.2"})", true},
        {"min 3.6", R"({"min": "3.6", "max": "4.0"})", false},
        {"max 3.4", R"({"min": "3.0", "max": "3.4"})", false},
        {"empty range", R"({})", false},
        {"words", R"({"min": "old", "max": "new"})", false},
    };
    for (const RangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A compatible row stores the version, and a refused row after it would find that value
        // and fail.
        os::UserDefaults::standard().remove(TLTools::kSiteVersionKey);
        // Takes down an alert that an earlier row may have left on the root, so each row starts
        // with a free screen.
        if (os::ViewController* alerting = alertOn(rootScreen()) ? rootScreen() : nullptr)
            alerting->dismissViewControllerAnimated(false);
        replySite(row.range);
        int calls = 0;
        std::shared_ptr<TLSiteData> site;
        std::optional<os::Error> error;
        // The block writes to locals of this round, so the round has to wait for the call before
        // they go out of scope.
        TLTools::checkSchoolAPIVersionByUrl(server_.urlString(), [&](auto s, auto e) {
            ++calls;
            site = s;
            error = e;
        });
        ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
        // The block must run once, whatever the result; a second call would make a caller act
        // twice.
        EXPECT_EQ(calls, 1);
        // An unsuitable range is not an error: the block gets neither a site nor an error, which
        // sets it apart from a school that could not be reached or is closed.
        EXPECT_FALSE(error);
        EXPECT_EQ(site != nullptr, row.compatible);
        if (site) {
            EXPECT_EQ(site->systemVersion, QStringLiteral("8.3.12"));
        }
        // The server version is stored for a compatible school only; for the others the key reads
        // as empty.
        EXPECT_EQ(os::UserDefaults::standard().string(TLTools::kSiteVersionKey),
                  row.compatible ? QStringLiteral("8.3.12") : QString());
    }
}

// Without a block nobody takes over the site, so the version must not be stored although the
// school is compatible. The test waits for the site request and lets everything settle, so a late
// write would be noticed.
TEST_F(SchoolTest, CompatibilityCheckWithoutABlockRecordsNoServerVersion) {
    TLTools::checkSchoolAPIVersionByUrl(server_.urlString());
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/School/getSchoolSite"));
    toolstest::settle();
    EXPECT_FALSE(os::UserDefaults::standard().contains(TLTools::kSiteVersionKey));
}

// The error object from the body reaches the block unchanged enough for a caller to read its name,
// and no site comes with it.
TEST_F(SchoolTest, CompatibilityCheckPassesTheClosedSchoolsErrorOn) {
    server_.setReply("POST", "/mapi_v2/School/getSchoolSite", 200,
                     R"({"error": {"name": "client_closed", "message": "网校已关闭"}})");
    std::optional<os::Error> error;
    int calls = 0;
    TLTools::checkSchoolAPIVersionByUrl(server_.urlString(), [&](auto site, auto e) {
        ++calls;
        EXPECT_EQ(site, nullptr);
        error = e;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo().value("name").toString(), QStringLiteral("client_closed"));
}

// ---- history ------------------------------------------------------------------------

std::shared_ptr<TLSiteData> site(int n) {
    // Each call builds a new object, and `n` goes into both name and address. Two calls with the
    // same number thus give equal schools that are not the same object, so the history has to
    // recognize a school by its content.
    auto s = std::make_shared<TLSiteData>();
    s->name = QStringLiteral("School %1").arg(n);
    s->url = QUrl(QStringLiteral("http://127.0.0.%1/mapi_v2").arg(n));
    return s;
}

// Keeps the order of the entries, newest first, so one comparison checks content and order.
QStringList historyUrls() {
    QStringList urls;
    for (const QVariant& entry : TLSchoolHistory::entries())
        urls.append(entry.toMap().value("url").toString());
    return urls;
}

// After 1 to 4 the order is 4, 3, 2, 1. Entering 2 again gives 2, 4, 3, 1 without a duplicate, and
// 5 then pushes out 1, the oldest, leaving 5, 2, 4, 3.
TEST_F(SchoolTest, HistoryKeepsFourSchoolsNewestFirst) {
    for (int n = 1; n <= 4; ++n)
        TLSchoolHistory::record(site(n), QStringLiteral("user %1").arg(n));
    EXPECT_EQ(historyUrls(), (QStringList{"http://127.0.0.4/mapi_v2", "http://127.0.0.3/mapi_v2",
                                          "http://127.0.0.2/mapi_v2", "http://127.0.0.1/mapi_v2"}));
    // Entering a school again moves it to the front.
    TLSchoolHistory::record(site(2), QStringLiteral("again"));
    EXPECT_EQ(historyUrls(), (QStringList{"http://127.0.0.2/mapi_v2", "http://127.0.0.4/mapi_v2",
                                          "http://127.0.0.3/mapi_v2", "http://127.0.0.1/mapi_v2"}));
    // A fifth school drops the oldest.
    TLSchoolHistory::record(site(5), QStringLiteral("new"));
    EXPECT_EQ(historyUrls(), (QStringList{"http://127.0.0.5/mapi_v2", "http://127.0.0.2/mapi_v2",
                                          "http://127.0.0.4/mapi_v2", "http://127.0.0.3/mapi_v2"}));

    const QVariantMap front = TLSchoolHistory::entries().front().toMap();
    EXPECT_EQ(front.value("name").toString(), QStringLiteral("School 5"));
    EXPECT_EQ(front.value("loginName").toString(), QStringLiteral("new"));
    // The time has to survive storing as a real date and not as text, since callers read it back
    // as one.
    EXPECT_EQ(front.value("loginTime").typeId(), QMetaType::QDateTime);
    // Allows a minute in either direction, so that a slow run does not fail.
    EXPECT_LE(std::llabs(front.value("loginTime").toDateTime().secsTo(QDateTime::currentDateTime())), 60);
    // Entering a school again also replaces the login name: "user 2" has become "again".
    EXPECT_EQ(TLSchoolHistory::entries().at(1).toMap().value("loginName").toString(), QStringLiteral("again"));
}

// Stored bytes that cannot be read count as an empty history, and the next record replaces them,
// so damaged data does not block the list for good.
TEST_F(SchoolTest, UnreadableHistoryStartsAfresh) {
    os::UserDefaults::standard().setValue(TLTools::kSitesListKey, QByteArray("not an archive"));
    EXPECT_TRUE(TLSchoolHistory::entries().isEmpty());
    TLSchoolHistory::record(site(1), QStringLiteral("u"));
    EXPECT_EQ(historyUrls(), QStringList{"http://127.0.0.1/mapi_v2"});
}

// Checks the choice of the root controller without entering a school. "10.0.0" gives the First
// generation, which a comparison as text would get wrong; an empty version and a missing site both
// fall back to the Second.
TEST_F(SchoolTest, LaunchTabFollowsTheServerVersion) {
    struct Row {
        const char* version;
        Generation generation;
    };
    const Row rows[] = {{"8.0.13", Generation::Second}, {"8.0.14", Generation::First},
                        {"8.1", Generation::First},     {"8.0.9", Generation::Second},
                        {"10.0.0", Generation::First},  {"", Generation::Second}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        auto s = site(1);
        s->systemVersion = QString::fromLatin1(row.version);
        // The returned controller is in no window, so the test owns it and has to delete it.
        std::unique_ptr<os::TabBarController> plain(TLTools::selectLaunchTab(s, std::nullopt));
        EXPECT_EQ(generationOf(plain.get()), row.generation);
        EXPECT_FALSE(static_cast<TLRootTabViewController*>(plain.get())->hasSplashs());
        // The splash pages do not influence the generation; they are just handed to whichever
        // controller was chosen.
        std::unique_ptr<os::TabBarController> withSplashs(TLTools::selectLaunchTab(s, QJsonArray{"x.png"}));
        EXPECT_EQ(generationOf(withSplashs.get()), row.generation);
        EXPECT_EQ(static_cast<TLRootTabViewController*>(withSplashs.get())->splashs(), QJsonArray{"x.png"});
    }
    std::unique_ptr<os::TabBarController> none(TLTools::selectLaunchTab(nullptr, std::nullopt));
    EXPECT_EQ(generationOf(none.get()), Generation::Second);
}

}  // namespace
