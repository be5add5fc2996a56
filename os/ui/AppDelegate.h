#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace os {

class Application;
class Window;
struct LocalNotification;

// What the background fetch of a remote notification reports back.
enum class BackgroundFetchResult { NewData, NoData, Failed };

// The application's delegate: the hooks through which the application loop
// tells the app about its life (start, activity, background, termination)
// and hands it what the system delivers (URLs to open, remote and local
// notifications, device tokens, background session events). Every hook
// has a default that does nothing (or answers no), so an app overrides the
// ones it needs. Called on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The app's main window (the one made at start-up), if it keeps one.
    virtual Window* window() const { return nullptr; }

    // Start-up; `options` says why the app was launched (empty for a plain
    // launch). The return value is kept and otherwise ignored, as on the phone.
    virtual bool didFinishLaunching(Application& application, const QVariantMap& options);
    virtual void didBecomeActive(Application& application);
    virtual void willResignActive(Application& application);
    virtual void didEnterBackground(Application& application);
    virtual void willEnterForeground(Application& application);
    virtual void willTerminate(Application& application);

    // URLs handed to the app; true when it handled the URL.
    virtual bool handleOpenURL(Application& application, const QUrl& url);
    virtual bool openURL(Application& application, const QUrl& url, const QString& sourceApplication,
                         const QVariant& annotation);

    // Notifications.
    virtual void didReceiveLocalNotification(Application& application, const LocalNotification& notification);
    virtual void didRegisterUserNotificationSettings(Application& application, unsigned types);
    virtual void handleActionWithIdentifier(Application& application, const QString& identifier,
                                            const QVariantMap& remoteNotification, std::function<void()> completion);
    virtual void didRegisterForRemoteNotifications(Application& application, const QByteArray& deviceToken);
    virtual void didFailToRegisterForRemoteNotifications(Application& application, const Error& error);
    // The plain variant; the default passes the payload on to the fetch
    // variant with a completion that does nothing, as the app's does.
    virtual void didReceiveRemoteNotification(Application& application, const QVariantMap& payload);
    virtual void didReceiveRemoteNotification(Application& application, const QVariantMap& payload,
                                              std::function<void(BackgroundFetchResult)> completion);

    // A background URL session woke the app; call `completion` once its
    // events are handled.
    virtual void handleEventsForBackgroundURLSession(Application& application, const QString& identifier,
                                                     std::function<void()> completion);

    // The orientations `window` allows (an InterfaceOrientationMask); 0
    // leaves the choice to the application (portrait).
    virtual unsigned supportedInterfaceOrientationsForWindow(Application& application, Window* window);
};

}  // namespace os
