/*
 * Takes the user into a school, either by address or by scanned QR code. Both ways compare the
 * app's API version with the school's range, log the current user out, store the new site, clear
 * the old school's state and install a new root tab controller. The address way asks for system
 * information first and the site record second; the QR way gets the site and user from the code
 * and asks for system information afterwards. The steps are chained through callbacks, so screens
 * are held by QPointer and checked before use.
 */
#include "Helpers/TLTools.h"
#include "Helpers/TLSchoolCheckAnswer.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLSchoolHistory.h"
#include "Helpers/TLScreenHooks.h"
#include "Models/TLMetaData.h"
#include "Models/TLQRData.h"
#include "Models/TLSiteData.h"
#include "Models/TLSysInfoData.h"
#include "Models/TLUserData.h"
#include "os/foundation/UrlOpener.h"
#include "os/foundation/UserDefaults.h"
#include "os/foundation/Version.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarController.h"
#include "os/ui/Window.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace {

// The fixed context "TLTools" lets free functions here look up the same translations as the class.
QString tr(const char* text) { return QCoreApplication::translate("TLTools", text); }

// A range bound read as a single-precision decimal the way the platform
// reads a text's float value: the leading number of a text ("3.5", " 4 ",
// "3.6beta"), a JSON number as it is, anything else 0.
float decimalValue(const QJsonValue& value) {
    if (value.isDouble())
        return static_cast<float>(value.toDouble());
    if (!value.isString())
        return 0;
    // The pattern is anchored at the start: ".5" reads 0.5 and "-1e2" reads -100, but "v3.5" does
    // not match and gives 0.
    static const QRegularExpression leadingNumber(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))"));
    const QRegularExpressionMatch match = leadingNumber.match(value.toString());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const float number = match.captured(1).toFloat(&ok);
    // A number too large for a float, such as "1e99", fails the conversion and reads 0.
    return ok ? number : 0;
}

// Both bounds are inclusive: with the app at 3.5, a range of 3.5 to 3.5 is accepted. The defaults
// of 0 for both fail the max check, so a school without a range is treated as too old.
struct VersionRange {
    float min = 0;
    float max = 0;
};

// A missing site or range reads 0 for both bounds.
VersionRange rangeOf(const std::shared_ptr<TLSiteData>& site) {
    if (!site)
        return {};
    return {decimalValue(site->apiVersionRange.value(QLatin1String("min"))),
            decimalValue(site->apiVersionRange.value(QLatin1String("max")))};
}

// Narrowed to float so that it compares equal to a bound parsed as float; a double could differ
// from it in the last digits for values such as 3.6.
constexpr float kAppAPIVersion = static_cast<float>(TLTools::kMobileAPIVersion);

// "客户端版本过低，请升级" once the maker's update file has answered, with its
// download address behind "升级" (nothing to open when it failed).
void showAppTooOldAlert(std::function<os::ViewController*()> host) {
    // The host is a function, not a pointer, because it is called only when the update information
    // arrives, and the screen may have changed by then.
    TLMetaData::requestMetaDataWithBlock(
        [host = std::move(host)](std::shared_ptr<TLMetaData> meta, std::optional<os::Error>) {
            const QString updateUrl = meta ? meta->updateUrl : QString();
            os::AlertHelper::showAlertWithTitle(host(), tr("提示"), tr("客户端版本过低，请升级"), tr("取消"),
                                                {tr("升级")}, [updateUrl](int buttonIndex) {
                                                    if (buttonIndex == 1 && !updateUrl.isEmpty())
                                                        os::UrlOpener::shared().openWebURL(QUrl(updateUrl));
                                                });
        });
}

void showSchoolTooOldAlert(os::ViewController* host) {
    os::AlertHelper::showAlertWithTitle(host, tr("提示"), tr("网校版本过低，请联系管理员升级"), tr("知道了"), {},
                                        [](int) {});
}

// Makes `root` (on tab 0) the root of the application delegate's window.
void installRoot(os::TabBarController* root) {
    // Takes ownership of `root`: it goes to the window, or is deleted here when there is no window
    // to take it.
    if (!root) {
        qWarning("TLTools: no root tab controller to show the school in");
        return;
    }
    root->setSelectedIndex(0);
    os::Application* application = os::Application::shared();
    os::Window* window = application && application->delegate() ? application->delegate()->window() : nullptr;
    if (!window) {
        qWarning("TLTools: no application window to show the school in");
        delete root;
        return;
    }
    window->setRootViewController(root);
}

// `then` runs whether or not the logout succeeded, so a failed logout request does not keep the
// user out of the new school.
void logOutCurrentUser(std::function<void()> then) {
    TLConfig* config = TLConfig::sharedConfig();
    TLTools::userLogoutActionWithUserData(config->userData(), config->userToken(),
                                          [then = std::move(then)](bool) { then(); });
}

void enterCheckedSchool(const std::shared_ptr<TLSiteData>& site, bool firstTimeLogin,
                        QPointer<os::ViewController> screen) {
    // The site must be stored first: selectLaunchTab extracts the HTML package of the configured
    // school, which would otherwise still be the previous one.
    TLStoreEnteredSchool(site);

    // The splash list is passed on only for a first login; nullopt tells makeRootTab that there is
    // none, which differs from an empty list.
    installRoot(TLTools::selectLaunchTab(site, firstTimeLogin ? std::optional<QJsonArray>(site->splashs)
                                                              : std::nullopt));
    // The screen may have been destroyed during the requests or when the root was replaced; the
    // QPointer is then null and nothing is left to close.
    if (!screen)
        return;
    // A presented screen is dismissed; one pushed on a navigation stack is popped back to the
    // stack's root instead.
    if (screen->presentingViewController())
        screen->dismissViewControllerAnimated(false);
    else if (os::NavigationController* navigation = screen->navigationController())
        navigation->popToRootViewControllerAnimated(false);
}

// Counterpart of enterCheckedSchool for a scanned code, which also logs in the user it carries.
// The login comes after clearExistCacheWithReset(true), since that call resets the configuration
// and runs the per-user resets.
void enterScannedSchool(const std::shared_ptr<TLQRData>& data, const std::shared_ptr<TLSysInfoData>& info) {
    const std::shared_ptr<TLSiteData>& site = data->siteData;
    TLConfig* config = TLConfig::sharedConfig();
    config->setApiBaseURLString(site->url.toString(QUrl::FullyEncoded));
    // If the system information request failed, the version is empty and selectLaunchTab picks the
    // older screen generation.
    site->systemVersion = info ? info->version : QString();
    config->setSiteData(site);
    TLTools::clearExistCacheWithReset(true);
    installRoot(TLTools::selectLaunchTab(site, site->splashs));
    TLTools::registSchoolWithDevice(false);
    TLTools::schoolLoginStat();
    // Fetched anew, as clearExistCacheWithReset(true) has reset the shared configuration since
    // `config` was taken.
    TLConfig::sharedConfig()->requestSiteGlobalSettings();
    TLTools::userLoginActionWithUserData(data->userData, data->token);
    const QString nickname = data->userData ? data->userData->nickname : QString();
    // The history entry carries the user's nickname, or the not-logged-in name when there is no
    // user or the nickname is empty.
    TLSchoolHistory::record(site, nickname.isEmpty() ? TLSchoolHistory::notLoggedInName() : nickname);
}

}  // namespace

bool TLTools::isNewerScreenGeneration(const QString& version) {
    // The comparison is strict: "8.0.14" is newer, "8.0.13" is not, and neither is "8.0.9",
    // because the parts compare as numbers. An empty version counts as older.
    return !version.isEmpty() && os::compareVersions(version, kScreenGenerationVersion) > 0;
}

bool TLTools::isNewerScreenGeneration(const std::shared_ptr<TLSiteData>& site) {
    return site && isNewerScreenGeneration(site->systemVersion);
}

void TLTools::checkSchoolAPIVersionByUrl(const QString& url, SiteCheckBlock block) {
    // Both nested callbacks share this one block; it may be empty, so each call tests it first.
    auto answer = std::make_shared<SiteCheckBlock>(std::move(block));
    TLSysInfoData::requestSysInfoDataBySite(url, [answer](std::shared_ptr<TLSysInfoData> info,
                                                          std::optional<os::Error> error) {
        if (error || !info) {
            if (*answer)
                (*answer)(nullptr, error);
            return;
        }
        TLSiteData::requestSiteDataByHost(info->mobileApiUrl, [answer, info](std::shared_ptr<TLSiteData> site,
                                                                             std::optional<os::Error> error) {
            if (error || !site) {
                if (*answer)
                    (*answer)(nullptr, error);
                return;
            }
            const VersionRange range = rangeOf(site);
            // The site record gets its server version from the system information; screen
            // generation is later chosen by it.
            site->systemVersion = info->version;
            if (range.min > kAppAPIVersion) {
                // Passed uncalled, so the host is looked up when the update information arrives.
                showAppTooOldAlert(TLKeyWindowPresentationHost);
                if (*answer)
                    (*answer)(nullptr, std::nullopt);
                return;
            }
            if (range.max < kAppAPIVersion) {
                // The answer may put a new root in place (at start-up it
                // does): the alert goes on the screen that is there after it.
                if (*answer)
                    (*answer)(nullptr, std::nullopt);
                showSchoolTooOldAlert(TLKeyWindowPresentationHost());
                return;
            }
            if (!*answer)
                return;
            // Reached only when the range holds the app's version and there is a block to answer,
            // so a rejected school leaves the last checked version untouched.
            os::UserDefaults& defaults = os::UserDefaults::standard();
            defaults.setValue(kSiteVersionKey, info->version);
            defaults.synchronize();
            (*answer)(site, std::nullopt);
        });
    });
}

void TLTools::requestSchoolSiteData(const QString& url, bool firstTimeLogin, os::ViewController* viewController) {
    TLScreens::showLoading();
    // Guards against the screen being closed while the check and the logout are under way.
    QPointer<os::ViewController> screen(viewController);
    checkSchoolAPIVersionByUrl(url, TLEnterCheckedSchoolAfterLogout([firstTimeLogin, screen](const auto& site) {
                                   enterCheckedSchool(site, firstTimeLogin, screen);
                               }));
}

// Order matters here. The address and site are set before the reset, so that the data cache opened
// next belongs to the new school, and the registration and statistics calls come after it, once
// the API clients have been reset.
void TLStoreEnteredSchool(const std::shared_ptr<TLSiteData>& site) {
    TLConfig* config = TLConfig::sharedConfig();
    config->setApiBaseURLString(site->url.toString(QUrl::FullyEncoded));
    config->setSiteData(site);
    TLTools::clearExistCacheWithReset(true);
    TLSchoolHistory::record(site, TLSchoolHistory::notLoggedInName());
    TLTools::registSchoolWithDevice(false);
    TLTools::schoolLoginStat();
    TLConfig::sharedConfig()->requestSiteGlobalSettings();
}

// Wraps `enter` as an answer for checkSchoolAPIVersionByUrl. An error shows its "message" text, or
// a general one when that is empty. Neither site nor error is what an out-of-range check gives:
// its alert is handled there, so only the loading display is removed.
std::function<void(std::shared_ptr<TLSiteData>, std::optional<os::Error>)> TLEnterCheckedSchoolAfterLogout(
    std::function<void(const std::shared_ptr<TLSiteData>&)> enter) {
    return [enter = std::move(enter)](std::shared_ptr<TLSiteData> site, std::optional<os::Error> error) {
        if (error) {
            QString message = error->userInfo().value(QStringLiteral("message")).toString();
            if (message.isEmpty())
                message = tr("未搜索到网校信息");
            TLScreens::showErrorMessage(message);
            return;
        }
        TLScreens::dismissHUD();
        if (!site)
            return;
        // The logout goes first because it needs the old user and token, which entering the school
        // clears from the configuration.
        logOutCurrentUser([site, enter] { enter(site); });
    };
}

void TLTools::qrViewController(os::ViewController* viewController, const QString& result) {
    QPointer<os::ViewController> screen(viewController);
    TLQRData::enterByQR(QStringLiteral("%1&version=2").arg(result), [screen](std::shared_ptr<TLQRData> data,
                                                                             std::optional<os::Error> error) {
        if (!data || error) {
            // The scanning screen is popped from the message's callback, and only if it still
            // exists and sits on a navigation stack.
            TLScreens::showErrorMessage(tr("二维码信息有误"), [screen] {
                if (os::NavigationController* navigation = screen ? screen->navigationController() : nullptr)
                    navigation->popViewControllerAnimated(true);
            });
            return;
        }
        const VersionRange range = rangeOf(data->siteData);
        if (range.min > kAppAPIVersion) {
            showAppTooOldAlert([screen]() -> os::ViewController* { return screen.data(); });
            return;
        }
        if (range.max < kAppAPIVersion) {
            showSchoolTooOldAlert(screen.data());
            return;
        }
        // The site cannot be null here: a missing one reads 0 as its max and has already returned
        // at the check above.
        TLSysInfoData::requestSysInfoDataBySite(
            data->siteData->host, [data](std::shared_ptr<TLSysInfoData> info, std::optional<os::Error>) {
                // The error is ignored on purpose of the flow: entering goes on with a null
                // `info`, which enterScannedSchool turns into an empty version.
                logOutCurrentUser([data, info] { enterScannedSchool(data, info); });
            });
    });
}

os::TabBarController* TLTools::selectLaunchTab(const std::shared_ptr<TLSiteData>& siteData,
                                               const std::optional<QJsonArray>& splashList) {
    // The bundle is replaced before the tab controller is built, so its screens find the files of
    // the configured school's generation.
    resetHtmlFiles();
    return TLScreens::makeRootTab(isNewerScreenGeneration(siteData), splashList);
}
