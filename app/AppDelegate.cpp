/*
 * Takes the app through its launch and answers the system's events afterwards. Launch installs
 * routes, cache and colours, stores the window and then picks the first screen: the intro when the
 * app is new or has no stored school, otherwise that school's tabs under a launch view. The school
 * check answers through versionCheckCompleted, which puts in a new root controller and takes the
 * launch view away. Device tokens, opened URLs and remote notifications are handed on to the
 * configuration, the social SDK and the message manager.
 */
#include "app/AppDelegate.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Intro/IntroRoutes.h"
#include "Controllers/Intro/TLIntroImgViewController.h"
#include "Controllers/Intro/TLLaunchScreen.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Main/TLTabbarIconFont.h"
#include "Controllers/Web/TLURLProtocol.h"
#include "Controllers/Web/WebRoutes.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "Models/TLSiteData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "app/AppBundleExtraction.h"
#include "app/AppScreenHooks.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UsageStatistics.h"
#include "os/net/URLCache.h"
#include "os/ui/Appearance.h"
#include "os/ui/Application.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarController.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

namespace {

// Lessons cached whole by a run that was killed before its lists said so.
void restoreFinishedLessons() {
    // The lists belong to a user, so without a user id there is nothing to restore. A failure is
    // only logged and does not hold up the launch.
    const TLDownloadCacheLists lists = TLDownloadCacheLists::current();
    if (lists.userId().isEmpty())
        return;
    lists.restoreFinishedLessons([](std::optional<os::Error> error) {
        if (error)
            qWarning("The cached lessons' lists: %s", qPrintable(error->localizedDescription()));
    });
}

}  // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    // The window goes first: its screens may still ask for the delegate.
    m_window.reset();
}

AppDelegate* AppDelegate::current() {
    os::Application* application = os::Application::shared();
    // The cast gives null when the application runs with a delegate of another class, so callers
    // have to expect null in that case as well as before an application exists.
    return application ? dynamic_cast<AppDelegate*>(application->delegate()) : nullptr;
}

void AppDelegate::setWindow(std::unique_ptr<os::Window> window) { m_window = std::move(window); }

std::function<void()> AppDelegate::backgroundSessionCompletionHandler() const {
    // The handler is copied under the lock and returned, so the caller runs it with the mutex
    // free. A handler that sets a new one from inside itself therefore does not deadlock.
    std::lock_guard lock(m_handlerMutex);
    return m_backgroundSessionCompletionHandler;
}

void AppDelegate::setBackgroundSessionCompletionHandler(std::function<void()> handler) {
    std::lock_guard lock(m_handlerMutex);
    m_backgroundSessionCompletionHandler = std::move(handler);
}

// ---- Start-up ----

bool AppDelegate::didFinishLaunching(os::Application& application, const QVariantMap&) {
    installAppScreenHooks();
    // The screen hooks installed every feature's routes but the web host's,
    // which only the app links, and the launch advertisement.
    installWebRoutes();
    installAdvertisementRoute();
    application.setStatusBarStyle(os::StatusBarStyle::LightContent);
    os::net::URLCache::setShared(std::make_shared<os::net::URLCache>(kURLCacheMemoryCapacity, kURLCacheDiskCapacity));
    TLTools::watchOnNetworkReachability();
    TLURLProtocol::registerClass();
    // The look is set before the window and the first screens are made, so they are built with
    // these defaults already in place.
    customizeInterface();

    auto window = std::make_unique<os::Window>(os::Screen::main().bounds());
    window->setBackgroundColor(os::white());
    window->makeKeyAndVisible();
    // chooseFirstScreen and the methods it leads to use m_window without a null check, so the
    // window has to be stored before that call.
    m_window = std::move(window);

    TLConfig::sharedConfig()->updateSysSettings();
    restoreFinishedLessons();
    TLTabbarIconFont::setFontName(QStringLiteral("iconfont"));
    chooseFirstScreen();

    // The housekeeping above may have replaced the configuration: ask anew.
    if (!TLConfig::sharedConfig()->isRegisterSucceed())
        TLTools::appInstallStat();
    // Going through 1 makes the following 0 a real change even when the badge already stands at 0.
    application.setApplicationIconBadgeNumber(1);
    application.setApplicationIconBadgeNumber(0);
    // This has to come before configVendors, which schedules the study reminder; in the other
    // order the new reminder would be cancelled at once.
    application.cancelAllLocalNotifications();
    configVendors();
    return true;
}

void AppDelegate::chooseFirstScreen() {
    TLConfig* config = TLConfig::sharedConfig();
    // Past this check the stored school is known to exist, which is why its splashs can be read
    // below without another test.
    if (config->isFirstTimeOpen() || !config->siteData()) {
        showIntroHost();
        return;
    }

    config->requestSiteGlobalSettings();
    const std::shared_ptr<TLSiteData> site = config->siteData();
    // These tabs come from the stored school, so there is a root controller while the check is
    // under way. versionCheckCompleted builds a new set once the answer is there.
    os::TabBarController* tabs = TLTools::selectLaunchTab(site, site->splashs);
    tabs->setSelectedIndex(1);
    m_window->setRootViewController(tabs);

    os::View* launch = TLLoadLaunchScreenView();
    launch->setFrame(m_window->bounds());
    // The launch view is added to the window itself, not to the tabs, so it does not go away with
    // a change of root controller. removeLaunchView has to take it out on every path of
    // versionCheckCompleted.
    m_window->addSubview(launch);
    m_launchView = launch;

    // The answer may come after the delegate is gone. The callback holds only a weak reference to
    // m_alive and does not touch the delegate once that has expired.
    const std::weak_ptr<int> alive = m_alive;
    TLTools::checkSchoolAPIVersionByUrl(TLNetAPIClient::siteRootOfAPIBase(config->apiBaseURLString()).toString(),
                                        [this, alive](std::shared_ptr<TLSiteData> checked,
                                                      std::optional<os::Error> error) {
                                            if (alive.lock())
                                                versionCheckCompleted(std::move(checked), std::move(error));
                                        });
}

void AppDelegate::showIntroHost() {
    // Without pages the host enters the school built into the app at once
    // and puts the root tab controller in its place; the intro itself never
    // finishes here, so it needs no completion.
    m_window->setRootViewController(new TLIntroImgViewController(TLIntroImgViewController::FinishCallback()));
}

void AppDelegate::versionCheckCompleted(std::shared_ptr<TLSiteData> site, std::optional<os::Error> error) {
    // Only the error named "client_closed" stops here. Any other error, such as a failed
    // connection, falls through and the launch goes on with the stored school.
    if (error && error->userInfo().value(QStringLiteral("name")).toString() == QLatin1String("client_closed")) {
        // The school closed its app: the user chooses another school; the
        // stored one stays until then.
        TLHUDView::sharedInstance()->showError(*error);
        m_window->setRootViewController(new os::NavigationController(new TLEnterViewController));
        removeLaunchView();
        return;
    }

    TLConfig* config = TLConfig::sharedConfig();
    if (site) {
        config->setSiteData(site);
        TLTools::schoolLoginStat();
    }
    // A failed or incompatible check goes on with the stored school.
    const std::shared_ptr<TLSiteData> stored = config->siteData();
    os::TabBarController* tabs =
        TLTools::selectLaunchTab(stored, stored ? std::optional<QJsonArray>(stored->splashs) : std::nullopt);
    m_window->setRootViewController(tabs);

    // The callback captures nothing and works through shared objects alone, so unlike the school
    // check it needs no guard against a deleted delegate.
    TLTools::checkTokenValidity([](bool valid) {
        if (valid) {
            // Opens the user's message store.
            TLMessageManager::sharedManager();
            TLMessageManager::schoolEnabledIM();
            return;
        }
        // The configuration is read when the answer arrives, not when the check starts, so the
        // logout applies to the user and token held at that moment.
        TLConfig* current = TLConfig::sharedConfig();
        TLTools::userLogoutActionWithUserData(current->userData(), current->userToken());
    });
    removeLaunchView();
}

// The view is detached from the window before it is deleted, and the pointer is then cleared, so a
// second call finds nothing to do.
void AppDelegate::removeLaunchView() {
    if (m_launchView) {
        m_launchView->removeFromSuperview();
        delete m_launchView.data();
    }
    m_launchView = nullptr;
}

void AppDelegate::customizeInterface() {
    os::Appearance& look = os::Appearance::shared();
    const QColor orange = os::rgb(255, 114, 0);
    const QColor barBackground = os::rgb(249, 249, 249);

    look.navigationBar.translucent = false;
    look.navigationBar.shadowImage = os::Image::named(QStringLiteral("navShadow"));
    look.navigationBar.backgroundImage = os::Image();
    look.navigationBar.tintColor = os::rgb(113, 119, 125);
    look.navigationBar.barTintColor = barBackground;
    look.navigationBar.titleColor = os::rgb(43, 51, 59);

    look.tabBar.tintColor = orange;
    look.tabBar.barTintColor = barBackground;

    look.tabBarItem.titlePositionAdjustment = os::Point{0, -4};
    look.tabBarItem.titleColor = os::rgb(146, 146, 146);
    look.tabBarItem.selectedTitleColor = orange;
    look.tabBarItem.titleFont = os::systemFont(10);

    look.toolbar.tintColor = orange;
    look.searchBar.tintColor = orange;
    look.textField.tintColor = orange;
    look.textView.tintColor = orange;

    look.pageControl.pageIndicatorTintColor = os::rgb(216, 216, 216);
    look.pageControl.currentPageIndicatorTintColor = orange;

    look.switchControl.onTintColor = orange;

    look.tableView.sectionIndexColor = orange;
    look.tableView.sectionIndexBackgroundColor = os::clearColor();
    look.tableView.sectionIndexTrackingBackgroundColor = os::clearColor();
}

void AppDelegate::configVendors() {
    // The zip work runs off the main thread; the folder is filled only if
    // it is still empty when the extraction is done.
    TLExtractBuiltInBundleInBackground();
    TLSocialSDK::registerSharePlatforms();
    // The keyboard-avoidance toolbar has no counterpart here: text inputs
    // show no extra toolbar above the keyboard.

    os::UsageStatistics& statistics = os::UsageStatistics::current();
    // The statistics are configured before they start, so that the session begins with the channel
    // and the app's version already set.
    statistics.configure(QString(), QStringLiteral("App Store"), false, TLConfig::shortVersionString());
    statistics.start();

    scheduleStudyReminder();
}

// Plans a single reminder, counted from the current launch. Since each launch first cancels the
// pending local notifications, opening the app again before the reminder is due pushes it back by
// the full delay instead of adding a second one.
void AppDelegate::scheduleStudyReminder() {
    os::Application* application = os::Application::shared();
    if (!application)
        return;
    os::LocalNotification reminder;
    reminder.fireDate = QDateTime::currentDateTime().addSecs(kStudyReminderDelaySeconds);
    const QByteArray text = kStudyReminderText.toUtf8();
    // The translation is looked up by the UTF-8 source text in the "AppDelegate" context; if there
    // is none, the source text itself is shown.
    reminder.alertBody = QCoreApplication::translate("AppDelegate", text.constData());
    reminder.timeZone = QTimeZone::systemTimeZone();
    reminder.hasAction = true;
    application->scheduleLocalNotification(reminder);
}

// ---- Life cycle ----

void AppDelegate::didBecomeActive(os::Application& application) {
    application.setApplicationIconBadgeNumber(1);
    application.setApplicationIconBadgeNumber(0);
}

void AppDelegate::didEnterBackground(os::Application&) { TLMessageManager::sharedManager()->disconnectIMServer(); }

void AppDelegate::willEnterForeground(os::Application&) {}

void AppDelegate::willTerminate(os::Application&) {}

bool AppDelegate::handleOpenURL(os::Application&, const QUrl& url) {
    return TLSocialSDK::sharedClient()->handleRespURL(url);
}

bool AppDelegate::openURL(os::Application&, const QUrl& url, const QString&, const QVariant&) {
    return TLSocialSDK::sharedClient()->handleRespURL(url);
}

void AppDelegate::didReceiveLocalNotification(os::Application&, const os::LocalNotification&) {}

void AppDelegate::didRegisterUserNotificationSettings(os::Application&, unsigned) {}

void AppDelegate::handleActionWithIdentifier(os::Application&, const QString& identifier, const QVariantMap&,
                                             std::function<void()> completion) {
    if (identifier == kAcceptActionIdentifier)
        qInfo("ACCEPT_IDENTIFIER is clicked");
    // The completion runs for every identifier, not just the accept action, because the system
    // waits for it.
    if (completion)
        completion();
}

// Writes the token as lower-case hex in groups of eight digits between angle brackets. The five
// bytes 01 02 03 04 05 give "<01020304 05>": the last group may be shorter, and an empty token
// gives "<>".
QString AppDelegate::deviceTokenDescription(const QByteArray& deviceToken) {
    QString text = QStringLiteral("<");
    const QString hex = QString::fromLatin1(deviceToken.toHex());
    for (int i = 0; i < hex.size(); i += 8) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += hex.mid(i, 8);
    }
    return text + QLatin1Char('>');
}

QString AppDelegate::pushTokenFromDeviceToken(const QByteArray& deviceToken) {
    QString token = deviceTokenDescription(deviceToken);
    // Without brackets and spaces only the hex digits are left, so "<01020304 05>" becomes
    // "0102030405".
    token.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char(' '));
    return token;
}

void AppDelegate::didRegisterForRemoteNotifications(os::Application&, const QByteArray& deviceToken) {
    TLConfig* config = TLConfig::sharedConfig();
    // Without the school's push token the device token is dropped; the
    // session asks for remote notifications again once it is known.
    if (config->schoolAPIToken().isEmpty())
        return;
    const QString token = pushTokenFromDeviceToken(deviceToken);
    // The token is stored before it is registered, so the configuration already holds it when the
    // registration starts.
    config->setDeviceToken(token);
    TLTools::registerToPushCloudWithToken(token);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(os::Application&, const os::Error&) {}

void AppDelegate::didReceiveRemoteNotification(os::Application& application, const QVariantMap& payload) {
    // Callers without a completion share the path below; the empty function stands in for theirs.
    didReceiveRemoteNotification(application, payload, [](os::BackgroundFetchResult) {});
}

void AppDelegate::didReceiveRemoteNotification(os::Application& application, const QVariantMap& payload,
                                               std::function<void(os::BackgroundFetchResult)> completion) {
    // While the app is in use a notification does not move the user to another screen. The
    // completion still has to be called, here with NoData.
    if (application.applicationState() == os::ApplicationState::Active) {
        if (completion)
            completion(os::BackgroundFetchResult::NoData);
        return;
    }
    // Opened from the notification (or it arrived in the background): the
    // conversation opens only when the school has IM on.
    TLMessageManager::schoolEnabledIM([payload, completion = std::move(completion)](bool enabled) {
        if (enabled)
            os::NotificationCenter::defaultCenter().post(kJumpToMessageNotification, {}, payload);
        if (completion)
            completion(enabled ? os::BackgroundFetchResult::NewData : os::BackgroundFetchResult::NoData);
    });
}

void AppDelegate::handleEventsForBackgroundURLSession(os::Application&, const QString&, std::function<void()> completion) {
    // The handler is only stored here, not called; whoever finishes the session's work fetches it
    // through backgroundSessionCompletionHandler.
    setBackgroundSessionCompletionHandler(std::move(completion));
}

unsigned AppDelegate::supportedInterfaceOrientationsForWindow(os::Application&, os::Window*) { return m_mask; }
