#pragma once

#include "os/foundation/Error.h"

#include <QJsonArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class TLSiteData;
class TLUserData;

namespace os {
class TabBarController;
class TableViewCell;
class View;
class ViewController;
}  // namespace os

// App-wide helper operations (class operations only): defaults archiving,
// entering and switching schools, the login session, push and statistics
// registration, cache reset, the HTML bundle, the network gate and small
// device and view utilities. Main thread only.
class TLTools {
public:
    TLTools() = delete;

    // ---- Defaults archiving (TLTools.cpp) ----

    // Stores the keyed archive of `object` (see os::KeyedArchiver: a record
    // held as os::ArchivablePtr, or lists and maps of values) under `key` in
    // the standard user defaults and synchronises. An object that cannot be
    // archived removes the key.
    static void archiveDataToDefaults(const QVariant& object, const QString& key);
    // The object unarchived from the data under `key`; invalid when the key
    // is absent or its data is not a readable archive.
    static QVariant unarchiveDataFromDefaultsWithKey(const QString& key);
    // Removes `key` and synchronises.
    static void removeArchivedDataWithKey(const QString& key);

    // ---- Schools: compatibility check and switching (TLToolsSchool.cpp) ----

    // The app's mobile API version, which a school's API range must hold.
    static constexpr double kMobileAPIVersion = 3.5;
    // Server versions above this one get the newer screen generation.
    static inline const QString kScreenGenerationVersion = QStringLiteral("8.0.13");
    // User-defaults keys of the school history and of the last checked version.
    static inline const QString kSitesListKey = QStringLiteral("SitesListDataCache");
    static inline const QString kSiteVersionKey = QStringLiteral("SiteVersion");

    using SiteCheckBlock = std::function<void(std::shared_ptr<TLSiteData> site, std::optional<os::Error> error)>;
    // Asks the school at `url` (its site root) for its system information and
    // site record and checks the app's API version against the school's range.
    // Out of range, the block gets neither site nor error and an alert says
    // which side is too old, on the key window's screen as it is after the
    // block has run.
    static void checkSchoolAPIVersionByUrl(const QString& url, SiteCheckBlock block = {});
    // Enters the school at `url`, chosen on `viewController`.
    static void requestSchoolSiteData(const QString& url, bool firstTimeLogin, os::ViewController* viewController);
    // Enters the school of a scanned QR code with the user it carries;
    // `viewController` is the scanning (or login) screen.
    static void qrViewController(os::ViewController* viewController, const QString& result);
    // A new root tab controller of the generation the site's server version
    // calls for (after the HTML bundle was reset); the caller owns it.
    static os::TabBarController* selectLaunchTab(const std::shared_ptr<TLSiteData>& siteData,
                                                 const std::optional<QJsonArray>& splashList);
    // Whether server version `version` selects the newer screen generation
    // (compares greater than "8.0.13" as numeric strings).
    static bool isNewerScreenGeneration(const QString& version);
    // The same for a site's server version; no site is the older generation.
    static bool isNewerScreenGeneration(const std::shared_ptr<TLSiteData>& site);

    // ---- Login session, push and statistics (TLToolsSession.cpp) ----

    static inline const QString kUserLoginNotification = QStringLiteral("UserLogin");
    static inline const QString kUserLogoutNotification = QStringLiteral("UserLogout");

    static void userLoginActionWithUserData(std::shared_ptr<TLUserData> userData, const QString& userToken);
    static void userLogoutActionWithUserData(std::shared_ptr<TLUserData> userData, const QString& userToken,
                                             std::function<void(bool succeeded)> callback = {});
    static void checkTokenValidity(std::function<void(bool valid)> block);
    // The login gate: true when nobody is logged in (the configuration does
    // not hold both a user token and a user record); with `present`, the
    // login screen is then presented.
    static bool shouldLoginFirstByPresentingView(bool present);
    static void registerToPushCloudWithToken(const QString& deviceToken);
    static void unregisterToPushCloudWithUserID(const QString& userID);
    static void requestSchoolAPIToken();
    static void registerPushService();
    static void appInstallStat();
    static void schoolLoginStat();
    static void registSchoolWithDevice(bool isRetry);
    static QVariantMap deviceInfo();
    static QString platform();
    static QString encryptFieldString(const QString& text);

    // ---- Cache reset and the HTML bundle (TLToolsCache.cpp) ----

    // Clears the data-cache keys of the explore and contact screens; with
    // `reset`, also resets downloads, configuration, API clients, IM managers
    // and the data cache.
    static void clearExistCacheWithReset(bool reset);
    using UnzipBlock = std::function<void(bool succeeded, std::optional<os::Error> error)>;
    // Fills an empty "www/main/" of the documents folder from the built-in
    // bundle of the configured school's generation.
    static void unzipHtmlFiles(UnzipBlock block = {});
    // Empties "www/main/" and extracts the built-in bundle into it again.
    static void resetHtmlFiles();

    // ---- Network gate, permissions and device utilities (TLToolsDevice.cpp) ----

    static inline const QString kNetworkReachableNotification = QStringLiteral("NetworkReachable");
    // The app's own page in the system settings.
    static inline const QUrl kAppSettingsURL = QUrl(QStringLiteral("app-settings:"));

    static void watchOnNetworkReachability();
    static bool isNetworkReachable();
    // -1 unknown, 0 not reachable, 1 cellular, 2 Wi-Fi.
    static int networkStatusType();
    static void cellularNetworkAlert(std::function<void(bool allowed, int status)> block);
    static bool isCameraAuthorized();
    static bool isPhotoLibraryAuthorized();
    static bool isRemoteNotificationAuthorizedAlert(bool showAlert);
    static void showSettingAlertStr(const QString& message);
    static QString getDownloadPathWithLessonId(const QString& lessonId, const QString& courseId, bool isM3u8Url);
    static std::optional<QUrl> completeURLWithHost(const std::optional<QUrl>& url);
    static QString durationStringWithSeconds(long seconds);
    static bool isCurrentDeviceLandscape();
    static void allowRotation(bool allow);
    // The app delegate's orientation mask (an os::InterfaceOrientationMask:
    // 2 portrait, 26 all but upside down, 30 all four).
    static void setOrientationMask(unsigned mask);
    static void changeToOrientation(int orientation);
    static os::ViewController* viewControllerHasNavgation(os::View* view);
    static os::TableViewCell* currentCellForSubView(os::View* view);
    static void configHttpMock();
};
