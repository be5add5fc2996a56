#pragma once

#include "os/foundation/Dispatch.h"
#include "Lumbrix/LumbrixWireNames.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class LumbrixNetwork;
class LumbrixPlayer;
class LumbrixWebView;

namespace os {
class Timer;
class View;
}  // namespace os

// The process's one driver of a kind: share() makes it on first use (with
// `make`, so the driver's constructor may stay private), forget() clears the
// slot when that driver goes away, so that the next share() makes a fresh one.
// Main thread only, as the drivers are.
template <class Driver>
class LumbrixDriverSlot {
public:
    template <class Make>
    static Driver* share(Make make) {
        OS_ASSERT_MAIN_THREAD();
        if (!driver())
            driver() = make();
        return driver();
    }
    static bool exists() {
        OS_ASSERT_MAIN_THREAD();
        return driver() != nullptr;
    }
    static void forget(const Driver* gone) {
        OS_ASSERT_MAIN_THREAD();
        if (driver() == gone)
            driver() = nullptr;
    }

private:
    static Driver*& driver() {
        static Driver* current = nullptr;
        return current;
    }
};

// What the live and the recorded class drivers share: the player on the
// camera view, the room page view in the slide view, the network component,
// the black backdrop of the desktop layout and the 0.5 s tick (on os::clock).
// The callbacks it gives the player, the page and the timer hold the driver
// weakly. Main thread.
class LumbrixPlayDriver : public QObject {
public:
    ~LumbrixPlayDriver() override;

    void configureCameraContainerView(os::View* view);
    void configurePPTContainerView(os::View* view);
    void configureDesktopContainerView(os::View* view);
    void resize(double width, double height);
    void stopTick();
    // One tick (the timer's work).
    virtual void tick() = 0;

    LumbrixPlayer* media() const { return m_media.get(); }
    const std::shared_ptr<LumbrixPlayer>& mediaShared() const { return m_media; }
    LumbrixWebView* webView() const { return m_webView; }
    LumbrixNetwork* networkSetting();
    os::View* backView();
    bool isCameraShow() const { return m_isCameraShow; }
    int liveMode() const { return m_liveMode; }
    int networkStatus() const { return m_networkStatus; }
    bool hasTimer() const { return m_timer != nullptr; }

protected:
    // The tick's period, in seconds.
    static constexpr double kTickSeconds = 0.5;

    // `farewell` goes to the standard output when the driver goes away.
    explicit LumbrixPlayDriver(const char* farewell);

    // Makes a new player on `cameraContainer`; its events reach playerEvent().
    void makePlayer(os::View* cameraContainer, const QVariantMap& parameters);
    // Makes a new page view in `pptContainer` that takes no touches; its
    // events reach pageEvent().
    void makePageView(os::View* pptContainer, const QVariantMap& parameters);
    // Takes the page view out of its view and lets it go.
    void dropPageView();
    // Shuts the player down and lets it go, then the page view.
    void dropPlayerAndPageView();

    // (Re)starts the tick.
    void createTimer();
    // Tells the app's subscribers an event; undefined stands for "no value".
    void deliver(LumbrixSdkEvent event, const QJsonValue& data = QJsonValue(QJsonValue::Undefined));
    void cameraShow();
    void cameraHide();
    // Puts the player (the stream at `address`) into the desktop view over the
    // black backdrop, or into the slide view in place of the page, and tells
    // DesktopStart.
    void showDesktopLayout(const QString& address);
    // Puts the player back into its camera (or exchanged slide) view and the
    // page into its slide view; tells DesktopStop when `tellStop`.
    void showCameraLayout(bool tellStop);

    // The player's reports both drivers answer alike: the tick's end and
    // start (Play, told to the page too) and the camera shown or hidden.
    // False for any other.
    bool sharedPlayerEvent(LumbrixPlayerReport report);
    virtual void playerEvent(LumbrixPlayerReport report, const QJsonValue& value) = 0;
    virtual void pageEvent(LumbrixDriverCommand command, const QJsonValue& value) = 0;

    std::shared_ptr<LumbrixPlayer> m_media;
    QPointer<LumbrixWebView> m_webView;
    std::unique_ptr<LumbrixNetwork> m_networkSetting;
    QPointer<os::View> m_backView;
    bool m_isCameraShow = false;
    int m_liveMode = 0;
    int m_networkStatus = 0;
    std::shared_ptr<os::Timer> m_timer;

private:
    const char* m_farewell;
};
