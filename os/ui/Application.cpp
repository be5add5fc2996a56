/*
 * Moves the app through its life cycle as a small state machine and hands the system's events to
 * the delegate. Each state change tells the delegate first and posts the matching notification
 * after it, so observers run once the delegate has reacted. finishLaunching() comes first and ends
 * by becoming active; later changes come from Qt's application state, once followPlatformState()
 * has connected it, or from direct calls. Scheduled notifications, background tasks and the
 * media-key filter belong to this object, and its entry points also work without a delegate.
 */
#include "os/ui/Application.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace os {
namespace {

// Points to the first Application made. A second one made while the first lives does not replace
// it, and only the registered one clears it when destroyed.
Application* g_application = nullptr;

}  // namespace

const QString Application::didFinishLaunchingNotification =
    QStringLiteral("UIApplicationDidFinishLaunchingNotification");
const QString Application::didBecomeActiveNotification = QStringLiteral("UIApplicationDidBecomeActiveNotification");
const QString Application::willResignActiveNotification = QStringLiteral("UIApplicationWillResignActiveNotification");
const QString Application::didEnterBackgroundNotification =
    QStringLiteral("UIApplicationDidEnterBackgroundNotification");
const QString Application::willEnterForegroundNotification =
    QStringLiteral("UIApplicationWillEnterForegroundNotification");
const QString Application::willTerminateNotification = QStringLiteral("UIApplicationWillTerminateNotification");

namespace {

// Qt calls this with one class name after another, from the most derived up. Returning null passes
// the question to the next factory or the next class up; a returned interface is then owned by
// Qt's accessibility cache.
QAccessibleInterface* viewInterface(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Windows keep the role Qt gives them.
    if (widget->isWindow())
        return nullptr;
    const QMetaObject* meta = object->metaObject();
    // Only on the first ask (the most derived class), so a view that another
    // factory knows by its own name still gets that factory's interface.
    if (className != QLatin1StringView(meta->className()) || !meta->inherits(&View::staticMetaObject))
        return nullptr;
    return new QAccessibleWidget(widget);
}

}  // namespace

void installAccessibleViews() { QAccessible::installFactory(viewInterface); }

Application::Application(std::unique_ptr<ApplicationDelegate> delegate) : m_delegate(std::move(delegate)) {
    installAccessibleViews();
    if (!g_application)
        g_application = this;
}

namespace {

// Turns the media keys pressed in the app's windows into remote-control events.
class MediaKeyFilter : public QObject {
public:
    // The application is the filter's parent, so a filter still installed when the application is
    // destroyed goes with it.
    explicit MediaKeyFilter(Application* application) : QObject(application), m_application(application) {}

    // Installed on the Qt application object, this sees the events of all its objects before they
    // do. Returning true ends the delivery, so a media key reaches neither the focused widget nor
    // its parents; other keys pass through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        std::optional<RemoteControlEvent> remote;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_MediaPlay: remote = RemoteControlEvent::Play; break;
        case Qt::Key_MediaPause: remote = RemoteControlEvent::Pause; break;
        case Qt::Key_MediaTogglePlayPause: remote = RemoteControlEvent::TogglePlayPause; break;
        case Qt::Key_MediaStop: remote = RemoteControlEvent::Stop; break;
        case Qt::Key_MediaNext: remote = RemoteControlEvent::NextTrack; break;
        case Qt::Key_MediaPrevious: remote = RemoteControlEvent::PreviousTrack; break;
        default: return QObject::eventFilter(watched, event);
        }
        m_application->receiveRemoteControlEvent(*remote);
        return true;
    }

private:
    Application* m_application;
};

}  // namespace

// A non-null filter pointer is also the flag for "receiving", so a second call installs nothing
// more. Without a Qt application object the filter is still made, and receiveRemoteControlEvent()
// then works while key presses are not caught.
void Application::beginReceivingRemoteControlEvents() {
    if (m_remoteControlFilter)
        return;
    m_remoteControlFilter = new MediaKeyFilter(this);
    if (QCoreApplication* core = QCoreApplication::instance())
        core->installEventFilter(m_remoteControlFilter);
}

void Application::endReceivingRemoteControlEvents() {
    if (!m_remoteControlFilter)
        return;
    if (QCoreApplication* core = QCoreApplication::instance())
        core->removeEventFilter(m_remoteControlFilter);
    delete m_remoteControlFilter;
    m_remoteControlFilter = nullptr;
}

// Events that arrive while the app is not receiving are dropped, not kept for later.
void Application::receiveRemoteControlEvent(RemoteControlEvent event) {
    if (m_remoteControlFilter)
        emit remoteControlReceived(event);
}

// The timers are shared objects that could outlive this one, so each is cancelled here; their
// callbacks also check a QPointer before they touch the application.
Application::~Application() {
    for (Scheduled& s : m_scheduled)
        s.timer->cancel();
    if (g_application == this)
        g_application = nullptr;
}

Application* Application::shared() { return g_application; }

bool Application::finishLaunching(const QVariantMap& options) {
    // A repeated call answers true, whatever the delegate returned the first time.
    if (m_launched)
        return true;
    // Set before the delegate runs, so a delegate that calls finishLaunching() again does not
    // start a second launch.
    m_launched = true;
    const bool result = m_delegate ? m_delegate->didFinishLaunching(*this, options) : true;
    NotificationCenter::defaultCenter().post(didFinishLaunchingNotification);
    becomeActive();
    return result;
}

// Coming from the background, enterForeground() runs first, so the delegate hears
// willEnterForeground and then didBecomeActive. The new state is set before the "did" hook, which
// therefore already reads Active.
void Application::becomeActive() {
    if (m_state == ApplicationState::Active || m_terminated)
        return;
    if (m_state == ApplicationState::Background)
        enterForeground();
    m_state = ApplicationState::Active;
    if (m_delegate)
        m_delegate->didBecomeActive(*this);
    NotificationCenter::defaultCenter().post(didBecomeActiveNotification);
}

// The "will" hook and its notification run while the state still reads Active; only then does it
// become Inactive.
void Application::resignActive() {
    if (m_state != ApplicationState::Active)
        return;
    if (m_delegate)
        m_delegate->willResignActive(*this);
    NotificationCenter::defaultCenter().post(willResignActiveNotification);
    m_state = ApplicationState::Inactive;
}

// An active app passes through resignActive() first, so the delegate hears willResignActive and
// then didEnterBackground. From Inactive, resignActive() returns at once and only the second is
// heard.
void Application::enterBackground() {
    if (m_state == ApplicationState::Background || m_terminated)
        return;
    resignActive();
    m_state = ApplicationState::Background;
    if (m_delegate)
        m_delegate->didEnterBackground(*this);
    NotificationCenter::defaultCenter().post(didEnterBackgroundNotification);
}

// Ends in Inactive, not Active, and the delegate still reads Background while willEnterForeground
// runs.
void Application::enterForeground() {
    if (m_state != ApplicationState::Background)
        return;
    if (m_delegate)
        m_delegate->willEnterForeground(*this);
    NotificationCenter::defaultCenter().post(willEnterForegroundNotification);
    m_state = ApplicationState::Inactive;
}

void Application::terminate() {
    if (m_terminated)
        return;
    if (m_state == ApplicationState::Active)
        resignActive();
    // Set before the delegate is told and before quit(): applicationMain() connects aboutToQuit to
    // terminate(), so the shutdown started here comes back to this method and has to find the flag
    // set.
    m_terminated = true;
    if (m_delegate)
        m_delegate->willTerminate(*this);
    NotificationCenter::defaultCenter().post(willTerminateNotification);
    QCoreApplication::quit();
}

void Application::followPlatformState() {
    // The unique connection keeps a repeated call from handling each change twice. Only later
    // changes are followed; the platform's present state is not read here.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &Application::onPlatformStateChanged,
            Qt::UniqueConnection);
}

void Application::onPlatformStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        becomeActive();
        break;
    case Qt::ApplicationInactive:
        resignActive();
        break;
    // Both count as background. When Qt later reports the app active, becomeActive() brings it
    // through the foreground step first.
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        enterBackground();
        break;
    }
}

QList<Window*> Application::windows() const { return Window::allWindows(); }

Window* Application::keyWindow() const { return Window::keyWindow(); }

// Works in points and lets the device pixel ratio do the scaling: a screen of 320 by 568 at scale
// 2 gives an image of 640 by 1136 pixels. Fractional sizes round up so that no edge is lost, and a
// scale of 0 or less means the screen's own.
QImage Application::snapshotScreen(double scale) const {
    const double s = scale > 0 ? scale : Screen::main().scale();
    const Rect screen = Screen::main().bounds();
    QImage image(int(std::ceil(screen.width() * s)), int(std::ceil(screen.height() * s)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The windows come back to front, so drawing them in this order lets the front ones cover the
    // others.
    for (Window* window : Window::allWindows()) {
        if (window->hidden())
            continue;
        const QImage picture = window->snapshot(s);
        painter.drawImage(window->frame().toQt(), picture);
    }
    return image;
}

void Application::setApplicationIconBadgeNumber(int number) { m_badgeNumber = std::max(0, number); }

void Application::setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

unsigned Application::supportedInterfaceOrientationsForWindow(Window* window) {
    const unsigned mask = m_delegate ? m_delegate->supportedInterfaceOrientationsForWindow(*this, window) : 0;
    return mask ? mask : unsigned(InterfaceOrientationMaskPortrait);
}

void Application::scheduleLocalNotification(const LocalNotification& notification) {
    // Identifiers are not reused, so a late timer cannot fire a notification scheduled after its
    // own was cancelled.
    const int id = m_nextNotificationId++;
    // A date 90 seconds ahead gives 90000 ms. A past date gives a negative difference, which is
    // raised to 0; an invalid date also gives 0, as msecsTo() answers that.
    const qint64 ms = std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(notification.fireDate));
    QPointer<Application> self(this);
    auto timer = Timer::schedule(std::chrono::milliseconds(ms), Duration::zero(), false, [self, id] {
        if (self)
            self->fireLocalNotification(id);
    });
    m_scheduled.push_back({id, notification, timer});
}

QList<LocalNotification> Application::scheduledLocalNotifications() const {
    QList<LocalNotification> list;
    for (const Scheduled& s : m_scheduled)
        list.append(s.notification);
    return list;
}

void Application::cancelAllLocalNotifications() {
    for (Scheduled& s : m_scheduled)
        s.timer->cancel();
    m_scheduled.clear();
}

// Entries are matched by value, since callers hold no identifier: fire date, body and user info
// must agree, the other fields are not compared. Of several equal entries only the one scheduled
// first is cancelled.
void Application::cancelLocalNotification(const LocalNotification& notification) {
    auto it = std::find_if(m_scheduled.begin(), m_scheduled.end(), [&](const Scheduled& s) {
        return s.notification.fireDate == notification.fireDate && s.notification.alertBody == notification.alertBody &&
               s.notification.userInfo == notification.userInfo;
    });
    if (it == m_scheduled.end())
        return;
    it->timer->cancel();
    m_scheduled.erase(it);
}

void Application::fireLocalNotification(int id) {
    auto it = std::find_if(m_scheduled.begin(), m_scheduled.end(), [id](const Scheduled& s) { return s.id == id; });
    if (it == m_scheduled.end())
        return;
    // Copied and removed from the list before the delegate hears of it, because the delegate may
    // schedule or cancel notifications and so move or destroy the entry `it` points to.
    const LocalNotification notification = it->notification;
    m_scheduled.erase(it);
    receiveLocalNotification(notification);
}

void Application::registerForRemoteNotifications() { m_registeredForRemote = true; }

void Application::registerUserNotificationSettings(unsigned types) {
    // Stored first, so the delegate reads the new types from currentUserNotificationTypes() inside
    // its hook.
    m_userNotificationTypes = types;
    if (m_delegate)
        m_delegate->didRegisterUserNotificationSettings(*this, types);
}

bool Application::openURL(const QUrl& url, const QString& sourceApplication, const QVariant& annotation) {
    return m_delegate && m_delegate->openURL(*this, url, sourceApplication, annotation);
}

void Application::receiveRemoteNotification(const QVariantMap& payload,
                                            std::function<void(BackgroundFetchResult)> completion) {
    // With nobody to handle the payload, the caller still gets its answer, so a caller waiting for
    // the completion is not left hanging.
    if (!m_delegate) {
        if (completion)
            completion(BackgroundFetchResult::NoData);
        return;
    }
    if (completion)
        m_delegate->didReceiveRemoteNotification(*this, payload, std::move(completion));
    else
        m_delegate->didReceiveRemoteNotification(*this, payload);
}

void Application::receiveRemoteNotificationAction(const QString& identifier, const QVariantMap& payload,
                                                  std::function<void()> completion) {
    // An empty std::function throws when called, so a completion that does nothing takes its place
    // and the delegate can call it without checking.
    if (!completion)
        completion = [] {};
    if (m_delegate)
        m_delegate->handleActionWithIdentifier(*this, identifier, payload, std::move(completion));
    else
        completion();
}

void Application::receiveDeviceToken(const QByteArray& deviceToken) {
    if (m_delegate)
        m_delegate->didRegisterForRemoteNotifications(*this, deviceToken);
}

void Application::failToRegisterForRemoteNotifications(const Error& error) {
    if (m_delegate)
        m_delegate->didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::receiveLocalNotification(const LocalNotification& notification) {
    if (m_delegate)
        m_delegate->didReceiveLocalNotification(*this, notification);
}

void Application::handleEventsForBackgroundURLSession(const QString& identifier, std::function<void()> completion) {
    if (!completion)
        completion = [] {};
    if (m_delegate)
        m_delegate->handleEventsForBackgroundURLSession(*this, identifier, std::move(completion));
    else
        completion();
}

int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate) {
    // Declared outside the inner block so that the Application, and the delegate it owns, are
    // destroyed while the Qt application object still exists. The delegate is also made after it,
    // so its constructor may use Qt's widgets.
    std::unique_ptr<QApplication> qtApp;
    if (!QCoreApplication::instance())
        qtApp = std::make_unique<QApplication>(argc, argv);
    int result = 0;
    {
        Application application(makeDelegate ? makeDelegate() : nullptr);
        application.finishLaunching();
        application.followPlatformState();
        // Covers a quit that did not start in terminate(), such as the last window closing, so the
        // delegate still hears willTerminate.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &application, [&application] { application.terminate(); });
        result = QCoreApplication::exec();
    }
    return result;
}


quint64 Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    // Counted up before use, so the first identifier is 1 and 0 stays free to mean no task.
    const quint64 identifier = ++m_lastBackgroundTask;
    m_backgroundTasks.emplace(identifier, std::move(expirationHandler));
    return identifier;
}

void Application::endBackgroundTask(quint64 identifier) { m_backgroundTasks.erase(identifier); }

}  // namespace os
