/*
 * Plays one stream or stored class file inside a container view and replaces the engine player
 * whenever the address changes or a live stream is lost. connect(), reconnect() and liveDesktop()
 * drop the old player, and LbMovieVC() then opens a new one from m_path. The engine's signals run
 * through the load-state and playback-state handlers, which turn them into reports for the control
 * block, start the network timers and retry after a loss. m_liveMode, m_containerView and
 * m_backView decide where the picture goes. The work belongs on the main thread.
 */
#include "Lumbrix/LumbrixPlayer.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixLogger.h"
#include "os/foundation/Dispatch.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixStream.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/StatusBar.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <utility>

// The SDK's trace line, with this file's name and line as the message's tail.
#define MEDIA_LOG(format, ...) \
    LUMBRIX_LOG("LumbrixPlayer", format ",%s,%d", ##__VA_ARGS__, "LumbrixPlayer.m", __LINE__)

namespace {

// Given to resize() as both width and height, it means refit the picture and keep the stored frame
// size.
constexpr double kRefitOnly = -322;
const QString kVideoFailed = QStringLiteral("视频加载失败");

bool isLandscape() { return os::isLandscape(os::StatusBar::shared().orientation()); }

// The class folder of the recorded class being played ("" when none).
QString classFolder() {
    const QString playbackID = LumbrixTools::shareTools().playbackID;
    if (playbackID.isEmpty())
        return {};
    const QString offline = LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath());
    return LumbrixOfflineCopy::classFolder(offline, playbackID);
}

// Addresses a player may open: streams of the web (rtmp, http, https) and
// files inside the class folder; the engine's other kinds (devices, pipes,
// filters, any other file) never.
bool isOpenable(const QString& address, const QString& folder) {
    // Strict parsing leaves a malformed address invalid and without a scheme, so it can pass only
    // as a plain path starting with a slash.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("rtmp") || scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.isValid() && !url.host().isEmpty();
    const QString file = url.isLocalFile() ? url.toLocalFile() : (address.startsWith(QLatin1Char('/')) ? address : QString());
    if (file.isEmpty() || folder.isEmpty())
        return false;
    // Canonical paths have links and ".." resolved and are empty for a file that does not exist,
    // so a missing file is refused too. The slash after the root keeps folder "12" from admitting
    // files of folder "123".
    const QString inside = QFileInfo(file).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !inside.isEmpty() && !root.isEmpty() && inside.startsWith(root + QLatin1Char('/'));
}

}  // namespace

LumbrixPlayer::LumbrixPlayer(os::View* containerView, const QVariantMap& parameters) {
    OS_ASSERT_MAIN_THREAD();
    if (containerView) {
        m_constCameraContainer = containerView;
        m_containerView = containerView;
        observeContainerFrame();
    }
    m_isPlayback = parameters.value(QStringLiteral("LumbrixIsPlayback")).toBool();
    // Any value but 2, a missing one included, gives mode 1.
    m_mode = parameters.value(QStringLiteral("LumbrixSDKMode")).toInt() == 2 ? 2 : 1;
    argsInit();
}

LumbrixPlayer::~LumbrixPlayer() {
    std::fputs("_______media_________", stdout);
    std::fflush(stdout);
    removeMovieNotificationObservers();
    QObject::disconnect(m_frameObservation);
    if (m_movie) {
        QObject::disconnect(m_movie.get(), nullptr, this, nullptr);
        m_movie->view()->removeFromSuperview();
        m_movie->stop();
        m_movie.release()->deleteLater();
    }
    // A spinner that sits in a view is left to that parent; only one without a parent is deleted
    // here.
    if (m_activityIndicator && !m_activityIndicator->parent())
        delete m_activityIndicator.data();
}

void LumbrixPlayer::argsInit() {
    m_qualityCount = 0;
    m_connectInit = m_reconnecting = m_backgroundIn = m_audioEnable = m_videoEnable = false;
    m_isLock = m_tickStop = m_isCameraHide = m_isSeek = m_isPlaythroughOK = false;
    m_liveMode = 0;
    m_active = true;
    m_sourcePath.clear();
    m_playDuration = m_px = m_py = 0;
    const os::Size size = m_containerView ? m_containerView->frame().size : os::Size{};
    m_width = m_frameWidth = size.width;
    m_height = m_frameHeight = size.height;
    // The picture is taken as 4:3 until config() brings another ratio.
    m_configWidth = 4;
    m_configHeight = 3;
    setPlayStatus(0);
    installMovieNotificationObservers();
}

// Each player's signals reach its own wrapper only, from the moment it is
// made (LbMovieVC): there is nothing to install before.
void LumbrixPlayer::installMovieNotificationObservers() {}

void LumbrixPlayer::removeMovieNotificationObservers() {}

// Releasing the pointer empties m_movie at once, though the object is deleted later, so the next
// LbMovieVC() opens a fresh player.
void LumbrixPlayer::removePlayer() {
    if (m_movie) {
        // Its signals end here; it is deleted from the event loop, since this
        // may run inside one of its own signals.
        QObject::disconnect(m_movie.get(), nullptr, this, nullptr);
        // Stopping after the disconnect keeps the Stopped state from
        // moviePlayBackStateDidChange(), which would take it for a lost live stream and reconnect.
        m_movie->stop();
        m_movie->view()->removeFromSuperview();
        m_movie.release()->deleteLater();
    }
    // A loss left for the end of the guard was this player's.
    m_retryDue = false;
    setPlayStatus(0);
    invalidateTimer();
}

// Ends the network timers before the player, so neither reports after it is gone. The address
// stays, and a later connect() can open a player again.
void LumbrixPlayer::shutdown() {
    invalidateQualityTimerAndCadunTimer();
    if (m_movie)
        m_movie->pause();
    removeMovieNotificationObservers();
    removePlayer();
}

void LumbrixPlayer::shutOut() {
    // The flag goes up first, so that nothing run during shutdown() can open a new player through
    // LbMovieVC().
    m_shutOut = true;
    shutdown();
}

// --- Connecting

QString LumbrixPlayer::openableAddress() const {
    QString address = m_path;
    // The folder stays empty for a live class, which makes isOpenable() refuse local files there.
    const QString folder = m_isPlayback ? classFolder() : QString();
    // The result of the mapping is what gets checked and opened, while m_path keeps the address as
    // it was given.
    if (m_isPlayback && !folder.isEmpty())
        address = LumbrixStream::localFileFor(address, LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath()),
                                              LumbrixTools::shareTools().playbackID, LumbrixConfig::domain());
    return isOpenable(address, folder) ? address : QString();
}

// Returns the present player or opens one from m_path, so callers such as play(), pause() and
// isPictureVisible() may open a player as a side effect. Null when there is no address, after
// shutOut(), or when the address is refused; callers must check.
os::MediaPlayer* LumbrixPlayer::LbMovieVC() {
    OS_ASSERT_MAIN_THREAD();
    if (m_movie)
        return m_movie.get();
    if (m_path.isEmpty() || m_shutOut)
        return nullptr;
    const QString address = openableAddress();
    if (address.isEmpty()) {
        // Refused once per address: nothing of it is opened.
        if (m_refusedPath != m_path) {
            // play() and others come back here with the same address, so it is remembered and the
            // error is posted once. An accepted address clears the memory, and a later refusal is
            // told again.
            m_refusedPath = m_path;
            postLumbrixError(LumbrixErrorVideo, kVideoFailed, {{QStringLiteral("url"), m_path}});
        }
        return nullptr;
    }
    m_refusedPath.clear();

    os::MediaPlayerOptions options = os::MediaPlayerOptions::defaultOptions();
    options.setFormatOption(1000000, QStringLiteral("analyzeduration"));
    options.setFormatOption(4096, QStringLiteral("probsize"));
    // A live stream runs without input buffering to keep its delay short; a recorded class keeps
    // the default buffering.
    if (!m_isPlayback) {
        options.setFormatOption(QStringLiteral("nobuffer"), QStringLiteral("fflags"));
        options.setFormatOption(0, QStringLiteral("max-buffer-size"));
    }
    m_movie = os::makeMediaPlayer();
    m_movie->setOptions(options);
    // A new player starts from stopped. Were the last player's code 1 kept, the first Playing of
    // this one would count as no change, and neither the status nor the Play report would be sent.
    m_reportedState = 0;
    os::MediaPlayer* movie = m_movie.get();
    // The signals are connected before load(), so that none of the opening is missed.
    QObject::connect(movie, &os::MediaPlayer::loadStateChanged, this, &LumbrixPlayer::loadStateDidChange);
    QObject::connect(movie, &os::MediaPlayer::playbackStateChanged, this,
                     [this] { moviePlayBackStateDidChange(m_movie->playbackState()); });
    QObject::connect(movie, &os::MediaPlayer::finished, this, &LumbrixPlayer::moviePlayBackFinish);
    QObject::connect(movie, &os::MediaPlayer::preparedToPlayChanged, this,
                     &LumbrixPlayer::mediaIsPreparedToPlayDidChange);
    // A desktop picture is fitted to its size, which comes with its first frame.
    QObject::connect(movie, &os::MediaPlayer::naturalSizeChanged, this, [this] {
        if (m_liveMode == 2)
            resizeDesktopFrame();
    });
    movie->view()->setBackgroundColor(Qt::black);
    movie->load(address);
    return movie;
}

void LumbrixPlayer::placeNewPlayerView() {
    os::MediaPlayer* movie = LbMovieVC();
    if (!movie)
        return;
    os::View* view = movie->view();
    // Outside live mode 0 the picture lives in the backdrop and takes no touches; without a
    // backdrop it stays unplaced.
    if (m_liveMode != 0) {
        view->setUserInteractionEnabled(false);
        if (m_backView)
            m_backView->addSubview(view);
        return;
    }
    // In landscape the top offset is ignored. connect() and reconnect() call resizePlayerFrame()
    // next, which replaces this frame when there is a container.
    view->setFrame(os::Rect{m_px, isLandscape() ? 0 : m_py, m_width, m_height});
    if (!m_containerView)
        return;
    if (m_mode == 2) {
        view->setUserInteractionEnabled(false);
        m_containerView->insertSubview(view, 0);
    } else {
        m_containerView->addSubview(view);
    }
}

void LumbrixPlayer::centreSpinner() {
    if (!m_movie)
        return;
    os::View* view = m_movie->view();
    os::ActivityIndicator* spinner = activityIndicator();
    // The frame has no size, only a position: in a view of 100 by 60 it sits at (50, 30).
    spinner->setFrame(os::Rect{view->frame().size.width / 2, view->frame().size.height / 2, 0, 0});
    view->addSubview(spinner);
}

void LumbrixPlayer::connect(const QString& address, const QVariantMap&) {
    // A repeated call for the address in use changes nothing. stop() clears m_connectInit, so
    // after it the same address is opened anew.
    if (m_connectInit && address == m_path)
        return;
    MEDIA_LOG("MT media connect");
    m_path = address;
    addToSourcePathWithPath();
    // Must be set before play() below, which leaves the player alone while it is false.
    m_connectInit = true;
    removePlayer();
    placeNewPlayerView();
    resizePlayerFrame();
    centreSpinner();
    if (m_movie)
        activityIndicator()->startAnimating();
    invalidateTimer();
    play();
}

void LumbrixPlayer::audioStart(const QString& address) {
    MEDIA_LOG("MT audio start");
    connect(address);
    // connect() returns early for the address already in use, so this play() is what resumes a
    // player paused by audioStop().
    if (os::MediaPlayer* movie = LbMovieVC())
        movie->play();
    m_audioEnable = true;
}

void LumbrixPlayer::reconnect() {
    // Calls within 5 s of the last reconnection are dropped; reconnectWithPath() clears the flag
    // to force one through.
    if (m_reconnecting)
        return;
    m_reconnecting = true;
    const quint64 reconnection = ++m_reconnection;
    MEDIA_LOG("MT Cloud Media reconnecting");
    removePlayer();
    placeNewPlayerView();
    resizePlayerFrame();
    if (m_movie) {
        os::View* view = m_movie->view();
        // An address marked as video only or audio only keeps its picture hidden. Any other is
        // shown explicitly only while the camera is on.
        if (m_path.contains(LumbrixStream::kOnlyVideo) || m_path.contains(LumbrixStream::kOnlyAudio))
            view->setHidden(true);
        else if (m_videoEnable)
            view->setHidden(false);
    }
    centreSpinner();
    // Applies to a recorded class at a plain http address with a known play time. It is settled
    // now, whereas m_backgroundIn is looked at when the step runs a second later.
    const bool seekBack = m_playDuration > 0 && m_path.startsWith(QLatin1String("http://")) && m_isPlayback;
    // The seek-back comes before the play of the same moment.
    after(1, [this, seekBack] {
        if (seekBack && m_backgroundIn) {
            emitEvent(LumbrixPlayerReport::Seek, m_videoPosition);
            m_backgroundIn = false;
        }
        m_tickStop = false;
        play();
    });
    // The guard is this reconnection's: a later (forced) one keeps its own 5 s.
    after(5, [this, reconnection] {
        // Say reconnection 3 starts at 0 s and a forced 4 at 2 s: the step of 3 finds another
        // number at 5 s and leaves, and the guard ends with the step of 4 at 7 s.
        if (reconnection != m_reconnection)
            return;
        m_reconnecting = false;
        // The exchange clears the waiting loss in either case; the retry follows only if the class
        // has started and the stream has not recovered by itself.
        if (std::exchange(m_retryDue, false) && m_isStart && !isPlaying())
            reconnect();
    });
}

void LumbrixPlayer::reconnectAfterLoss() {
    // In camera mode nothing else retries: a stream lost again while the
    // guard holds would stay black for the rest of the class.
    if (m_reconnecting) {
        // The end of the guard in reconnect() picks this up. removePlayer() clears it, since a
        // replaced player's loss no longer counts.
        m_retryDue = true;
        return;
    }
    reconnect();
}

void LumbrixPlayer::Reconnect(const QString& address) { reconnectWithPath(address); }

// Forces a reconnection even while the guard holds. The list in m_sourcePath is not renewed here,
// so failVideo() falls back to the first address of the earlier list.
void LumbrixPlayer::reconnectWithPath(const QString& address) {
    m_path = address;
    m_tickStop = true;
    m_reconnecting = false;
    reconnect();
}

// Unlike connect(), this opens a new player even for the address in use, and puts it straight into
// the backdrop. Playing is asked for a second later.
void LumbrixPlayer::liveDesktop(const QString& address) {
    m_path = address;
    addToSourcePathWithPath();
    m_connectInit = true;
    removePlayer();
    if (os::MediaPlayer* movie = LbMovieVC()) {
        os::View* view = movie->view();
        // A first frame that fills the backdrop; in live mode 2 resizeDesktopFrame() corrects it
        // once the picture's size is known.
        if (m_mode == 1 && m_backView)
            view->setFrame(os::Rect{0, 0, m_backView->frame().size.width, m_backView->frame().size.height});
        view->setUserInteractionEnabled(false);
        if (m_backView)
            m_backView->addSubview(view);
        centreSpinner();
    }
    after(1, [this] {
        m_tickStop = false;
        play();
    });
}

// --- Playing

bool LumbrixPlayer::isPlaying() const {
    // Both conditions are needed: the engine reports Playing as soon as it is asked to play, while
    // the medium is still being opened.
    return m_movie && m_movie->playbackState() == os::MediaPlaybackState::Playing && m_movie->isPreparedToPlay();
}

void LumbrixPlayer::play() {
    MEDIA_LOG("isPlaying: %d", int(isPlaying()));
    // After stop() this is false, so a delayed play() left over from a reconnection does not open
    // the stream again.
    if (m_connectInit) {
        if (os::MediaPlayer* movie = LbMovieVC())
            movie->play();
        m_active = true;
    }
    if (m_activityIndicator)
        m_activityIndicator->stopAnimating();
    m_isSeek = false;
}

// Also asks for the tick to stop. The Play report sent when playing resumes starts it again.
void LumbrixPlayer::pause() {
    m_isLock = true;
    if (m_connectInit) {
        if (os::MediaPlayer* movie = LbMovieVC())
            movie->pause();
        m_active = false;
    }
    invalidateTimer();
}

void LumbrixPlayer::stop() {
    MEDIA_LOG("MT media stop");
    m_connectInit = m_audioEnable = m_videoEnable = false;
    // The position is read before removePlayer(), after which getPlayDuration() gives 0.
    if (m_isPlayback)
        m_videoPosition = getPlayDuration();
    removePlayer();
}

void LumbrixPlayer::setMoviePosition(double target) {
    MEDIA_LOG("isPlaying: %d connectinit:%d", int(isPlaying()), int(m_connectInit));
    if (!m_connectInit)
        return;
    // A live stream in mode 1 is moved only while it plays; a recorded class, and anything in mode
    // 2, also when paused.
    if (!(m_mode == 2 || isPlaying() || (m_mode == 1 && m_isPlayback)))
        return;
    os::MediaPlayer* movie = LbMovieVC();
    if (!movie)
        return;
    LUMBRIX_LOG("LumbrixPlayer", "seeksuccess    seekDuration:%lf   vedioDuration:%lf", target, movie->duration());
    movie->seek(target);
    // Seeking ends in playing, even when the player was paused before.
    play();
}

double LumbrixPlayer::getPlayDuration() const { return m_movie ? m_movie->position() : 0; }

void LumbrixPlayer::audioStop() {
    MEDIA_LOG("MT audio stop");
    if (m_audioEnable && m_movie)
        m_movie->pause();
    // A recorded class keeps its audio flag, so a further audioStop() still pauses it.
    if (!m_isPlayback)
        m_audioEnable = false;
}

// --- Camera

void LumbrixPlayer::cameraStart(const QVariant&) {
    MEDIA_LOG("MT camera start");
    // The flag is kept for a recorded class too, as reconnect() reads it to show the picture; the
    // CameraShow report is sent for a live class only.
    m_videoEnable = true;
    if (!m_isPlayback)
        cameraShow();
}

void LumbrixPlayer::cameraStop() {
    MEDIA_LOG("MT camera stop");
    if (m_isPlayback)
        return;
    m_videoEnable = false;
    cameraHide();
}

void LumbrixPlayer::cameraShow() { emitEvent(LumbrixPlayerReport::CameraShow); }

void LumbrixPlayer::cameraHide() { emitEvent(LumbrixPlayerReport::CameraHide); }

bool LumbrixPlayer::isPictureVisible() {
    os::MediaPlayer* movie = LbMovieVC();
    return movie && !movie->view()->isHidden();
}

// --- Status and timers

void LumbrixPlayer::setPlayStatus(int status) {
    // The same status is reported once only. The values used here are 0 stopped, 1 playing, 2
    // paused, 3 seeking and 4 failed.
    if (status == m_playStatus)
        return;
    m_playStatus = status;
    emitEvent(LumbrixPlayerReport::PlayStatus, QVariant::fromValue(uint(status)));
}

// The tick's timer belongs to whoever receives the reports, so it can only be asked to stop.
void LumbrixPlayer::invalidateTimer() { emitEvent(LumbrixPlayerReport::InvalidateTimer); }

// Measures undisturbed playing. Each call starts the wait over: playing from 0 s gives reports of
// -1 at 30, 35, 40 s and so on, since timerSel() arms the timer again for 5 s.
void LumbrixPlayer::createQualityTimer() {
    if (!m_qualityTimer) {
        m_qualityTimer = os::Timer::create();
        // The timer's own address goes along so that timerSel() can tell which of the two fired.
        m_qualityTimer->setHandler([this, timer = m_qualityTimer.get()] { timerSel(timer); });
    }
    m_qualityTimer->cancel();
    m_qualityTimer->arm(os::seconds(30), os::seconds(30), false);
}

// Measures a stall, during which the quality timer rests. A stall from 0 s gives reports of 1 at
// 10, 15, 20 s and so on until the medium is playable again.
void LumbrixPlayer::createCadunTimer() {
    if (m_qualityTimer)
        m_qualityTimer->cancel();
    if (!m_cadunTimer) {
        m_cadunTimer = os::Timer::create();
        m_cadunTimer->setHandler([this, timer = m_cadunTimer.get()] { timerSel(timer); });
    }
    m_cadunTimer->cancel();
    m_cadunTimer->arm(os::seconds(10), os::seconds(10), false);
}

void LumbrixPlayer::invalidateQualityTimerAndCadunTimer() {
    if (m_qualityTimer)
        m_qualityTimer->cancel();
    if (m_cadunTimer)
        m_cadunTimer->cancel();
    m_qualityTimer.reset();
    m_cadunTimer.reset();
}

void LumbrixPlayer::timerSel(const os::Timer* timer) {
    OS_ASSERT_MAIN_THREAD();
    if (timer && timer == m_qualityTimer.get()) {
        emitEvent(LumbrixPlayerReport::NetworkStatus, QVariantMap{{QStringLiteral("num"), -1}});
        // After undisturbed playing the stalls are counted from zero again.
        m_qualityCount = 0;
        m_qualityTimer->arm(os::seconds(5), os::seconds(5), false);
    } else if (timer && timer == m_cadunTimer.get()) {
        emitEvent(LumbrixPlayerReport::NetworkStatus, QVariantMap{{QStringLiteral("num"), 1}});
        m_cadunTimer->arm(os::seconds(5), os::seconds(5), false);
    }
}

// --- The player's signals

void LumbrixPlayer::loadStateDidChange(os::MediaLoadState state) {
    // Playable means a start or the end of a stall, Stalled the beginning of one; other states are
    // only logged. In each case the playback state is then looked at again, because Playing may
    // have been passed over while the medium was not ready.
    if (state == os::MediaLoadState::Playable) {
        MEDIA_LOG("LoadStateDidChange: LumbrixMovieLoadStatePlayThroughOK: %d\n", 2);
        m_isPlaythroughOK = true;
        if (m_liveMode == 2) {
            resizeDesktopFrame();
            if (m_backView)
                m_backView->setHidden(false);
        }
        // A seek that waited for the medium is carried out now, at m_position.
        if (m_isSeeking) {
            pause();
            setMoviePosition(m_position);
            m_isSeeking = false;
            play();
        }
        play();
        m_isSeek = false;
        m_isLock = false;
        // The stall is over, so its reports end here.
        if (m_cadunTimer)
            m_cadunTimer->cancel();
        // Playing on after a stall is the playing that follows play-through OK.
        if (m_reportedState == 1 && isPlaying())
            createQualityTimer();
    } else if (state == os::MediaLoadState::Stalled) {
        MEDIA_LOG("loadStateDidChange: LumbrixMPMovieLoadStateStalled: %d\n", 4);
        createCadunTimer();
        m_isPlaythroughOK = false;
        ++m_qualityCount;
        // The third and fourth stall since the last quality report are told at once, without
        // waiting for the stall timer. The fifth and later ones are left to that timer.
        if (m_qualityCount == 3 || m_qualityCount == 4)
            emitEvent(LumbrixPlayerReport::NetworkStatus, QVariantMap{{QStringLiteral("num"), 1}});
    } else {
        MEDIA_LOG("loadStateDidChange: ???: %d\n", int(state));
    }
    // Playing counts from the moment the medium can play.
    if (m_movie)
        moviePlayBackStateDidChange(m_movie->playbackState());
}

void LumbrixPlayer::moviePlayBackStateDidChange(os::MediaPlaybackState state) {
    // The component's states: 0 stopped, 1 playing, 2 paused, 4 seeking. A
    // player asked to play reports Playing while it still opens the medium:
    // that is no playing yet.
    int code = 0;
    switch (state) {
    case os::MediaPlaybackState::Stopped:
    case os::MediaPlaybackState::Ended:
        code = 0;
        break;
    case os::MediaPlaybackState::Playing:
        // Returning before m_reportedState changes lets the later call from loadStateDidChange()
        // still see a change and report the start.
        if (!m_movie || !m_movie->isPreparedToPlay())
            return;
        code = 1;
        break;
    case os::MediaPlaybackState::Paused:
        code = 2;
        break;
    case os::MediaPlaybackState::Seeking:
        code = 4;
        break;
    }
    // loadStateDidChange() calls in here on each load change, so an unchanged state must not send
    // its reports twice.
    if (code == m_reportedState)
        return;
    m_reportedState = code;
    switch (code) {
    case 0:
        MEDIA_LOG("LumbrixMPMoviePlayBackStateDidChange %d: stoped", code);
        setPlayStatus(0);
        // A live stream that stops or ends after the class has started counts as lost. A recorded
        // class simply stays stopped.
        if (!m_isPlayback && m_isStart)
            reconnectAfterLoss();
        break;
    case 1:
        MEDIA_LOG("LumbrixMPMoviePlayBackStateDidChange %d: playing", code);
        // When Playing comes before the medium is playable, the timer is left to
        // loadStateDidChange(), which starts it on seeing code 1 already reported.
        if (m_isPlaythroughOK)
            createQualityTimer();
        setPlayStatus(1);
        emitEvent(LumbrixPlayerReport::Play);
        m_isSeek = false;
        m_isLock = false;
        // The black background covers the view only while the stream opens.
        if (m_movie)
            m_movie->view()->setBackgroundColor(Qt::transparent);
        if (m_activityIndicator)
            m_activityIndicator->stopAnimating();
        break;
    case 2:
        MEDIA_LOG("LumbrixMPMoviePlayBackStateDidChange %d: paused", code);
        setPlayStatus(2);
        break;
    default:
        MEDIA_LOG("LumbrixMPMoviePlayBackStateDidChange %d: seeking", code);
        setPlayStatus(3);
        emitEvent(LumbrixPlayerReport::Play);
        // A seek releases the lock after 3 s at the latest; a change to playing does so sooner.
        after(3, [this] { m_isLock = false; });
        if (m_movie)
            m_movie->view()->setBackgroundColor(Qt::transparent);
        if (m_activityIndicator)
            m_activityIndicator->stopAnimating();
        break;
    }
}

void LumbrixPlayer::moviePlayBackFinish(os::MediaFinishReason reason) {
    switch (reason) {
    case os::MediaFinishReason::Ended:
        MEDIA_LOG("playbackStateDidChange: LumbrixMPMovieFinishReasonPlaybackEnded: %d\n", 0);
        m_isPlaythroughOK = false;
        // Sends nothing when the playback state has already set status 0.
        setPlayStatus(0);
        break;
    case os::MediaFinishReason::Error:
        MEDIA_LOG("playbackStateDidChange: LumbrixMPMovieFinishReasonPlaybackError: %d\n", 1);
        failVideo();
        break;
    case os::MediaFinishReason::StoppedByUs:
        MEDIA_LOG("playbackStateDidChange: LumbrixMPMovieFinishReasonUserExited: %d\n", 2);
        break;
    }
}

void LumbrixPlayer::failVideo() {
    setPlayStatus(4);
    // Goes back to the first address of the list, whichever one was being tried.
    if (!m_sourcePath.isEmpty())
        m_path = m_sourcePath.first();
    m_tickStop = true;
    activityIndicator()->startAnimating();
    // Once the class has started, a failure leads to a retry and no error; before that, the error
    // is posted and nothing is retried.
    if (m_isStart)
        reconnectAfterLoss();
    else
        postLumbrixError(LumbrixErrorVideo, kVideoFailed);
}

void LumbrixPlayer::mediaIsPreparedToPlayDidChange() { MEDIA_LOG("mediaIsPrepareToPlayDidChange\n"); }

// --- Layout

void LumbrixPlayer::config(const QVariantMap& settings) {
    const int w = settings.value(QStringLiteral("cameraWidth")).toInt();
    const int h = settings.value(QStringLiteral("cameraHeight")).toInt();
    // A missing or zero side keeps the former ratio, as the layout divides by both numbers.
    if (w == 0 || h == 0)
        return;
    m_configWidth = w;
    m_configHeight = h;
    if (m_containerView) {
        m_width = m_containerView->frame().size.width;
        m_height = m_containerView->frame().size.height;
    }
    m_py = 0;
    m_px = 0;
    // Lays out again at the stored frame size, so that the new ratio takes effect at once.
    resize(m_frameWidth, m_frameHeight);
}

void LumbrixPlayer::resize(double width, double height) {
    if (width == kRefitOnly && height == kRefitOnly) {
        resizePlayerFrame();
        return;
    }
    m_frameWidth = width;
    m_frameHeight = height;
    // Sets the view against the container's right edge: a container 400 wide and a picture width
    // of 300 give an offset of 100.
    if (m_containerView)
        m_px = m_containerView->bounds().size.width - m_width;
    if (m_movie)
        m_movie->view()->setFrame(os::Rect{m_px, isLandscape() ? 0 : m_py, m_width, m_height});
    // Replaces the frame set above when there is a container; without one it returns at once and
    // that frame stands.
    resizePlayerFrame();
}

void LumbrixPlayer::resizePlayerFrame() {
    if (!m_containerView)
        return;
    const double W = m_containerView->frame().size.width;
    const double H = m_containerView->frame().size.height;
    // The size is stored even when no player exists, because placeNewPlayerView() uses it for the
    // next one.
    m_width = W;
    m_height = H;
    if (!m_movie)
        return;
    os::View* view = m_movie->view();
    // The container may have changed since the view was placed, so it is taken out and inserted
    // again below.
    view->removeFromSuperview();
    if (m_liveMode == 2) {
        resizeDesktopFrame();
        if (m_backView) {
            m_containerView->insertSubview(m_backView, 0);
            m_backView->addSubview(view);
        }
        return;
    }
    const double r = m_configHeight / m_configWidth;
    os::Rect frame{0, 0, 0, 0};
    // The picture keeps its ratio and is centred. For 4:3 in a container of 400 by 240, full width
    // would need a height of 300, so the height rules: 320 by 240 at x 40.
    if (H < W * r) {
        const double w = H * m_configWidth / m_configHeight;
        frame = os::Rect{(W - w) / 2, 0, w, H};
    } else if (H >= W * r) {
        const double h = W * r;
        frame = os::Rect{0, (H - h) / 2, W, h};
    }
    view->setFrame(frame);
    m_containerView->insertSubview(view, 0);
}

void LumbrixPlayer::resizeDesktopFrame() {
    if (!m_backView || !m_containerView)
        return;
    const os::Size host = m_containerView->frame().size;
    m_backView->setFrame(os::Rect{0, 0, host.width, host.height});
    const QSize natural = m_movie ? m_movie->naturalSize() : QSize();
    double nw = natural.width();
    double nh = natural.height();
    // While the picture's size is unknown the container's size stands in and the picture fills the
    // backdrop. The naturalSizeChanged signal brings a second fit in live mode 2.
    if (nw == 0 || nh == 0) {
        nw = host.width;
        nh = host.height;
    }
    const double bw = host.width;
    const double bh = host.height;
    double realWidth = 0;
    double realHeight = 0;
    // The side that is tighter decides. A picture of 1920 by 1080 in 800 by 600 gives 2.4 against
    // 1.8, so it takes the full width of 800 and a height of 450, centred at (400, 300).
    if (nw / bw > nh / bh) {
        realWidth = bw;
        realHeight = bw / nw * nh;
    } else {
        realWidth = bh / nh * nw;
        realHeight = bh;
    }
    LUMBRIX_LOG("LumbrixPlayer", "realWidth:%lf   realHeight:%lf", realWidth, realHeight);
    if (!m_movie)
        return;
    os::View* view = m_movie->view();
    view->setFrame(os::Rect{0, 0, realWidth, realHeight});
    view->setCenter(os::Point{bw / 2, bh / 2});
}

bool LumbrixPlayer::heightShrink() const {
    if (m_configHeight == 0 || m_configWidth == 0 || !m_containerView)
        return false;
    const os::Size size = m_containerView->frame().size;
    // True when the picture is wider in ratio than the container and so leaves room above and
    // below: 4:3 in 300 by 400 does, in 400 by 240 it does not.
    return m_configWidth / m_configHeight > size.width / size.height;
}

// The recognizer is attached to the present player's view. A player opened later has none until
// this is called again.
void LumbrixPlayer::addGestureToLbMovie() {
    if (m_mode == 2)
        return;
    os::MediaPlayer* movie = LbMovieVC();
    if (!movie)
        return;
    auto* pan = new os::PanGestureRecognizer([this](os::GestureRecognizer& recognizer) {
        objectDidDragged(static_cast<os::PanGestureRecognizer*>(&recognizer));
    });
    pan->setMaximumNumberOfTouches(2);
    movie->view()->addGestureRecognizer(pan);
}

void LumbrixPlayer::objectDidDragged(os::PanGestureRecognizer* recognizer) {
    if (!recognizer || !m_movie)
        return;
    const auto state = recognizer->state();
    if (state != os::GestureRecognizer::State::Changed && state != os::GestureRecognizer::State::Ended)
        return;
    os::View* view = m_movie->view();
    const os::Point t = recognizer->translationInView(view);
    os::Point centre = view->center();
    centre.x += t.x;
    centre.y += t.y;
    // Unlike std::clamp, this has a defined result when low exceeds high, which happens when the
    // picture is larger than the frame.
    auto clamp = [](double value, double low, double high) {
        if (value < low)
            return low;
        if (value > high)
            return high;
        return value;
    };
    // Keeps the whole view inside the frame: a width of 100 in a frame of 400 lets the centre move
    // from 50 to 350.
    centre.x = clamp(centre.x, m_width / 2, m_frameWidth - m_width / 2);
    centre.y = clamp(centre.y, m_height / 2, m_frameHeight - m_height / 2);
    view->setCenter(centre);
    // Resetting the translation makes the next one count from here; otherwise the distance already
    // moved would be added again.
    recognizer->setTranslation(os::Point{0, 0}, view);
}

// Lifts the picture by the keyboard's height less 44, so a keyboard of 300 moves it up by 256. The
// block holds the player weakly, since it may be gone when the animation runs.
void LumbrixPlayer::onKeyboardDidShowWithWidth(double, double keyboardHeight) {
    QPointer<LumbrixPlayer> self(this);
    os::animate(0.1, [self, keyboardHeight] {
        if (self && self->m_movie)
            self->m_movie->view()->setTransform(QTransform::fromTranslate(0, 44 - keyboardHeight));
    });
}

// Puts back the shift made for the keyboard by setting a translation of zero.
void LumbrixPlayer::onKeyboardDidHide() {
    QPointer<LumbrixPlayer> self(this);
    os::animate(0.1, [self] {
        if (self && self->m_movie)
            self->m_movie->view()->setTransform(QTransform::fromTranslate(0, 0));
    });
}

// --- Addresses and views

void LumbrixPlayer::addToSourcePathWithPath() {
    // An empty address leaves the former list in place.
    if (m_path.isEmpty())
        return;
    m_sourcePath = LumbrixStream::sourcePathFor(m_path, m_isPlayback);
}

// Only switches the container and the frame it watches; the picture itself moves with the next
// resizePlayerFrame(). The old observation must end first, or the former container would go on
// resizing the picture. A null view keeps the last size.
void LumbrixPlayer::setContainerView(os::View* view) {
    QObject::disconnect(m_frameObservation);
    m_containerView = view;
    observeContainerFrame();
    if (view) {
        m_width = view->frame().size.width;
        m_height = view->frame().size.height;
    }
}

void LumbrixPlayer::observeContainerFrame() {
    if (m_containerView)
        m_frameObservation = QObject::connect(m_containerView.data(), &os::View::frameChanged, this,
                                              &LumbrixPlayer::containerFrameChanged);
}

// Fits the picture as resizePlayerFrame() does, but from the new frame and without moving the view
// between parents.
void LumbrixPlayer::containerFrameChanged(const os::Rect& frame) {
    if (m_liveMode == 2) {
        resizeDesktopFrame();
        return;
    }
    if (!m_movie)
        return;
    const double W = frame.size.width;
    const double H = frame.size.height;
    os::View* view = m_movie->view();
    // A height of 0 takes the other branch, so a collapsed container keeps a full-width picture,
    // not one of no size.
    if (H != 0 && H < W * m_configHeight / m_configWidth) {
        const double w = H * m_configWidth / m_configHeight;
        view->setFrame(os::Rect{W / 2 - w / 2, 0, w, H});
    } else {
        const double h = W * m_configHeight / m_configWidth;
        view->setFrame(os::Rect{0, H / 2 - h / 2, W, h});
    }
    // The spinner is centred again only while it sits in this player's view.
    if (m_activityIndicator && m_activityIndicator->parent() == view)
        m_activityIndicator->setFrame(os::Rect{view->frame().size.width / 2, view->frame().size.height / 2, 0, 0});
}

// The spinner is held weakly: if it goes away together with the view that carries it, the next
// call makes another.
os::ActivityIndicator* LumbrixPlayer::activityIndicator() {
    if (!m_activityIndicator)
        m_activityIndicator = new os::ActivityIndicator(os::ActivityIndicatorStyle::WhiteLarge);
    return m_activityIndicator;
}

// Builds the alert once and returns it without showing it. Its second button reconnects from the
// first listed address, which has no effect while the guard in reconnect() holds.
os::AlertController* LumbrixPlayer::canConnectAlertView() {
    if (!m_canConnectAlertView) {
        m_canConnectAlertView = std::make_unique<os::AlertController>(
            QStringLiteral("提示"), QStringLiteral("连接失败,可以尝试更换网络"), os::AlertController::Style::Alert);
        m_canConnectAlertView->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        QPointer<LumbrixPlayer> self(this);
        m_canConnectAlertView->addAction({QStringLiteral("重连"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
                                              if (!self)
                                                  return;
                                              if (!self->m_sourcePath.isEmpty())
                                                  self->m_path = self->m_sourcePath.first();
                                              self->m_tickStop = true;
                                              self->reconnect();
                                          }});
    }
    return m_canConnectAlertView.get();
}

// --- Helpers

void LumbrixPlayer::emitEvent(LumbrixPlayerReport report, const QVariant& value) {
    // Reports sent before a block is set, or after it is emptied, are dropped.
    if (m_controlBlock)
        m_controlBlock(report, value);
}

// A step may use the player directly, as it runs only if the player still exists. Nothing cancels
// a waiting step when the stream is stopped or replaced, so each must allow for the state it
// finds.
void LumbrixPlayer::after(double delay, std::function<void()> step) {
    QPointer<LumbrixPlayer> self(this);
    os::dispatchAfter(os::seconds(delay), [self, step = std::move(step)] {
        if (self)
            step();
    });
}
