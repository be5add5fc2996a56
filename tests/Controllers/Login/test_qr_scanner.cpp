/*
 * Runs the QR scanner screen on a fake camera, fake permissions and a clock moved by hand, and
 * checks how codes are reported and when the capture starts and stops. The fixture pushes a
 * scanner onto a navigation stack and has its three callbacks write "ok", "fail" or "cancel" into
 * one list, which the cases compare as a whole. Pictures drawn for a scanner's crop frame go in
 * through the fake camera and come out as entries in that list. Camera presets, camera presence
 * and permission must be set before open(), because the screen sets up its session while opening.
 */
#include "Controllers/Login/TLQRCodeViewController.h"
#include "os/camera/FakeCameraCapture.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Permissions.h"
#include "tests/Controllers/Login/qr_scan_support.h"
#include "os/camera/QRCodeReader.h"
#include "os/ui/ProgressHUD.h"
#include "tests/Helpers/tools_test_fixture.h"
#include "tests/support/QtText.h"

namespace {

using tltest::str;

class QRScannerTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        toolstest::ToolsTest::SetUp();
        permissions_.setStatus(os::PermissionKind::Camera, os::AuthorizationStatus::Authorized);
        // A plain screen lies at the bottom of the stack, so the scanner can be popped and covered
        // like any pushed screen.
        navigation_ = new os::NavigationController(new os::ViewController);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
    }
    // Pushes a new scanner without animation and drains the events, so its session is already
    // running on return when a camera is available and allowed. The navigation stack holds the
    // scanner; the returned pointer is of no use after it has been popped.
    TLQRCodeViewController* open() {
        auto* scanner = new TLQRCodeViewController;
        scanner->setTLQRCodeSuncessBlock([this](TLQRCodeViewController*, const QString& text) { results_ << "ok " + text; });
        scanner->setTLQRCodeFailBlock([this](TLQRCodeViewController*) { results_ << QStringLiteral("fail"); });
        scanner->setTLQRCodeCancleBlock([this](TLQRCodeViewController*) { results_ << QStringLiteral("cancel"); });
        navigation_->pushViewController(scanner, false);
        toolstest::drainEvents();
        return scanner;
    }
    QString shownHUDText() const { return shownHUD() ? shownHUD()->labelText() : QString(); }
    // False both when the capture has stopped and when none was ever made, so cases that care
    // about the difference look at lastCapture() themselves.
    bool running() const { return cameras_.lastCapture() && cameras_.lastCapture()->isRunning(); }

    os::FakeCameraDevices cameras_;
    // Declared after the devices it refers to. Members are destroyed in reverse order, so the
    // override ends before the fake devices go; the permissions below follow the same order.
    os::CameraDevicesOverride camerasScope_{cameras_};
    os::FakePermissions permissions_;
    os::PermissionsOverride permissionsScope_{permissions_};
    os::NavigationController* navigation_ = nullptr;
    QStringList results_;
    QTemporaryDir folder_;
};

// The rule is only that the text contains "http" somewhere; it need not be an address, as the
// second case shows. Success and failure both end the reading.
TEST_F(QRScannerTest, CodesWithHttpSucceedOthersFailAndTheCameraStops) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"https://school.example/mapi_v2/School/loginSchoolWithSite?token=1",
         "ok https://school.example/mapi_v2/School/loginSchoolWithSite?token=1"},
        {"scan me: http is somewhere in here", "ok scan me: http is somewhere in here"},
        {"no link at all", "fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        results_.clear();
        TLQRCodeViewController* scanner = open();
        ASSERT_TRUE(running());
        EXPECT_TRUE(scanner->isReading());
        // The picture is drawn anew for each scanner, since the code has to land inside that
        // scanner's crop frame.
        ASSERT_TRUE(qrtest::show(cameras_, qrtest::scannerFrame(scanner, QString::fromUtf8(c.text), folder_.path())));
        EXPECT_EQ(results_, QStringList{QString::fromUtf8(c.result)});
        EXPECT_FALSE(running());
        EXPECT_FALSE(scanner->isReading());
        // Stopped: the camera delivers nothing more.
        EXPECT_FALSE(cameras_.lastCapture()->playNextFrame());
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// Two kinds of nothing are told apart. An empty list reports a failure and leaves the camera on; a
// list holding one empty text reports a failure and stops it. Both are handed straight to the
// scanner's callback.
TEST_F(QRScannerTest, AnEmptyCodeFailsAndStopsWhileNoCodesFailAndReadingGoesOn) {
    TLQRCodeViewController* scanner = open();
    scanner->captureOutputDidOutputCodes({});
    EXPECT_EQ(results_, QStringList{"fail"});
    EXPECT_TRUE(running());
    scanner->captureOutputDidOutputCodes({QString()});
    EXPECT_EQ(results_, (QStringList{"fail", "fail"}));
    EXPECT_FALSE(running());
}

TEST_F(QRScannerTest, ACodeOutsideTheCropFrameIsNotRead) {
    TLQRCodeViewController* scanner = open();
    const QImage outside = qrtest::scannerFrame(scanner, QStringLiteral("https://outside.example/"), folder_.path(), false);
    ASSERT_TRUE(qrtest::show(cameras_, outside));
    // Not even a failure is reported: a frame without a code in the crop is passed over and the
    // reading goes on, which lets the second picture succeed in the same session.
    EXPECT_TRUE(results_.isEmpty());
    EXPECT_TRUE(running());
    // The whole frame holds the code: it is only the crop that keeps it out.
    EXPECT_EQ(os::QRCodeReader::read(outside).size(), 1);
    ASSERT_TRUE(qrtest::show(cameras_, qrtest::scannerFrame(scanner, QStringLiteral("https://inside.example/"), folder_.path())));
    EXPECT_EQ(results_, QStringList{"ok https://inside.example/"});
}

TEST_F(QRScannerTest, TheSessionTakesTheBestPresetTheCameraAccepts) {
    struct Case {
        QSet<os::CapturePreset> accepted;
        os::CapturePreset chosen;
    };
    const Case cases[] = {
        {{os::CapturePreset::Hd1920x1080, os::CapturePreset::Hd1280x720, os::CapturePreset::Photo}, os::CapturePreset::Hd1920x1080},
        {{os::CapturePreset::Hd1280x720, os::CapturePreset::Photo}, os::CapturePreset::Hd1280x720},
        {{os::CapturePreset::Photo}, os::CapturePreset::Photo},
    };
    for (const Case& c : cases) {
        // Choosing goes from 1920x1080 to 1280x720 to Photo and takes the first one accepted. A
        // camera that accepts the last two therefore gets 1280x720.
        cameras_.setPresets(c.accepted);
        TLQRCodeViewController* scanner = open();
        ASSERT_TRUE(scanner->qrSession());
        EXPECT_EQ(scanner->qrSession()->preset(), c.chosen);
        // The preview lies under every view of the screen.
        EXPECT_EQ(scanner->view()->subviews().first(), scanner->preview());
        EXPECT_EQ(str(scanner->scanCropView()->image().name()), "QRBack");
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(QRScannerTest, LeavingStopsShowingAgainStartsTheSameSession) {
    TLQRCodeViewController* scanner = open();
    os::FakeCameraCapture* capture = cameras_.lastCapture();
    EXPECT_EQ(capture->startCount(), 1);
    navigation_->pushViewController(new os::ViewController, false);
    toolstest::drainEvents();
    EXPECT_FALSE(running());
    EXPECT_FALSE(scanner->isReading());
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();
    // The same capture with a start count of 2 shows that the session was kept while the screen
    // was covered and started again, not built anew.
    EXPECT_EQ(cameras_.lastCapture(), capture);
    EXPECT_EQ(capture->startCount(), 2);
    EXPECT_TRUE(running());
    scanner->cancleQRCodeReading();
    EXPECT_EQ(results_, QStringList{"cancel"});
    EXPECT_FALSE(running());
}

TEST_F(QRScannerTest, TheLineStepsDownTheCropFrameAndJumpsBackToTheTop) {
    // The flag is static and so shared by all scanners. It is set at the start, so that the
    // outcome doesn't depend on earlier cases, and set again at the end for later ones.
    TLQRCodeViewController::setLineRestartFlag(true);
    TLQRCodeViewController* scanner = open();
    // The lowest position at which the line still fits in the crop frame. Reaching or passing it
    // makes the next step jump back.
    const double bottom = scanner->scanCropView()->frame().height() - scanner->line()->frame().height();
    const auto tick = [&] {
        // One thirtieth of a second is one step of the line, which moves it by 5 points.
        clock_.advance(std::chrono::duration_cast<os::Duration>(std::chrono::duration<double>(1.0 / 30)));
        toolstest::drainEvents();
    };
    tick();
    // The first step starts at the top.
    EXPECT_FALSE(TLQRCodeViewController::lineRestartFlag());
    EXPECT_DOUBLE_EQ(scanner->line()->frame().y(), 5);
    tick();
    EXPECT_DOUBLE_EQ(scanner->line()->frame().y(), 10);
    const double x = scanner->line()->frame().x();
    int steps = 2;
    // The limit of 1000 ends the loop if the line ever stops moving; the check after the loop then
    // fails instead of the test hanging.
    while (scanner->line()->frame().y() < bottom && steps < 1000) {
        tick();
        ++steps;
    }
    EXPECT_GE(scanner->line()->frame().y(), bottom);
    EXPECT_DOUBLE_EQ(scanner->line()->frame().x(), x);
    tick();
    // The jump takes a step of its own: the line goes to 0 and the flag is raised, and only the
    // following step moves it to 5.
    EXPECT_DOUBLE_EQ(scanner->line()->frame().y(), 0);
    EXPECT_TRUE(TLQRCodeViewController::lineRestartFlag());
    tick();
    EXPECT_DOUBLE_EQ(scanner->line()->frame().y(), 5);
    // A negative position flips the flag and leaves the line.
    scanner->line()->setFrame(os::Rect(x, -3, scanner->line()->frame().width(), scanner->line()->frame().height()));
    // The step just before started from the top and so cleared the flag, which means that a raised
    // flag here comes from the negative position.
    scanner->animationLine();
    EXPECT_TRUE(TLQRCodeViewController::lineRestartFlag());
    TLQRCodeViewController::setLineRestartFlag(true);
}

TEST_F(QRScannerTest, WithoutACameraTheCameraChecksMessageShowsAndNothingIsRead) {
    cameras_.setHasCamera(false);
    TLQRCodeViewController* scanner = open();
    EXPECT_EQ(shownHUDText(), QStringLiteral("该设备不支持拍照"));
    EXPECT_EQ(scanner->qrSession(), nullptr);
    EXPECT_EQ(scanner->preview(), nullptr);
    // The line still sweeps.
    EXPECT_TRUE(scanner->isReading());
    scanner->cancleQRCodeReading();
    EXPECT_EQ(results_, QStringList{"cancel"});
}

TEST_F(QRScannerTest, ARefusedCameraShowsTheSettingsAlert) {
    permissions_.setStatus(os::PermissionKind::Camera, os::AuthorizationStatus::Denied);
    TLQRCodeViewController* scanner = open();
    EXPECT_EQ(scanner->qrSession(), nullptr);
    // The refusal is noticed before any capture is created, so there is none to stop.
    EXPECT_EQ(cameras_.lastCapture(), nullptr);
    auto* alert = qobject_cast<os::AlertController*>(window()->rootViewController()->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(str(alert->message()), "请在“设置->隐私->相机”中打开本应用的访问权限");
}

}  // namespace
