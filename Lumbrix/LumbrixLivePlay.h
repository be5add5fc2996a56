#pragma once

#include "Lumbrix/LumbrixSpeedRating.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LumbrixNetwork;
class LumbrixPlayer;
class LumbrixWebView;

namespace os {
class Timer;
class View;
}  // namespace os

// Drives one live class: the player plays the teacher's camera stream (with
// sound) in the camera view and, during a desktop share, the desktop stream
// over a black backdrop in the desktop view (or the slide view); the room
// page view shows the slides. Room-page events become player commands and
// view moves, player events become app events (raised through the page
// view), and a tick every 0.5 s (on os::clock) rates the network, keeps a
// desktop share alive and tells the page the play position.
//
// One driver per process: shareLumbrixLivePlay() makes it on first use and
// destroy() tears it down, so that the next call makes a fresh one. The
// callbacks it gives the player and the page hold it weakly. Main thread.
class LumbrixLivePlay : public QObject {
    Q_OBJECT
public:
    using StatusBlock = std::function<void(int value)>;
    using Block = std::function<void()>;

    static LumbrixLivePlay* shareLumbrixLivePlay();
    // Whether a driver exists now (tests).
    static bool exists();

    ~LumbrixLivePlay() override;

    // Makes a new player on the camera view and a new page view in the slide
    // view and loads parameters["apiAddress"].
    void initWithCameraContainerView(os::View* cameraContainer, os::View* pptContainer, const QVariantMap& parameters);
    void configurePPTContainerView(os::View* view);
    void configureCameraContainerView(os::View* view);
    void configureDesktopContainerView(os::View* view);
    void resize(double width, double height);

    void play();
    void pause();
    void reload();
    void createTimer();
    void stopTick();
    // One tick (the timer's work).
    void tick();
    void cameraShow();
    void cameraHide();
    // Drops the player and the page view and forgets the process's driver;
    // `this` goes away once control returns to the loop.
    void destroy();

    // The stream of a room packet's "command"."c" ("app|stream[|…|w|h]"):
    // {"stream", and "width"/"height" with five fields or more}, or nothing.
    static std::optional<QJsonObject> getStreamAndVideoSize(const QJsonObject& packet, bool desktop);
    void liveDesktop(const QString& name, const QString& address);
    void desktopStop(const QString& name);

    void setPlayStatusBlock(StatusBlock block) { m_playStatusBlock = std::move(block); }
    void setLiveModeBlock(StatusBlock block) { m_liveModeBlock = std::move(block); }
    void setHideCameraBlock(Block block) { m_hideCameraBlock = std::move(block); }
    void setShowCameraBlock(Block block) { m_showCameraBlock = std::move(block); }

    LumbrixPlayer* media() const { return m_media.get(); }
    LumbrixWebView* webView() const { return m_webView; }
    LumbrixNetwork* networkSetting();
    os::View* backView();
    bool isCameraShow() const { return m_isCameraShow; }
    int liveMode() const { return m_liveMode; }
    void setLiveMode(int mode) { m_liveMode = mode; }
    int networkStatus() const { return m_networkStatus; }
    void setNetworkStatus(int status) { m_networkStatus = status; }
    bool hasTimer() const { return m_timer != nullptr; }

    // The stored views (no behaviour of their own).
    os::View* containerView() const { return m_containerView; }
    void setContainerView(os::View* view) { m_containerView = view; }
    os::View* constCameraContainer() const { return m_constCameraContainer; }
    void setConstCameraContainer(os::View* view) { m_constCameraContainer = view; }
    os::View* desktopContainer() const { return m_desktopContainer; }
    void setDesktopContainer(os::View* view) { m_desktopContainer = view; }

    // The process-wide speed samples (tests).
    static LumbrixSpeedRating::SpeedSamples& speedSamples();

private:
    LumbrixLivePlay() = default;

    void playerEvent(const QString& name, const QJsonValue& value);
    void pageEvent(const QString& name, const QJsonValue& value);
    void notify(const QString& name, const QJsonValue& packet = QJsonValue(QJsonValue::Undefined));
    void rateSpeed();
    void modeChanged(int mode);

    std::shared_ptr<LumbrixPlayer> m_media;
    QPointer<LumbrixWebView> m_webView;
    std::unique_ptr<LumbrixNetwork> m_networkSetting;
    QPointer<os::View> m_backView;
    QPointer<os::View> m_containerView;
    QPointer<os::View> m_constCameraContainer;
    QPointer<os::View> m_desktopContainer;
    bool m_isCameraShow = false;
    int m_liveMode = 0;
    int m_networkStatus = 0;
    std::shared_ptr<os::Timer> m_timer;
    StatusBlock m_playStatusBlock;
    StatusBlock m_liveModeBlock;
    Block m_hideCameraBlock;
    Block m_showCameraBlock;
    std::mutex m_lock;
};
