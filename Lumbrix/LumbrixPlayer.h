#pragma once

#include "Lumbrix/LumbrixStreamMedia.h"
#include "Lumbrix/LumbrixWireNames.h"
#include "os/foundation/Timer.h"
#include "os/ui/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace os {
class ActivityIndicator;
class AlertController;
class MediaPlayer;
class PanGestureRecognizer;
class View;
enum class MediaLoadState;
enum class MediaPlaybackState;
enum class MediaFinishReason;
}  // namespace os

// The SDK's media player wrapper: owns at most one media player at a time
// and plays one stream address (the teacher's camera, an audio-only stream or
// the desktop share) into a host view. It tells its driver everything through
// `controlBlock` (report, value): PlayStatus, Play, CameraShow, CameraHide,
// InvalidateTimer, NetworkStatus and Seek.
//
// It hears only its own player's signals, and follows its host view's frame
// through the view's frame signal. Its timers and delayed steps run on
// os timers (the manual clock in tests). Main thread only: it takes no
// lock, and making a player, opening its stream or a timer's work off the
// main thread stops the process (OS_ASSERT_MAIN_THREAD).
//
// Addresses open only as rtmp, http(s) or a file inside the class folder:
// anything else fails the connection with LumbrixErrorNotification 10002.
class LumbrixPlayer : public QObject, public LumbrixStreamMedia {
    Q_OBJECT
public:
    using ControlBlock = std::function<void(LumbrixPlayerReport report, const QVariant& value)>;

    // `containerView` may be null; parameters "LumbrixIsPlayback" (bool) and
    // "LumbrixSDKMode" (int: 2 gives mode 2, anything else mode 1).
    LumbrixPlayer(os::View* containerView, const QVariantMap& parameters);
    ~LumbrixPlayer() override;

    // Resets the state flags, the layout values to the host view's size
    // (aspect 4:3) and the play status to 0.
    void argsInit();
    // The player's signals are heard from each player as it is made; these
    // two exist for the drivers' calls and end nothing while a player lives.
    void installMovieNotificationObservers();
    void removeMovieNotificationObservers();
    void removePlayer();
    void shutdown();
    // The room let the student go (forced out, kicked): shuts down, and from
    // now on nothing opens a stream (play, reconnect, a new address). Only a
    // new player, made when the class is joined again, plays.
    void shutOut();
    bool isShutOut() const { return m_shutOut; }

    // --- Connecting
    // The player for `path`, made (and prepared) on first read; null without a path.
    os::MediaPlayer* LbMovieVC();
    // The player when one exists; never makes one (reads of the drivers' ticks).
    os::MediaPlayer* existingPlayer() const { return m_movie.get(); }
    void connect(const QString& address, const QVariantMap& parameters = {});
    void audioStart(const QString& address);
    void reconnect() override;
    // Forces a reconnection to `address`, even while one is under way.
    void Reconnect(const QString& address);
    void reconnectWithPath(const QString& address);
    void liveDesktop(const QString& address);

    // --- Playing
    void play();
    void pause();
    void stop();
    void setMoviePosition(double seconds);
    double getPlayDuration() const;
    void audioStop();

    // --- Camera
    void cameraStart(const QVariant& argument = {});
    void cameraStop();
    void cameraShow() override;
    void cameraHide() override;

    // --- Status and timers
    int playStatus() const { return m_playStatus; }
    // Stores and reports ("playStatus") a changed value; an equal one is ignored.
    void setPlayStatus(int status);
    void invalidateTimer();
    void createQualityTimer();
    void createCadunTimer();
    void invalidateQualityTimerAndCadunTimer();
    // The handler of the quality and stall timers; any other timer is ignored.
    void timerSel(const os::Timer* timer);
    const os::Timer* qualityTimer() const { return m_qualityTimer.get(); }
    const os::Timer* cadunTimer() const { return m_cadunTimer.get(); }

    // --- Layout
    void config(const QVariantMap& settings);
    // (-322, -322) only refits; any other pair is a new drag area.
    void resize(double width, double height);
    void resizePlayerFrame();
    void resizeDesktopFrame();
    bool heightShrink() const;
    void addGestureToLbMovie();
    void objectDidDragged(os::PanGestureRecognizer* recognizer);
    void onKeyboardDidShowWithWidth(double keyboardWidth, double keyboardHeight);
    void onKeyboardDidHide();

    // --- Addresses
    // Rebuilds `sourcePath` from `path`: the address, then its alternatives.
    void addToSourcePathWithPath();

    // --- Views
    os::View* containerView() const { return m_containerView.data(); }
    // Swapping the host view moves the frame observation to the new one.
    void setContainerView(os::View* view);
    os::View* constCameraContainer() const { return m_constCameraContainer.data(); }
    os::View* backView() const { return m_backView.data(); }
    void setBackView(os::View* view) { m_backView = view; }
    os::ActivityIndicator* activityIndicator();
    // The connection-failed alert, made on first read; the wrapper never shows it.
    os::AlertController* canConnectAlertView();

    // --- Properties: plain reads and writes.
    bool isPlayback() const override { return m_isPlayback; }
    ControlBlock controlBlock() const { return m_controlBlock; }
    void setControlBlock(ControlBlock block) { m_controlBlock = std::move(block); }
    QString path() const override { return m_path; }
    void setPath(const QString& path) override { m_path = path; }
    QStringList sourcePath() const override { return m_sourcePath; }
    void setSourcePath(const QStringList& list) { m_sourcePath = list; }
    bool connectInit() const { return m_connectInit; }
    void setConnectInit(bool on) { m_connectInit = on; }
    bool reconnecting() const { return m_reconnecting; }
    void setReconnecting(bool on) override { m_reconnecting = on; }
    bool backgroundIn() const { return m_backgroundIn; }
    void setBackgroundIn(bool on) { m_backgroundIn = on; }
    bool tickStop() const { return m_tickStop; }
    void setTickStop(bool on) { m_tickStop = on; }
    bool isSeek() const { return m_isSeek; }
    void setIsSeek(bool on) { m_isSeek = on; }
    bool isSeeking() const { return m_isSeeking; }
    void setIsSeeking(bool on) { m_isSeeking = on; }
    bool videoEnable() const override { return m_videoEnable; }
    void setVideoEnable(bool on) { m_videoEnable = on; }
    bool audioEnable() const { return m_audioEnable; }
    void setAudioEnable(bool on) { m_audioEnable = on; }
    bool isLock() const { return m_isLock; }
    void setIsLock(bool on) { m_isLock = on; }
    bool isStart() const { return m_isStart; }
    void setIsStart(bool on) { m_isStart = on; }
    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    bool isCameraHide() const { return m_isCameraHide; }
    void setIsCameraHide(bool on) { m_isCameraHide = on; }
    bool isPlaythroughOK() const { return m_isPlaythroughOK; }
    void setIsPlaythroughOK(bool on) { m_isPlaythroughOK = on; }
    int liveMode() const { return m_liveMode; }
    void setLiveMode(int value) { m_liveMode = value; }
    int mode() const { return m_mode; }
    void setMode(int value) { m_mode = value; }
    int networkStatus() const { return m_networkStatus; }
    void setNetworkStatus(int value) { m_networkStatus = value; }
    int qualityCount() const { return m_qualityCount; }
    void setQualityCount(int value) override { m_qualityCount = value; }
    double position() const { return m_position; }
    void setPosition(double value) { m_position = value; }
    double playDuration() const { return m_playDuration; }
    void setPlayDuration(double value) { m_playDuration = value; }
    double videoPosition() const { return m_videoPosition; }
    void setVideoPosition(double value) { m_videoPosition = value; }
    double px() const { return m_px; }
    void setPx(double value) { m_px = value; }
    double py() const { return m_py; }
    void setPy(double value) { m_py = value; }
    double width() const { return m_width; }
    void setWidth(double value) { m_width = value; }
    double height() const { return m_height; }
    void setHeight(double value) { m_height = value; }
    double frameWidth() const { return m_frameWidth; }
    void setFrameWidth(double value) { m_frameWidth = value; }
    double frameHeight() const { return m_frameHeight; }
    void setFrameHeight(double value) { m_frameHeight = value; }
    double configWidth() const { return m_configWidth; }
    void setConfigWidth(double value) { m_configWidth = value; }
    double configHeight() const { return m_configHeight; }
    void setConfigHeight(double value) { m_configHeight = value; }

    // LumbrixStreamMedia: the picture's visibility (makes the player for
    // `path` when there is none) and the camera events.
    bool isPictureVisible() override;

private:
    void emitEvent(LumbrixPlayerReport report, const QVariant& value = {});
    // Playing with the medium open (a player asked to play reports Playing
    // while it still opens it).
    bool isPlaying() const;
    void observeContainerFrame();
    void containerFrameChanged(const os::Rect& frame);
    // Places a new player's view for the current layout (connect, reconnect).
    void placeNewPlayerView();
    void centreSpinner();
    // The address `LbMovieVC` opens for `path`; empty when refused.
    QString openableAddress() const;
    void loadStateDidChange(os::MediaLoadState state);
    void moviePlayBackStateDidChange(os::MediaPlaybackState state);
    void moviePlayBackFinish(os::MediaFinishReason reason);
    void mediaIsPreparedToPlayDidChange();
    void failVideo();
    // A lost stream of a started class: a reconnection now, or when the
    // guard of the one under way ends (at most one start per guard).
    void reconnectAfterLoss();
    // Runs `step` `seconds` later on the os clock, unless the wrapper is gone.
    void after(double seconds, std::function<void()> step);

    bool m_isPlayback = false;
    int m_playStatus = 0;
    ControlBlock m_controlBlock;
    QString m_path;
    QStringList m_sourcePath;
    bool m_connectInit = false;
    bool m_reconnecting = false;
    bool m_backgroundIn = false;
    bool m_tickStop = false;
    bool m_isSeek = false;
    bool m_isSeeking = false;
    bool m_videoEnable = false;
    bool m_audioEnable = false;
    bool m_isLock = false;
    bool m_isStart = false;
    bool m_active = true;
    bool m_isCameraHide = false;
    bool m_isPlaythroughOK = false;
    bool m_shutOut = false;
    // A loss came while the guard held: reconnect when it ends.
    bool m_retryDue = false;
    // Counts reconnections; each one's guard ends only its own.
    quint64 m_reconnection = 0;
    int m_liveMode = 0;
    int m_mode = 1;
    int m_networkStatus = 0;
    int m_qualityCount = 0;
    double m_position = 0;
    double m_playDuration = 0;
    double m_videoPosition = 0;
    double m_px = 0;
    double m_py = 0;
    double m_width = 0;
    double m_height = 0;
    double m_frameWidth = 0;
    double m_frameHeight = 0;
    double m_configWidth = 4;
    double m_configHeight = 3;
    std::unique_ptr<os::MediaPlayer> m_movie;
    QPointer<os::View> m_containerView;
    QPointer<os::View> m_constCameraContainer;
    QPointer<os::View> m_backView;
    QMetaObject::Connection m_frameObservation;
    QPointer<os::ActivityIndicator> m_activityIndicator;
    std::unique_ptr<os::AlertController> m_canConnectAlertView;
    std::shared_ptr<os::Timer> m_qualityTimer;
    std::shared_ptr<os::Timer> m_cadunTimer;
    // The address last refused (reported once), the play state last handled.
    QString m_refusedPath;
    int m_reportedState = 0;
};
