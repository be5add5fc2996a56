/*
 * Exercises the TLTools helpers that depend on the device and the app's state: duration text,
 * address completion, download folders, orientation, permissions, the settings alert and the climb
 * through the view tree. Tests that need a device service put a fake in its place through a scoped
 * object on the stack, call the static helper, then read the outcome from its result, the fake,
 * the HUD or the alert on screen. Site, user and port are read from shared settings, so changing
 * one between two calls changes the second answer. Where a tap on an alert has an effect, the
 * tests run drainEvents before they look for it.
 */
#include "os/camera/FakeCameraCapture.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLTools.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UrlOpener.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Permissions.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TableViewCell.h"
#include "tests/Helpers/tools_device_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using devicetest::DeviceToolsTest;
using devicetest::drainEvents;

namespace {

// Hours are not wrapped into days: 90061 is 25 * 3600 + 61, hence 25:01:01. 3599 is the last value
// without an hour field, and 3725 = 3600 + 2 * 60 + 5 shows the zero padding behind an unpadded
// hour.
TEST(ToolsDuration, HoursOnlyFromAnHourOnMinutesAndSecondsAlwaysTwoDigits) {
    const std::pair<long, const char*> cases[] = {
        {0, "00:00"},       {59, "00:59"},        {60, "01:00"},         {3599, "59:59"},
        {3600, "1:00:00"},  {3725, "1:02:05"},    {36000, "10:00:00"},   {90061, "25:01:01"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TLTools::durationStringWithSeconds(seconds), QString::fromLatin1(text)) << seconds;
}

// An address that names a host stays as it is, even without a scheme; a bare path gets the site's
// host in front, with or without its own leading slash, and keeps its query.
TEST_F(DeviceToolsTest, AddressesWithoutAHostAreCompletedAgainstTheSite) {
    auto site = std::make_shared<TLSiteData>();
    site->host = QStringLiteral("http://127.0.0.1:18080");
    TLConfig::sharedConfig()->setSiteData(site);
    // Both sides are optional because "no address" and "an empty address" are different inputs,
    // and each has to come back as what it was.
    struct Case {
        std::optional<QUrl> url;
        std::optional<QUrl> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QUrl(), QUrl()},
        {QUrl("http://cdn.example.org/a.png"), QUrl("http://cdn.example.org/a.png")},
        {QUrl("//cdn.example.org/b.png"), QUrl("//cdn.example.org/b.png")},
        {QUrl("/files/avatar.png"), QUrl("http://127.0.0.1:18080/files/avatar.png")},
        {QUrl("files/avatar.png?size=2"), QUrl("http://127.0.0.1:18080/files/avatar.png?size=2")},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the check for a value comes first because an empty
        // optional must not be dereferenced.
        SCOPED_TRACE(c.url ? c.url->toString().toStdString() : "none");
        EXPECT_EQ(TLTools::completeURLWithHost(c.url), c.expected);
    }
    // Changes the object that the config was already given. The next expectation holds only if the
    // config shares that object and the host is read anew at each call. The host now has a path
    // and a trailing slash: the path is kept and the slash is not doubled.
    site->host = QStringLiteral("http://127.0.0.1:18080/school/");
    EXPECT_EQ(TLTools::completeURLWithHost(QUrl("files/a.png")), QUrl("http://127.0.0.1:18080/school/files/a.png"));
    // Without a site there is nothing to complete against.
    TLConfig::sharedConfig()->setSiteData(nullptr);
    EXPECT_EQ(TLTools::completeURLWithHost(QUrl("/files/a.png")), QUrl("/files/a.png"));
}

// The lesson is the first argument and the course the second, but the folders run user, course,
// lesson: "7", "3" for user 12 gives 12/3/7. The flag picks between the media server's address and
// the folder on disk, and both forms end in a slash.
TEST_F(DeviceToolsTest, DownloadLocationsAreUserCourseLessonFolders) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("12");
    TLConfig::sharedConfig()->setUserData(user);
    // No port has been set at this point, so this also pins the port used by default, 8080.
    EXPECT_EQ(TLTools::getDownloadPathWithLessonId("7", "3", true), QStringLiteral("http://127.0.0.1:8080/12/3/7/"));
    EXPECT_EQ(TLTools::getDownloadPathWithLessonId("7", "3", false),
              os::paths::documentsDir() + QStringLiteral("/Downloads/12/3/7/"));
    // The user at the time of the call.
    user = std::make_shared<TLUserData>();
    // A new user object replaces the first one, so a path remembered from the calls above would
    // still say 12 and fail here.
    user->userIdentifier = QStringLiteral("40");
    TLConfig::sharedConfig()->setUserData(user);
    EXPECT_EQ(TLTools::getDownloadPathWithLessonId("7", "3", false),
              os::paths::documentsDir() + QStringLiteral("/Downloads/40/3/7/"));
    // The media server's port follows its setting.
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, 28080);
    // Only the port differs from the default case; the folders after it are built as before.
    EXPECT_EQ(TLTools::getDownloadPathWithLessonId("7", "3", true), QStringLiteral("http://127.0.0.1:28080/40/3/7/"));
    // Identifiers from the school stay one folder each: none leads outside the downloads.
    EXPECT_EQ(TLTools::getDownloadPathWithLessonId("../../x", "..", false),
              os::paths::documentsDir() + QStringLiteral("/Downloads/40/%2E%2E/..%2F..%2Fx/"));
    // The address escapes the folder names once more: the folder %2E%2E becomes %252E%252E, so one
    // round of decoding gives back the name on disk and not "..". In the longer name escaping the
    // slashes is enough, since ..%2F..%2Fx as a whole is an ordinary name.
    EXPECT_EQ(TLTools::getDownloadPathWithLessonId("../../x", "..", true),
              QStringLiteral("http://127.0.0.1:28080/40/%252E%252E/..%252F..%252Fx/"));
}

// Lying flat or reporting nothing usable counts as not landscape, so the helper answers false for
// five of the seven values.
TEST_F(DeviceToolsTest, OnlyTheTwoLandscapeOrientationsCountAsLandscape) {
    os::FakeDeviceOrientation device;
    // Declared after the device, so it is destroyed before it and the override never outlives the
    // fake it refers to.
    os::DeviceOrientationOverride scope(device);
    const std::pair<os::DeviceOrientation, bool> cases[] = {
        {os::DeviceOrientation::Unknown, false},       {os::DeviceOrientation::Portrait, false},
        {os::DeviceOrientation::PortraitUpsideDown, false}, {os::DeviceOrientation::LandscapeLeft, true},
        {os::DeviceOrientation::LandscapeRight, true}, {os::DeviceOrientation::FaceUp, false},
        {os::DeviceOrientation::FaceDown, false},
    };
    for (const auto& [orientation, landscape] : cases) {
        device.setCurrentOrientation(orientation);
        EXPECT_EQ(TLTools::isCurrentDeviceLandscape(), landscape) << static_cast<int>(orientation);
    }
}

// Uses the desktop implementation instead of the fake, so the turn made by changeToOrientation has
// to come back through isCurrentDeviceLandscape.
TEST_F(DeviceToolsTest, TheDesktopDeviceStandsUprightUntilTurned) {
    os::LocalDeviceOrientation device;
    os::DeviceOrientationOverride scope(device);
    EXPECT_FALSE(TLTools::isCurrentDeviceLandscape());
    // The helper takes a plain int, hence the casts here and the need to cope with numbers outside
    // the enum: 42 below leaves the device at LandscapeRight.
    TLTools::changeToOrientation(static_cast<int>(os::DeviceOrientation::LandscapeRight));
    EXPECT_TRUE(TLTools::isCurrentDeviceLandscape());
    TLTools::changeToOrientation(42);  // not an orientation
    EXPECT_EQ(device.orientation(), os::DeviceOrientation::LandscapeRight);
    TLTools::changeToOrientation(static_cast<int>(os::DeviceOrientation::Portrait));
    EXPECT_FALSE(TLTools::isCurrentDeviceLandscape());
}

// The same request is made twice. Without the setter it must do nothing at all, neither turn the
// device nor touch the status bar; with it, the device is told once and the bar appears.
TEST_F(DeviceToolsTest, TurningShowsTheStatusBarOnlyOnADeviceThatAnswersTheSetter) {
    os::FakeDeviceOrientation device;
    os::DeviceOrientationOverride scope(device);
    // Starts hidden, as otherwise a bar that was shown could not be told from one left alone.
    os::StatusBar::shared().setHidden(true);

    device.setRespondsToOrientationSetter(false);
    TLTools::changeToOrientation(static_cast<int>(os::DeviceOrientation::LandscapeLeft));
    EXPECT_TRUE(os::StatusBar::shared().hidden());
    EXPECT_TRUE(device.setterCalls().isEmpty());

    device.setRespondsToOrientationSetter(true);
    TLTools::changeToOrientation(static_cast<int>(os::DeviceOrientation::LandscapeLeft));
    EXPECT_FALSE(os::StatusBar::shared().hidden());
    // Comparing the whole list also proves that the setter ran once and that the earlier, refused
    // request was not kept for later.
    EXPECT_EQ(device.setterCalls(), QList<os::DeviceOrientation>{os::DeviceOrientation::LandscapeLeft});
    EXPECT_TRUE(TLTools::isCurrentDeviceLandscape());
    // The status bar is shared by the whole process, so the state set here has to be undone. The
    // checks above are EXPECTs, which do not leave the test, so this line is reached even when one
    // fails.
    os::StatusBar::shared().reset();
}

// A mask of 0 means that nothing was chosen yet, and the app then answers portrait. 26 is 2 + 8 +
// 16, so it still contains the 2 that allowRotation(false) leaves behind.
TEST_F(DeviceToolsTest, AllowRotationSetsTheDelegatesMask) {
    EXPECT_EQ(delegate_->mask(), 0u);
    EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(window()), unsigned(os::InterfaceOrientationMaskPortrait));
    TLTools::allowRotation(true);
    EXPECT_EQ(delegate_->mask(), 26u);
    EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(window()), 26u);
    TLTools::allowRotation(false);
    EXPECT_EQ(delegate_->mask(), 2u);
}

// The hardware is checked before the permission: the first row has the permission granted and is
// still refused, with a HUD text instead of the alert. A permission not asked for yet counts as
// authorized and shows nothing.
TEST_F(DeviceToolsTest, CameraCheck) {
    struct Case {
        const char* label;
        bool hasCamera;
        os::AuthorizationStatus status;
        bool authorized;
        const char* hud;
        const char* alertMessage;
    };
    const Case cases[] = {
        {"no camera", false, os::AuthorizationStatus::Authorized, false, "该设备不支持拍照", nullptr},
        {"denied", true, os::AuthorizationStatus::Denied, false, nullptr,
         "请在“设置->隐私->相机”中打开本应用的访问权限"},
        {"restricted", true, os::AuthorizationStatus::Restricted, false, nullptr,
         "请在“设置->隐私->相机”中打开本应用的访问权限"},
        {"not asked yet", true, os::AuthorizationStatus::NotDetermined, true, nullptr, nullptr},
        {"granted", true, os::AuthorizationStatus::Authorized, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Fakes and overrides are built anew in each round, so no row sees the status of the one
        // before.
        os::FakeCameraDevices cameras;
        cameras.setHasCamera(c.hasCamera);
        os::CameraDevicesOverride camerasScope(cameras);
        os::FakePermissions permissions;
        permissions.setStatus(os::PermissionKind::Camera, c.status);
        os::PermissionsOverride permissionsScope(permissions);
        // Must come before the call, or a row that expects no HUD would read the text left by the
        // first row.
        clearHUD();

        EXPECT_EQ(TLTools::isCameraAuthorized(), c.authorized);
        EXPECT_EQ(hudText(), c.hud ? QString::fromUtf8(c.hud) : QString());
        os::AlertController* alert = shownAlert();
        // Compares presence in both directions and stops on a mismatch, so inside the block below
        // alertMessage is known not to be null.
        ASSERT_EQ(alert != nullptr, c.alertMessage != nullptr);
        if (alert) {
            EXPECT_EQ(alert->alertTitle(), QStringLiteral("提示"));
            EXPECT_EQ(alert->message(), QString::fromUtf8(c.alertMessage));
            EXPECT_EQ(actionTitles(alert), (QStringList{"取消", "设置"}));
        }
        // Takes the alert down so that the next row does not find it and mistake it for its own.
        dismissAlert();
    }
}

// Follows the same rule as the camera for the four statuses, but without a hardware check. An
// alert has to be there exactly when the answer is no.
TEST_F(DeviceToolsTest, PhotoLibraryCheck) {
    const std::pair<os::AuthorizationStatus, bool> cases[] = {
        {os::AuthorizationStatus::Denied, false},
        {os::AuthorizationStatus::Restricted, false},
        {os::AuthorizationStatus::NotDetermined, true},
        {os::AuthorizationStatus::Authorized, true},
    };
    for (const auto& [status, authorized] : cases) {
        SCOPED_TRACE(os::authorizationStatusName(status).toStdString());
        os::FakePermissions permissions;
        permissions.setStatus(os::PermissionKind::PhotoLibrary, status);
        os::PermissionsOverride scope(permissions);
        EXPECT_EQ(TLTools::isPhotoLibraryAuthorized(), authorized);
        os::AlertController* alert = shownAlert();
        ASSERT_EQ(alert == nullptr, authorized);
        if (alert) {
            EXPECT_EQ(alert->message(), QStringLiteral("请在“设置->隐私->照片”中打开本应用的访问权限"));
        }
        dismissAlert();
    }
}

// The flag decides about the alert, not about the answer: with nothing registered the result is
// false both times. Once a kind of notification is registered the answer is true, and no alert
// shows even with the flag set.
TEST_F(DeviceToolsTest, RemoteNotificationCheckAsksOnlyWhenToldTo) {
    EXPECT_FALSE(TLTools::isRemoteNotificationAuthorizedAlert(false));
    EXPECT_EQ(shownAlert(), nullptr);

    EXPECT_FALSE(TLTools::isRemoteNotificationAuthorizedAlert(true));
    ASSERT_NE(shownAlert(), nullptr);
    EXPECT_EQ(shownAlert()->message(),
              QStringLiteral("关闭通知将无法接收对话，请在“设置->通知”中打开本应用的通知"));
    dismissAlert();

    app_->registerUserNotificationSettings(1 << 2);  // alerts only
    EXPECT_TRUE(TLTools::isRemoteNotificationAuthorizedAlert(true));
    EXPECT_EQ(shownAlert(), nullptr);
}

// Action 0 closes the alert without opening anything, action 1 opens the settings page.
TEST_F(DeviceToolsTest, SettingsAlertOpensTheAppsSettingsPageOnlyOnSettings) {
    os::RecordingUrlOpener opener;
    TLTools::showSettingAlertStr(QStringLiteral("message"));
    ASSERT_NE(shownAlert(), nullptr);
    shownAlert()->tapAction(0);
    drainEvents();
    EXPECT_TRUE(opener.openedURLs().isEmpty());

    TLTools::showSettingAlertStr(QStringLiteral("message"));
    ASSERT_NE(shownAlert(), nullptr);
    shownAlert()->tapAction(1);
    drainEvents();
    // The same recorder covers both rounds, so a single entry also shows that the first tap opened
    // nothing later on.
    EXPECT_EQ(opener.openedURLs(), QList<QUrl>{QUrl(QStringLiteral("app-settings:"))});
    EXPECT_EQ(shownAlert(), nullptr);
}

// The climb goes from the superview upwards to the first view controller and accepts it if a
// navigation container holds it. A view directly on the screen and one nested deeper both lead to
// the same screen.
TEST_F(DeviceToolsTest, TheNearestScreenInANavigationContainerOwnsAView) {
    auto* navigation = new os::NavigationController(new os::ViewController);
    window()->setRootViewController(navigation);
    os::ViewController* screen = navigation->topViewController();
    auto* grid = new os::View;
    auto* cellView = new os::View;
    grid->addSubview(cellView);
    screen->view()->addSubview(grid);

    EXPECT_EQ(TLTools::viewControllerHasNavgation(cellView), screen);
    EXPECT_EQ(TLTools::viewControllerHasNavgation(grid), screen);
    // The walk starts at the superview: a screen's own root view finds the
    // screen above it, here none with a navigation container.
    EXPECT_EQ(TLTools::viewControllerHasNavgation(screen->view()), nullptr);
    // Null is a valid input and gives null, so callers may pass a view they failed to find.
    EXPECT_EQ(TLTools::viewControllerHasNavgation(nullptr), nullptr);

    // A screen outside any navigation container does not count.
    auto* plain = new os::ViewController;
    window()->setRootViewController(plain);
    auto* loose = new os::View;
    plain->view()->addSubview(loose);
    EXPECT_EQ(TLTools::viewControllerHasNavgation(loose), nullptr);
}

// From icon the climb passes button and the content view before it reaches the cell; from button
// it is one step shorter. A view without a superview, or the cell itself outside a table, ends in
// null.
TEST_F(DeviceToolsTest, TheNearestTableCellAboveAView) {
    os::TableViewCell cell(os::TableViewCellStyle::Default, QStringLiteral("cell"));
    auto* button = new os::View;
    auto* icon = new os::View;
    cell.contentView()->addSubview(button);
    button->addSubview(icon);
    EXPECT_EQ(TLTools::currentCellForSubView(icon), &cell);
    EXPECT_EQ(TLTools::currentCellForSubView(button), &cell);
    // The walk starts at the superview.
    EXPECT_EQ(TLTools::currentCellForSubView(&cell), nullptr);
    os::View loose;
    EXPECT_EQ(TLTools::currentCellForSubView(&loose), nullptr);
}

}  // namespace
