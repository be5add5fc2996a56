#pragma once

#include "Helpers/TLOrientationMaskOwner.h"
#include "os/foundation/Error.h"
#include "os/ui/AppDelegate.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TLSiteData;

namespace os {
class View;
class Window;
}  // namespace os

// The application's delegate: runs the start-up (caches, reachability, the
// local URL protocol, the look of the standard controls, the key window,
// configuration housekeeping, the first screen, statistics and the study
// reminder), answers the life-cycle, push, open-URL and background-transfer
// hooks, and holds the key window and the orientations it allows. It is the
// only poster of "JumpToMessage". Main thread only, except the background
// session handler, which may be read from any thread.
class AppDelegate : public os::ApplicationDelegate, public TLOrientationMaskOwner {
public:
    // Posted when a tapped push message should open its conversation; user
    // info: the push payload unchanged.
    static inline const QString kJumpToMessageNotification = QStringLiteral("JumpToMessage");
    // The study reminder scheduled at every start, three days ahead.
    static inline const QString kStudyReminderText = QStringLiteral("您已经很久没有学习了，请继续学习吧");
    static constexpr qint64 kStudyReminderDelaySeconds = 259200;
    // The shared URL cache installed at start-up.
    static constexpr qint64 kURLCacheMemoryCapacity = 4194304;
    static constexpr qint64 kURLCacheDiskCapacity = 20971520;
    // The push action whose tap is logged.
    static inline const QString kAcceptActionIdentifier = QStringLiteral("ACCEPT_IDENTIFIER");

    AppDelegate();
    ~AppDelegate() override;

    // The running application's delegate when it is an AppDelegate.
    static AppDelegate* current();

    os::Window* window() const override { return m_window.get(); }
    void setWindow(std::unique_ptr<os::Window> window);

    // The orientations the window allows (an os::InterfaceOrientationMask);
    // 0 until a screen sets it.
    unsigned mask() const override { return m_mask; }
    void setMask(unsigned mask) override { m_mask = mask; }

    // The handler the platform handed over with the events of a background
    // URL session (empty when none is kept).
    std::function<void()> backgroundSessionCompletionHandler() const;
    void setBackgroundSessionCompletionHandler(std::function<void()> handler);

    // The launch view laid over the window while a stored school is
    // checked; null before and after.
    os::View* launchView() const { return m_launchView; }

    // Start-up steps.
    bool didFinishLaunching(os::Application& application, const QVariantMap& options) override;
    void customizeInterface();
    void configVendors();

    // Life cycle.
    void didBecomeActive(os::Application& application) override;
    void didEnterBackground(os::Application& application) override;
    void willEnterForeground(os::Application& application) override;
    void willTerminate(os::Application& application) override;

    // URLs from the social platforms' apps.
    bool handleOpenURL(os::Application& application, const QUrl& url) override;
    bool openURL(os::Application& application, const QUrl& url, const QString& sourceApplication,
                 const QVariant& annotation) override;

    // Notifications.
    void didReceiveLocalNotification(os::Application& application, const os::LocalNotification& notification) override;
    void didRegisterUserNotificationSettings(os::Application& application, unsigned types) override;
    void handleActionWithIdentifier(os::Application& application, const QString& identifier,
                                    const QVariantMap& remoteNotification, std::function<void()> completion) override;
    void didRegisterForRemoteNotifications(os::Application& application, const QByteArray& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(os::Application& application, const os::Error& error) override;
    void didReceiveRemoteNotification(os::Application& application, const QVariantMap& payload) override;
    void didReceiveRemoteNotification(os::Application& application, const QVariantMap& payload,
                                      std::function<void(os::BackgroundFetchResult)> completion) override;
    void handleEventsForBackgroundURLSession(os::Application& application, const QString& identifier,
                                             std::function<void()> completion) override;

    unsigned supportedInterfaceOrientationsForWindow(os::Application& application, os::Window* window) override;

    // The text a device token shows as (its bytes in hex, four to a group,
    // in angle brackets) and the token sent to the push cloud (that text
    // without "<", ">" and blanks).
    static QString deviceTokenDescription(const QByteArray& deviceToken);
    static QString pushTokenFromDeviceToken(const QByteArray& deviceToken);

private:
    void chooseFirstScreen();
    void showIntroHost();
    void versionCheckCompleted(std::shared_ptr<TLSiteData> site, std::optional<os::Error> error);
    void removeLaunchView();
    void scheduleStudyReminder();

    std::unique_ptr<os::Window> m_window;
    unsigned m_mask = 0;
    QPointer<os::View> m_launchView;
    mutable std::mutex m_handlerMutex;
    std::function<void()> m_backgroundSessionCompletionHandler;
    // Completions of requests still under way check it: the delegate may be
    // gone (a test's application ends) before they arrive.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
