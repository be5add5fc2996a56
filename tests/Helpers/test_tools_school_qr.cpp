// Entering a school from a scanned QR code that also logs a user in.
#include "Controllers/Main/TLTabViewController.h"
#include "Controllers/Main/V9TLTabViewController.h"
#include "Helpers/TLSchoolHistory.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"

namespace {

using toolstest::str;

// Both the stubbed replies and the request counts use this path, and scannedText() spells the same
// path without its leading slash, so change the two together.
const char* kQRPath = "/mapi_v2/School/loginSchoolWithSite";

// Each test hands qrViewController() a scanner and a scanned link, then waits for a visible
// result: a new root screen once a school is entered, or an error message or alert when it is not.
class QRTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // A school address other than the test server's, so a test can tell a switched
        // configuration from an untouched one.
        TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://127.0.0.1:9/mapi_v2"));
        // The scanner sits in a navigation container of its own window.
        scannerWindow_.setRootViewController(navigation_);
        // The scanner goes on top of a plain bottom controller, which makes the stack two deep; a
        // count of one later means that the scanner was popped.
        navigation_->pushViewController(scanner_, false);
        // Taken after the base SetUp() and before any scan, because the tests detect entry by
        // comparing the current root with this one.
        originalRoot_ = rootScreen();
    }
    QString scannedText() const { return server_.urlString(QStringLiteral("mapi_v2/School/loginSchoolWithSite?token=qr-1")); }
    // `range` is pasted into the JSON unquoted, so it has to be a complete JSON value such as
    // {"min": "3.0", "max": "4.0"}. The site url points back at the test server, so requests made
    // after the scan arrive there too.
    void replyQR(const std::string& range) {
        server_.setReply("GET", kQRPath, 200,
                         R"({"token": "qr-user-token", "user": {"id": "3", "nickname": "张小北"}, "site": {"name": "QR School", "url": ")" +
                             str(schoolAPIBase()) + R"(", "host": ")" + str(server_.urlString().chopped(1)) +
                             R"(", "splashs": ["s.png"], "apiVersionRange": )" + range + "}}");
    }

    os::Window scannerWindow_;
    os::NavigationController* navigation_ = new os::NavigationController(new os::ViewController);
    os::ViewController* scanner_ = new os::ViewController;
    // A QPointer turns null if the old root is deleted, so comparing it with the new root stays
    // valid after the swap.
    QPointer<os::ViewController> originalRoot_;
};

TEST_F(QRTest, ScannedSchoolIsEnteredWithItsUser) {
    // Constructed before the scan so that it is already listening when the login is posted.
    toolstest::PostedNotifications logins(TLTools::kUserLoginNotification);
    TLTools::qrViewController(scanner_, scannedText());
    // Entering the school is asynchronous, and the replaced root screen is the sign that it got
    // through.
    ASSERT_TRUE(tltest::waitUntil([&] { return rootScreen() != originalRoot_.data(); }, 10000));

    const auto scans = requestsTo("GET", kQRPath);
    ASSERT_EQ(scans.size(), 1u);
    // The scanned link carries just token=qr-1; version=2 is added before the request is sent.
    EXPECT_EQ(scans.front().rawQuery, "token=qr-1&version=2");

    TLConfig* config = TLConfig::sharedConfig();
    EXPECT_EQ(config->apiBaseURLString(), schoolAPIBase());
    ASSERT_NE(config->siteData(), nullptr);
    EXPECT_EQ(config->siteData()->name, QStringLiteral("Tolvane Demo School"));
    // This value depends on /systeminfo: when that request fails, as in the next test, the version
    // stays empty.
    EXPECT_EQ(config->siteData()->systemVersion, QStringLiteral("8.3.12"));
    EXPECT_EQ(config->userToken(), QStringLiteral("demo-user-3-token"));
    ASSERT_NE(config->userData(), nullptr);
    EXPECT_EQ(config->userData()->nickname, QString::fromUtf8("张小北"));
    EXPECT_EQ(logins.posted.size(), 1u);
    // This path records no server version of its own.
    EXPECT_FALSE(os::UserDefaults::standard().contains(TLTools::kSiteVersionKey));

    auto* root = qobject_cast<TLTabViewController*>(rootScreen());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->selectedIndex(), 0);
    EXPECT_EQ(root->splashs().size(), 2);

    const QVariantList history = TLSchoolHistory::entries();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.front().toMap().value("url").toString(), schoolAPIBase());
    EXPECT_EQ(history.front().toMap().value("loginName").toString(), QString::fromUtf8("张小北"));

    // These requests may arrive after the root has changed, so each is waited for; the order of
    // the waits says nothing about the order of sending.
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/School/registDevice"));
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mobstat/logined"));
    ASSERT_TRUE(waitForRequests(server_, "POST", "/api/im/me/push"));
    EXPECT_EQ(requestsTo("POST", "/api/im/me/push").front().header("Auth-Token"), "demo-user-3-token");
    toolstest::settle();
}

TEST_F(QRTest, SchoolWhoseSysteminfoFailsIsEnteredWithoutAServerVersion) {
    // The alert test below refuses a minimum of 3.6 and a maximum of 3.4, so the client's version
    // lies between them and 3.0 to 4.0 lets it in.
    replyQR(R"({"min": "3.0", "max": "4.0"})");
    server_.setReply("GET", "/systeminfo", 500, "<html>", "text/html");
    TLTools::qrViewController(scanner_, scannedText());
    ASSERT_TRUE(tltest::waitUntil([&] { return rootScreen() != originalRoot_.data(); }, 10000));
    ASSERT_NE(TLConfig::sharedConfig()->siteData(), nullptr);
    EXPECT_EQ(TLConfig::sharedConfig()->siteData()->name, QStringLiteral("QR School"));
    EXPECT_TRUE(TLConfig::sharedConfig()->siteData()->systemVersion.isEmpty());
    // Without a server version the root is this class, whereas 8.3.12 in the test above leads to
    // TLTabViewController.
    EXPECT_NE(qobject_cast<V9TLTabViewController*>(rootScreen()), nullptr);
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("qr-user-token"));
    toolstest::settle();
}

// An error object, a body that isn't JSON and a lost connection end alike: one fixed message that
// ignores the server's own text, then the scanner is popped and the old school stays configured.
TEST_F(QRTest, WrongCodesShowAnErrorAndLeaveTheScanner) {
    const std::pair<const char*, demo::Reply> rows[] = {
        {"error reply", demo::Reply::json(200, R"({"error": {"name": "qrcode_expired", "message": "过期"}})")},
        {"not JSON", demo::Reply::json(200, "<html>")},
        {"dropped", demo::Reply::drop()},
    };
    for (const auto& [name, reply] : rows) {
        SCOPED_TRACE(name);
        server_.setReply("GET", kQRPath, reply);
        // The row before has popped its scanner, so a new one is pushed; the first row still has
        // the one from SetUp().
        if (navigation_->viewControllers().size() == 1)
            navigation_->pushViewController(scanner_ = new os::ViewController, false);
        TLTools::qrViewController(scanner_, scannedText());
        ASSERT_TRUE(tltest::waitUntil([&] { return shownHUD() != nullptr; }, 10000));
        EXPECT_EQ(shownHUD()->labelText(), QString::fromUtf8("二维码信息有误"));
        // The scanner has to stay on the stack while the message shows; it goes only once the
        // clock has moved on.
        EXPECT_EQ(navigation_->viewControllers().size(), 2);
        clock_.advanceSeconds(6);  // the message has gone
        EXPECT_EQ(navigation_->viewControllers().size(), 1);
        EXPECT_EQ(rootScreen(), originalRoot_.data());
        EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), QStringLiteral("http://127.0.0.1:9/mapi_v2"));
        toolstest::drainEvents();
    }
}

// Compatibility is decided from the range in the scan reply alone: no /systeminfo request goes
// out, no token is stored and the root stays.
TEST_F(QRTest, IncompatibleSchoolsShowTheirAlertOnTheScanner) {
    struct Row {
        const char* name;
        std::string range;
        QString message;
        int buttons;
    };
    // A minimum of 3.6 is above the client, so the user is told to upgrade and gets two buttons; a
    // maximum of 3.4 is below it, which leaves one button.
    const Row rows[] = {
        {"too new", R"({"min": "3.6", "max": "4.0"})", QString::fromUtf8("客户端版本过低，请升级"), 2},
        {"too old", R"({"min": "3.0", "max": "3.4"})", QString::fromUtf8("网校版本过低，请联系管理员升级"), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replyQR(row.range);
        TLTools::qrViewController(scanner_, scannedText());
        ASSERT_TRUE(tltest::waitUntil([&] { return alertOn(navigation_) != nullptr; }, 10000));
        EXPECT_EQ(alertOn(navigation_)->message(), row.message);
        EXPECT_EQ(alertOn(navigation_)->actions().size(), row.buttons);
        // Index 0 exists in both rows, whether the alert has one button or two.
        alertOn(navigation_)->tapAction(0);
        EXPECT_EQ(rootScreen(), originalRoot_.data());
        EXPECT_TRUE(TLConfig::sharedConfig()->userToken().isEmpty());
        EXPECT_TRUE(requestsTo("GET", "/systeminfo").empty());
        toolstest::drainEvents();
    }
}

}  // namespace
