/*
 * Gives the default answers to application events: launching succeeds, URLs are refused and plain
 * notices are ignored. Some methods pass the event on to a simpler or fuller variant, so handling
 * one of the pair can serve both. Defaults that receive a completion call it at once, since they
 * start no work that could end later.
 */
#include "os/ui/AppDelegate.h"

namespace os {

bool ApplicationDelegate::didFinishLaunching(Application&, const QVariantMap&) { return true; }
void ApplicationDelegate::didBecomeActive(Application&) {}
void ApplicationDelegate::willResignActive(Application&) {}
void ApplicationDelegate::didEnterBackground(Application&) {}
void ApplicationDelegate::willEnterForeground(Application&) {}
void ApplicationDelegate::willTerminate(Application&) {}

bool ApplicationDelegate::handleOpenURL(Application&, const QUrl&) { return false; }

// Passes on the URL alone, so the event counts as handled only if handleOpenURL() says so.
bool ApplicationDelegate::openURL(Application& application, const QUrl& url, const QString&, const QVariant&) {
    return handleOpenURL(application, url);
}

void ApplicationDelegate::didReceiveLocalNotification(Application&, const LocalNotification&) {}
void ApplicationDelegate::didRegisterUserNotificationSettings(Application&, unsigned) {}

void ApplicationDelegate::handleActionWithIdentifier(Application&, const QString&, const QVariantMap&,
                                                     std::function<void()> completion) {
    // Checked first because calling an empty std::function throws.
    if (completion)
        completion();
}

void ApplicationDelegate::didRegisterForRemoteNotifications(Application&, const QByteArray&) {}
void ApplicationDelegate::didFailToRegisterForRemoteNotifications(Application&, const Error&) {}

void ApplicationDelegate::didReceiveRemoteNotification(Application& application, const QVariantMap& payload) {
    // The fuller variant expects a completion; this one discards the fetch result, as the caller
    // asked for none.
    didReceiveRemoteNotification(application, payload, [](BackgroundFetchResult) {});
}

void ApplicationDelegate::didReceiveRemoteNotification(Application&, const QVariantMap&,
                                                       std::function<void(BackgroundFetchResult)> completion) {
    if (completion)
        completion(BackgroundFetchResult::NoData);
}

void ApplicationDelegate::handleEventsForBackgroundURLSession(Application&, const QString&,
                                                              std::function<void()> completion) {
    if (completion)
        completion();
}

unsigned ApplicationDelegate::supportedInterfaceOrientationsForWindow(Application&, Window*) { return 0; }

}  // namespace os
