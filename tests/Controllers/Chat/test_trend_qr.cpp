// The messages tab's QR code entry with the fake camera and qrencode's
// codes: the school's host, the refused codes, the redirects to the pages
// of both generations, identifiers, failing pages, and the scanner's own
// outcomes.
#include "Controllers/Login/TLQRCodeViewController.h"
#include "Models/TLClassroomData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Permissions.h"
#include "tests/Controllers/Chat/trend_test_support.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Controllers/Login/qr_scan_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trendtest {
namespace {

// Drives the messages tab's QR entry from the button to the page that opens, with the real scanner
// reading generated codes through a fake camera. SetUp swaps in page factories that record a name
// such as "course:7:2", made of kind, identifier and generation, and TearDown puts the earlier
// routes back. A scan goes through openScanner, scan and entry, which returns the name of the
// opened page and the HUD's text. The tables of expected results compare just these two, along
// with the requests the server saw.
class TrendQRTest : public TrendTest {
protected:
    void SetUp() override {
        TrendTest::SetUp();
        // The scanner as the app builds it, and the study pages recorded.
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        // Starts from a copy of the installed routes, so the factories not replaced here stay as
        // they were. The scanner's three outcomes are each passed on to the block the tab
        // supplied.
        routes.makeQRScanner = [](tltest::PageRoutes::QRScanBlocks blocks) -> os::ViewController* {
            auto* scanner = new TLQRCodeViewController;
            scanner->setTLQRCodeSuncessBlock(
                [scanned = blocks.scanned](TLQRCodeViewController* page, const QString& text) { scanned(page, text); });
            scanner->setTLQRCodeFailBlock([failed = blocks.failed](TLQRCodeViewController* page) { failed(page); });
            scanner->setTLQRCodeCancleBlock(
                [cancelled = blocks.cancelled](TLQRCodeViewController* page) { cancelled(page); });
            return scanner;
        };
        routes.makeClassroomPage = [this](std::shared_ptr<TLClassroomData> classroom) {
            return routes_.page("classroom:" + classroom->classroomIdentifier + ":1");
        };
        routes.makeV9CoursePage = [this](std::shared_ptr<V9TLCourseData> course, const QString&) {
            // The suffix ":2" marks a second-generation page and ":1" a first-generation one, so a
            // test can see which generation's factory was called.
            return routes_.page("course:" + course->courseId + ":2");
        };
        routes.makeV9ClassroomPage = [this](std::shared_ptr<V9TLClassroomData> classroom) {
            return routes_.page("classroom:" + classroom->classroomIdentifier + ":2");
        };
        previousRoutes_ = tltest::PageRoutes::install(routes);
        for (const char* path : {"/course/0", "/course/12abc", "/course/abc", "/mobile/course_set/7/course/12"})
            server_.setReply("GET", path, 200, "<html></html>", "text/html");
        // Answers with a page but with status 201, to show that a success code other than 200
        // still makes the code invalid.
        server_.setReply("GET", "/course/201", 201, "<html></html>", "text/html");
    }
    void TearDown() override {
        // Put back before the base class tears down; the recording factories capture this fixture
        // and must not outlive it.
        tltest::PageRoutes::install(previousRoutes_);
        TrendTest::TearDown();
    }

    // The scanner presented by the tab's right button.
    TLQRCodeViewController* openScanner(TLTrendViewController* tab) {
        // The scanner is the first page of a navigation controller presented over the tab. Returns
        // null if something else, or nothing, was presented, so callers check the result.
        tab->navigationItem()->rightBarButtonItem()->trigger();
        toolstest::drainEvents();
        auto* container = qobject_cast<os::NavigationController*>(presentedOver(tab));
        if (!container)
            return nullptr;
        return qobject_cast<TLQRCodeViewController*>(container->viewControllers().value(0));
    }
    void scan(TLQRCodeViewController* scanner, const QString& text) {
        // A failed assertion only leaves this function; the calling test goes on and then fails on
        // what it expects of the page or the HUD.
        ASSERT_TRUE(qrtest::show(cameras_, qrtest::scannerFrame(scanner, text, folder_.path())));
    }
    // Scans `text` with a fresh tab; what opened ("" for nothing) and the
    // HUD's text once the entry has settled.
    std::pair<QString, QString> entry(const QString& text, bool second) {
        TLTrendViewController* tab = show(second);
        toolstest::drainEvents();
        // Cleared once the tab has settled, so the first recorded name belongs to this scan.
        routes_.opened.clear();
        TLQRCodeViewController* scanner = openScanner(tab);
        // The ASSERT macros need a function returning void, so the failure is recorded here and
        // the function returns by hand.
        EXPECT_NE(scanner, nullptr);
        if (!scanner)
            return {};
        scan(scanner, text);
        quiet();
        EXPECT_EQ(presentedOver(tab), nullptr);
        const QString opened = routes_.opened.value(0);
        if (!opened.isEmpty()) {
            EXPECT_EQ(navigation_->topViewController()->title(), opened);
            EXPECT_TRUE(navigation_->topViewController()->hidesBottomBarWhenPushed());
        }
        // Read before finishHUD, which ends the HUD and would take its text with it.
        const QString hud = hudText();
        finishHUD();
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
        return {opened, hud};
    }

    tltest::PageRoutes previousRoutes_;
    // Each fake is declared before the override that uses it. Members are destroyed in reverse
    // order, so the override ends while its fake still exists.
    os::FakeCameraDevices cameras_;
    os::CameraDevicesOverride camerasScope_{cameras_};
    os::FakePermissions permissions_;
    os::PermissionsOverride permissionsScope_{permissions_};
    QTemporaryDir folder_;
};

TEST_F(TrendQRTest, ScannedCodesOpenTheirPagesOrSayWhyNot) {
    const QString dead = QStringLiteral("http://127.0.0.1:1/course/1");
    struct Case {
        QString code;
        const char* first;   // what the first generation opens ("" nothing)
        const char* second;  // and the second
        const char* hud;     // the HUD's text ("" none)
        bool requested;      // the code's address was asked for
    };
    const QString other = QStringLiteral("http://127.0.0.2:%1/qr/course/1").arg(server_.port());
    // Codes refused by host or by path must not be requested at all. The code on port 1 gets the
    // invalid-code text and not the one for another school, so the port plays no part in the host
    // check. Identifiers are not checked as numbers: 0 and 12abc pass through whole, and abc gives
    // an empty identifier, yet a page still opens. For a bare course set the second generation
    // opens nothing and shows no text.
    const Case cases[] = {
        {other, "", "", "非当前网校教学内容", false},
        {server_.urlString("User/loginWithToken?token=1"), "", "", "错误的二维码", false},
        {server_.urlString("mobile/download"), "", "", "错误的二维码", false},
        {server_.urlString("mapi_v2/User/loginWithToken"), "", "", "错误的二维码", false},
        {server_.urlString("qr/course/1"), "course:1:1", "course:1:2", "", true},
        {server_.urlString("qr/classroom/1"), "classroom:1:1", "classroom:1:2", "", true},
        {server_.urlString("qr/course_set/1"), "course_set:1", "", "", true},
        // The course set's plan: the first generation opens the course set.
        {server_.urlString("qr/plan/12"), "course_set:7", "course:7:2", "", true},
        {server_.urlString("mobile/course_set/7/course/12"), "course_set:7", "course:7:2", "", true},
        {server_.urlString("course/0"), "course:0:1", "course:0:2", "", true},
        {server_.urlString("course/12abc"), "course:12abc:1", "course:12abc:2", "", true},
        {server_.urlString("course/abc"), "course::1", "course::2", "", true},
        {server_.urlString("qr/missing"), "", "", "无效的二维码", true},
        {server_.urlString("course/201"), "", "", "无效的二维码", true},
        {dead, "", "", "无效的二维码", false},
    };
    for (const bool second : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code.toStdString() + (second ? " second" : " first"));
            // Several codes share a path, such as /qr/course/1 on the foreign host and on the
            // school's own, so requests from an earlier case would spoil the check below.
            server_.clearRequests();
            const auto [opened, hud] = entry(c.code, second);
            EXPECT_EQ(str(opened), second ? c.second : c.first);
            EXPECT_EQ(str(hud), c.hud);
            const QUrl asked(c.code);
            // Only the path is compared, so a query such as the token's does not hide a request
            // that should not have been made.
            const auto requests = server_.requestsTo("GET", asked.path().toStdString());
            EXPECT_EQ(!requests.empty(), c.requested && asked.port() == server_.port());
            // A plain request: the user's token stays at home.
            for (const auto& request : requests)
                EXPECT_EQ(request.header("X-Auth-Token"), "");
        }
    }
    EXPECT_TRUE(statistics_.eventNames().contains(QStringLiteral("dynamic_sweepButton")));
}

TEST_F(TrendQRTest, TheHostComparisonIsExact) {
    TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://localhost:%1/api/").arg(server_.port()));
    // Only the case of the host differs from the configured address. QUrl turns hosts to lower
    // case, so comparing two parsed hosts would let this code through; the refusal expected here
    // needs the text as scanned.
    const auto [refused, why] = entry(QStringLiteral("http://LocalHost:%1/qr/course/1").arg(server_.port()), false);
    EXPECT_EQ(str(refused), "");
    EXPECT_EQ(str(why), "非当前网校教学内容");
    const auto [opened, none] = entry(QStringLiteral("http://localhost:%1/qr/course/1").arg(server_.port()), false);
    EXPECT_EQ(str(opened), "course:1:1");
    EXPECT_EQ(str(none), "");
}

TEST_F(TrendQRTest, AnUnusableCodeSaysSoThenClosesTheScanner) {
    TLTrendViewController* tab = show();
    toolstest::drainEvents();
    TLQRCodeViewController* scanner = openScanner(tab);
    ASSERT_NE(scanner, nullptr);
    scan(scanner, QStringLiteral("not a school code"));
    EXPECT_EQ(str(hudText()), "二维码信息有误");
    // The scanner stays up while the message shows and goes away only when the HUD ends. The codes
    // in the table above differ: their scanner is already closed when the HUD is read.
    EXPECT_NE(presentedOver(tab), nullptr);
    finishHUD();
    EXPECT_EQ(presentedOver(tab), nullptr);
    EXPECT_TRUE(routes_.opened.isEmpty());
}

TEST_F(TrendQRTest, CancelClosesTheScanner) {
    TLTrendViewController* tab = show();
    toolstest::drainEvents();
    TLQRCodeViewController* scanner = openScanner(tab);
    ASSERT_NE(scanner, nullptr);
    scanner->cancleQRCodeReading();
    toolstest::drainEvents();
    EXPECT_EQ(presentedOver(tab), nullptr);
    // Cancelling is no error, so it closes the scanner without a message and without opening a
    // page.
    EXPECT_TRUE(hudText().isEmpty());
    EXPECT_TRUE(routes_.opened.isEmpty());
}

}  // namespace
}  // namespace trendtest
