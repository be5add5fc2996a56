#pragma once

#include "os/foundation/Timer.h"
#include "os/ui/AppDelegate.h"
#include "os/ui/StatusBar.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

namespace os {

class Window;

enum class ApplicationState { Active, Inactive, Background };

// What a media key or another remote control asks of the app's player.
enum class RemoteControlEvent { Play, Pause, TogglePlayPause, Stop, NextTrack, PreviousTrack };

// A notification the app schedules for itself (a reminder): it fires at
// `fireDate` (measured on os::clock from when it was scheduled) and is then
// handed to the delegate's didReceiveLocalNotification.
struct LocalNotification {
    QDateTime fireDate;
    QString alertBody;
    QString alertAction;
    bool hasAction = true;
    QTimeZone timeZone;
    QVariantMap userInfo;
};

// Qt asks for a widget's accessible interface whenever it is shown, screen
// reader or not, by asking each class of the widget from the most derived
// one up until one answers. No class of ours is known to Qt, so for a view
// that walk always ends at QWidget with Qt's generic widget interface. This
// answers a view's first ask with that same interface. The application and
// its windows install it when made; installing twice does nothing.
void installAccessibleViews();

// The running application: its state, its delegate, its windows, the
// status bar and the icon badge, and the entry points through which the
// system's events (URLs, push and local notifications, device tokens,
// background session events, moves to and from the background) reach the
// delegate. One per process, made by applicationMain() or by a test.
//
// On the desktop the application is active while one of its windows is,
// inactive otherwise; "background" comes only from enterBackground(),
// which tests and the platform stand-ins call.
class Application : public QObject {
    Q_OBJECT
public:
    // Takes the delegate (may be null).
    explicit Application(std::unique_ptr<ApplicationDelegate> delegate = {});
    ~Application() override;

    // The application object, if one exists.
    static Application* shared();

    ApplicationDelegate* delegate() const { return m_delegate.get(); }
    ApplicationState applicationState() const { return m_state; }

    // Runs the start-up: the delegate's didFinishLaunching, then the move
    // to the active state. Called once (by applicationMain or a test).
    bool finishLaunching(const QVariantMap& options = {});
    // State changes, in the order the phone makes them; each tells the
    // delegate and posts the matching notification. Calls that would not
    // change the state do nothing.
    void becomeActive();
    void resignActive();
    void enterBackground();   // resigns active first when needed
    void enterForeground();   // comes back inactive; becomeActive() follows
    // Ends the loop after willTerminate.
    void terminate();
    // Follows the platform's activity from now on (applicationMain does
    // this; tests drive the state themselves).
    void followPlatformState();

    // Windows, back to front by level (then by order of showing); the key
    // window. The same as Window::allWindows() / Window::keyWindow().
    QList<Window*> windows() const;
    Window* keyWindow() const;
    // Renders the visible windows into one picture of the screen.
    QImage snapshotScreen(double scale = 0) const;

    // The icon badge.
    int applicationIconBadgeNumber() const { return m_badgeNumber; }
    void setApplicationIconBadgeNumber(int number);

    // The status bar (also reachable as StatusBar::shared()).
    StatusBarStyle statusBarStyle() const { return StatusBar::shared().style(); }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false) { StatusBar::shared().setStyle(style, animated); }
    bool statusBarHidden() const { return StatusBar::shared().hidden(); }
    void setStatusBarHidden(bool hidden, bool animated = false) { StatusBar::shared().setHidden(hidden, animated); }
    bool networkActivityIndicatorVisible() const { return StatusBar::shared().networkActivityIndicatorVisible(); }
    void setNetworkActivityIndicatorVisible(bool visible) {
        StatusBar::shared().setNetworkActivityIndicatorVisible(visible);
    }
    Rect statusBarFrame() const { return StatusBar::shared().frame(); }

    // The idle timer: while disabled, the screen neither dims nor locks
    // (a class or a film runs). Enabled at start.
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled);

    // The orientations `window` allows: the delegate's answer, portrait
    // when it answers 0.
    unsigned supportedInterfaceOrientationsForWindow(Window* window);

    // Local notifications.
    void scheduleLocalNotification(const LocalNotification& notification);
    QList<LocalNotification> scheduledLocalNotifications() const;
    void cancelAllLocalNotifications();
    void cancelLocalNotification(const LocalNotification& notification);

    // Remote notifications: registration and the user's settings.
    void registerForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return m_registeredForRemote; }
    void registerUserNotificationSettings(unsigned types);
    // The notification types the user allows (0: none, as before any
    // registration).
    unsigned currentUserNotificationTypes() const { return m_userNotificationTypes; }

    // Entry points for the system's events (push and URL stand-ins, tests).
    bool openURL(const QUrl& url, const QString& sourceApplication = {}, const QVariant& annotation = {});
    void receiveRemoteNotification(const QVariantMap& payload,
                                   std::function<void(BackgroundFetchResult)> completion = {});
    void receiveRemoteNotificationAction(const QString& identifier, const QVariantMap& payload,
                                         std::function<void()> completion = {});
    void receiveDeviceToken(const QByteArray& deviceToken);
    void failToRegisterForRemoteNotifications(const Error& error);
    void receiveLocalNotification(const LocalNotification& notification);
    void handleEventsForBackgroundURLSession(const QString& identifier, std::function<void()> completion);

    // Background tasks: work that asks to go on while the app is in the
    // background. A desktop app keeps running there, so a task only counts
    // as open until it is ended; its expiry handler is kept, never called.
    // Identifiers start at 1; kInvalidBackgroundTask is none.
    static constexpr quint64 kInvalidBackgroundTask = 0;
    quint64 beginBackgroundTask(std::function<void()> expirationHandler = {});
    // Ending an unknown or ended task does nothing.
    void endBackgroundTask(quint64 identifier);
    int openBackgroundTasks() const { return int(m_backgroundTasks.size()); }

    // Remote-control events (the media keys): while the app receives them,
    // a media key pressed in one of its windows, or an event handed to
    // receiveRemoteControlEvent(), is emitted as remoteControlReceived().
    void beginReceivingRemoteControlEvents();
    void endReceivingRemoteControlEvents();
    bool isReceivingRemoteControlEvents() const { return m_remoteControlFilter != nullptr; }
    // Entry point of the system's remote controls (and of tests).
    void receiveRemoteControlEvent(RemoteControlEvent event);

    // Notification names posted on the default centre (the platform's names).
    static const QString didFinishLaunchingNotification;
    static const QString didBecomeActiveNotification;
    static const QString willResignActiveNotification;
    static const QString didEnterBackgroundNotification;
    static const QString willEnterForegroundNotification;
    static const QString willTerminateNotification;

signals:
    void remoteControlReceived(os::RemoteControlEvent event);

private:
    void onPlatformStateChanged(Qt::ApplicationState state);
    void fireLocalNotification(int id);

    struct Scheduled {
        int id;
        LocalNotification notification;
        std::shared_ptr<Timer> timer;
    };

    std::unique_ptr<ApplicationDelegate> m_delegate;
    std::map<quint64, std::function<void()>> m_backgroundTasks;
    quint64 m_lastBackgroundTask = kInvalidBackgroundTask;
    ApplicationState m_state = ApplicationState::Inactive;
    bool m_launched = false;
    bool m_terminated = false;
    int m_badgeNumber = 0;
    bool m_registeredForRemote = false;
    bool m_idleTimerDisabled = false;
    unsigned m_userNotificationTypes = 0;
    int m_nextNotificationId = 1;
    std::vector<Scheduled> m_scheduled;
    QObject* m_remoteControlFilter = nullptr;
};

// The process's application loop: makes the Qt application object (when
// none exists), the Application with the delegate from `makeDelegate`,
// finishes launching and runs the event loop; returns the loop's result.
int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate);

}  // namespace os
