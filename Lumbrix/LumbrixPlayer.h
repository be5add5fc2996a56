#pragma once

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
#include <mutex>
#include <vector>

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
// `controlBlock` (event name, value): "playStatus", "play", "cameraShow",
// "cameraHide", "invalidate:timer", "network:status" and "seek".
//
// It hears only its own player's signals, and follows its host view's frame
// through the view's frame signal. Its timers and delayed steps run on
// os timers (the manual clock in tests). Main thread only.
//
// Addresses open only as rtmp, http(s) or a file inside the class folder:
// anything else fails the connection with LumbrixErrorNotification 10002.
class LumbrixPlayer : public QObject {
    Q_OBJECT
public:
    using ControlBlock = std::function<void(const QString& name, const QVariant& value)>;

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

    // --- Connecting
    // The player for `path`, made (and prepared) on first read; null without a path.
    os::MediaPlayer* LbMovieVC();
    // The player when one exists; never makes one (reads of the drivers' ticks).
    os::MediaPlayer* existingPlayer() const { return m_movie.get(); }
    void connect(const QString& address, const QVariantMap& parameters = {});
    void audioStart(const QString& address);
    void reconnect();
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
    void cameraShow();
    void cameraHide();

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

    bool isPlayback() const { return m_isPlayback; }
    ControlBlock controlBlock;

    // --- State (plain reads and writes)
    bool connectInit = false;
    bool reconnecting = false;
    bool backgroundIn = false;
    bool tickStop = false;
    bool isSeek = false;
    bool isSeeking = false;
    bool videoEnable = false;
    bool audioEnable = false;
    bool isLock = false;
    bool isStart = false;
    bool active = true;
    bool isCameraHide = false;
    bool isPlaythroughOK = false;
    int liveMode = 0;
    int mode = 1;
    int networkStatus = 0;
    int qualityCount = 0;
    double position = 0;
    double playDuration = 0;
    double videoPosition = 0;
    QString path;
    QStringList sourcePath;

    // Layout values in points.
    double px = 0, py = 0, width = 0, height = 0;
    double frameWidth = 0, frameHeight = 0;
    double configWidth = 4, configHeight = 3;

private:
    void emitEvent(const QString& name, const QVariant& value = {});
    void log(const char* function, int line, const QString& message);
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
    std::shared_ptr<os::Timer> after(double seconds, std::function<void()> step);

    bool m_isPlayback = false;
    int m_playStatus = 0;
    std::unique_ptr<os::MediaPlayer> m_movie;
    QPointer<os::View> m_containerView;
    QPointer<os::View> m_constCameraContainer;
    QPointer<os::View> m_backView;
    QMetaObject::Connection m_frameObservation;
    QPointer<os::ActivityIndicator> m_activityIndicator;
    std::unique_ptr<os::AlertController> m_canConnectAlertView;
    std::shared_ptr<os::Timer> m_qualityTimer;
    std::shared_ptr<os::Timer> m_cadunTimer;
    // Delayed steps of reconnections, desktop starts and seeks.
    std::vector<std::shared_ptr<os::Timer>> m_pending;
    std::recursive_mutex m_lock;
};
