// Entering a school by its QR code from the school entry screen: the
// scanner page is pushed and its three outcomes handled.
#include "Controllers/Login/TLQRCodeViewController.h"
#include "os/ui/Permissions.h"
#include "tests/Controllers/Enter/enter_test_support.h"
#include "tests/Controllers/Login/qr_scan_support.h"

namespace {

using entertest::EnterTest;

// Drives the scanner page from its opening to each of its endings, with fakes in place of the
// device's camera and permissions. SetUp taps the QR icon and keeps the page this pushes in
// scanner_, so each test first checks that the pointer is set. A test then shows the camera a code
// or calls the scanner's methods directly, and reads the outcome from the navigation stack, the
// HUD and the requests the demo server recorded.
class EnterQRTest : public EnterTest {
protected:
    void SetUp() override {
        EnterTest::SetUp();
        // Set before the screen exists, so the scanned-school test can tell that entering replaced
        // this address with schoolAPIBase().
        TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://127.0.0.1:9/mapi_v2"));
        showAsRoot();
        os::synth::tap(screen_->qrIconButton());
        toolstest::drainEvents();
        // The cast gives null when the tap pushed no scanner.
        scanner_ = qobject_cast<TLQRCodeViewController*>(navigation()->topViewController());
    }
    // The camera sees the code of `text` inside the scanner's crop frame.
    void scan(TLQRCodeViewController* scanner, const QString& text) {
        ASSERT_TRUE(qrtest::show(cameras_, qrtest::scannerFrame(scanner, text, folder_.path())));
    }

    os::FakeCameraDevices cameras_;
    // Declared after cameras_, so it is destroyed first and the fake outlives its override.
    os::CameraDevicesOverride camerasScope_{cameras_};
    os::FakePermissions permissions_;
    os::PermissionsOverride permissionsScope_{permissions_};
    QTemporaryDir folder_;
    TLQRCodeViewController* scanner_ = nullptr;
};

TEST_F(EnterQRTest, QRIconPushesTheScannerAndCountsTheTap) {
    ASSERT_NE(scanner_, nullptr);
    EXPECT_EQ(navigation()->viewControllers().size(), 2);
    EXPECT_EQ(statistics_.eventNames(), QStringList{QStringLiteral("search_school_scan")});
}

TEST_F(EnterQRTest, ScannedSchoolIsEnteredWithItsUser) {
    ASSERT_NE(scanner_, nullptr);
    scan(scanner_, server_.urlString(QStringLiteral("mapi_v2/School/loginSchoolWithSite?token=qr-1")));
    ASSERT_TRUE(waitForSchoolEntered());
    const auto scans = requestsTo("GET", "/mapi_v2/School/loginSchoolWithSite");
    ASSERT_EQ(scans.size(), 1u);
    // The code carries only the token; version=2 is added before the request goes out.
    EXPECT_EQ(scans.front().rawQuery, "token=qr-1&version=2");
    EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), schoolAPIBase());
    EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(false));
    toolstest::settle();
}

TEST_F(EnterQRTest, UnreadableCodeShowsTheErrorThenLeavesTheScanner) {
    ASSERT_NE(scanner_, nullptr);
    scan(scanner_, QStringLiteral("not a school code"));
    EXPECT_EQ(shownHUDText(), QString::fromUtf8("二维码信息有误"));
    EXPECT_EQ(shownHUDIcon(), QStringLiteral("error"));
    // The scanner stays while the message shows.
    EXPECT_EQ(navigation()->topViewController(), scanner_);
    // One second past the message's own display time, on the test clock.
    clock_.advanceSeconds(TLHUDView::sharedInstance()->displayDurationForString(QString::fromUtf8("二维码信息有误")) +
                          1);
    toolstest::drainEvents();
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_EQ(navigation()->topViewController(), screen_);
    // The code is rejected without asking the server.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(EnterQRTest, CancelLeavesTheScanner) {
    ASSERT_NE(scanner_, nullptr);
    scanner_->cancleQRCodeReading();
    toolstest::drainEvents();
    EXPECT_EQ(navigation()->topViewController(), screen_);
    EXPECT_EQ(navigation()->viewControllers().size(), 1);
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_FALSE(schoolEntered());
}

TEST_F(EnterQRTest, ScannerOutcomesAfterTheScreenWentAway) {
    ASSERT_NE(scanner_, nullptr);
    // Turns null if popping deletes the page, which the assertion below checks before the page is
    // called.
    QPointer<TLQRCodeViewController> scanner(scanner_);
    // The scanner page leaves the stack before it reports.
    navigation()->popViewControllerAnimated(false);
    ASSERT_TRUE(scanner);
    scanner->cancleQRCodeReading();
    scanner->captureOutputDidOutputCodes({QStringLiteral("not a school code")});
    // Gives a delayed reaction to either outcome time to run before the stack is checked.
    clock_.advanceSeconds(5);
    toolstest::drainEvents();
    EXPECT_EQ(navigation()->topViewController(), screen_);
}

}  // namespace
