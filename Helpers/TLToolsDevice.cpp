/*
 * Answers permission questions, builds download paths and drives screen orientation. The
 * permission checks return their verdict at once and, on refusal, may also show an alert that
 * leads to the system settings through showSettingAlertStr. allowRotation only picks a mask;
 * setOrientationMask hands it to the application delegate, while changeToOrientation turns the
 * device itself.
 */
#include "Helpers/TLTools.h"

#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLUserData.h"
#include "Helpers/TLOrientationMaskOwner.h"
#include "Helpers/TLScreenHooks.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UrlOpener.h"
#include "os/camera/CameraCapture.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/Permissions.h"
#include "os/ui/StatusBar.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace {

// Only an explicit refusal counts. Every other status lets the camera and photo checks return
// true, so a true result does not prove that access was granted.
bool refusedByUser(os::AuthorizationStatus status) {
    return status == os::AuthorizationStatus::Restricted || status == os::AuthorizationStatus::Denied;
}

}  // namespace

bool TLTools::isCameraAuthorized() {
    // The hardware is checked before the permission, so a device without a camera gets this
    // message and not an alert about a setting that could not help.
    if (!os::CameraDevices::current().hasCamera()) {
        TLScreens::showErrorMessage(QStringLiteral("该设备不支持拍照"));
        return false;
    }
    if (refusedByUser(os::Permissions::current().authorizationStatus(os::PermissionKind::Camera))) {
        showSettingAlertStr(QStringLiteral("请在“设置->隐私->相机”中打开本应用的访问权限"));
        return false;
    }
    return true;
}

bool TLTools::isPhotoLibraryAuthorized() {
    if (refusedByUser(os::Permissions::current().authorizationStatus(os::PermissionKind::PhotoLibrary))) {
        showSettingAlertStr(QStringLiteral("请在“设置->隐私->照片”中打开本应用的访问权限"));
        return false;
    }
    return true;
}

bool TLTools::isRemoteNotificationAuthorizedAlert(bool showAlert) {
    os::Application* application = os::Application::shared();
    // Without an application object the answer is the same as with no notification types enabled:
    // false, with the alert if asked for.
    if (application && application->currentUserNotificationTypes() != 0)
        return true;
    if (showAlert)
        showSettingAlertStr(QStringLiteral("关闭通知将无法接收对话，请在“设置->通知”中打开本应用的通知"));
    return false;
}

void TLTools::showSettingAlertStr(const QString& message) {
    os::Window* window = os::Window::keyWindow();
    os::AlertHelper::showAlertWithTitle(window ? window->rootViewController() : nullptr, QStringLiteral("提示"),
                                        message, QStringLiteral("取消"), {QStringLiteral("设置")},
                                        [](int buttonIndex) {
                                            // Index 1 is the settings button, the first after the
                                            // cancel button; other indexes leave the app where it
                                            // is.
                                            if (buttonIndex == 1)
                                                os::UrlOpener::shared().openURL(kAppSettingsURL);
                                        });
}

QString TLTools::getDownloadPathWithLessonId(const QString& lessonId, const QString& courseId, bool isM3u8Url) {
    const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
    // With nobody logged in the user part of the path is an empty string.
    const QString userId = user ? user->userIdentifier : QString();
    // The identifiers come from the school: each stays one folder name, so
    // none can lead outside the downloads folder; the media server's address
    // escapes the folder names once more, as it decodes them.
    const QString lessonPath = TLNetAPIClient::formatPath(u"%1/%2/%3/", {userId, courseId, lessonId});
    if (isM3u8Url)
        return TLDownloadTasks::storedAddress(TLNetAPIClient::escapedPath(lessonPath));
    // User 7, course 12 and lesson 30 give "/Downloads/7/12/30/" below the documents folder. The
    // trailing slash comes from the pattern, so callers can append a file name directly.
    return os::paths::documentsDir() + QStringLiteral("/Downloads/") + lessonPath;
}

bool TLTools::isCurrentDeviceLandscape() { return os::isLandscape(os::DeviceOrientationSource::current().orientation()); }

void TLTools::allowRotation(bool allow) {
    setOrientationMask(allow ? unsigned(os::InterfaceOrientationMaskAllButUpsideDown)
                             : unsigned(os::InterfaceOrientationMaskPortrait));
}

void TLTools::setOrientationMask(unsigned mask) {
    os::Application* application = os::Application::shared();
    // dynamic_cast yields null for a missing delegate as well as for one that does not own a mask;
    // in both cases the call changes nothing.
    auto* owner = application ? dynamic_cast<TLOrientationMaskOwner*>(application->delegate()) : nullptr;
    if (owner)
        owner->setMask(mask);
}

void TLTools::changeToOrientation(int orientation) {
    os::DeviceOrientationSource& device = os::DeviceOrientationSource::current();
    // Checked before the status bar is touched, so a device that cannot be turned keeps its status
    // bar as it was.
    if (!device.respondsToOrientationSetter())
        return;
    os::StatusBar::shared().setHidden(false);
    device.setOrientation(static_cast<os::DeviceOrientation>(orientation));
}
