#pragma once

#include "Lumbrix/LumbrixPlayDriver.h"
#include "Lumbrix/LumbrixSpeedRating.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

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
class LumbrixLivePlay : public LumbrixPlayDriver {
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

    void play();
    void pause();
    void reload();
    using LumbrixPlayDriver::createTimer;
    void tick() override;
    using LumbrixPlayDriver::cameraHide;
    using LumbrixPlayDriver::cameraShow;
    // Drops the player and the page view and forgets the process's driver;
    // `this` goes away once control returns to the loop.
    void destroy();

    // The stream of a room packet's "command"."c" ("app|stream[|…|w|h]"):
    // {"stream", and "width"/"height" with five fields or more}, or nothing.
    static std::optional<QJsonObject> getStreamAndVideoSize(const QJsonObject& packet, bool desktop);
    // Shows the desktop share at `address` (telling DesktopStart).
    void liveDesktop(const QString& address);
    // Ends a desktop share there is and shows the camera layout again,
    // telling DesktopStop once more when `tellStop`.
    void desktopStop(bool tellStop);

    void setPlayStatusBlock(StatusBlock block) { m_playStatusBlock = std::move(block); }
    void setLiveModeBlock(StatusBlock block) { m_liveModeBlock = std::move(block); }
    void setHideCameraBlock(Block block) { m_hideCameraBlock = std::move(block); }
    void setShowCameraBlock(Block block) { m_showCameraBlock = std::move(block); }

    void setLiveMode(int mode) { m_liveMode = mode; }
    void setNetworkStatus(int status) { m_networkStatus = status; }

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
    LumbrixLivePlay();

    void playerEvent(LumbrixPlayerReport report, const QJsonValue& value) override;
    void pageEvent(LumbrixDriverCommand command, const QJsonValue& value) override;
    void rateSpeed();
    void modeChanged(int mode);

    QPointer<os::View> m_containerView;
    QPointer<os::View> m_constCameraContainer;
    QPointer<os::View> m_desktopContainer;
    StatusBlock m_playStatusBlock;
    StatusBlock m_liveModeBlock;
    Block m_hideCameraBlock;
    Block m_showCameraBlock;
};
