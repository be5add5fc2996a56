/*
 * Wraps a media player for one address and presents its states as plain numbers and its signals as
 * notifications. The constructors create the player only for a valid rtmp or http address; without
 * one, the getters give zero, null or empty values and the controls pass nothing on.
 * prepareToPlay() loads the medium, play() works once it is prepared, and shutdown() lets go of
 * the player for good. m_status keeps the last step asked for, whereas isPlaying() and
 * getPlaybackState() ask the player itself.
 */
#include "Lumbrix/LumbrixMoviePlayer.h"

#include "Lumbrix/LumbrixLogger.h"
#include "os/foundation/NotificationCenter.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/View.h"

LumbrixMoviePlayer::LumbrixMoviePlayer(const QString& address) : m_url(address) { playerInit(); }

LumbrixMoviePlayer::LumbrixMoviePlayer(const QString& address, const os::MediaPlayerOptions& options)
    : m_url(address) {
    // The caller's options are not applied; playerInit() uses optionsByDefault() with either
    // constructor.
    Q_UNUSED(options);
    LUMBRIX_LOG("LumbrixMoviePlayer", "LumbrixMoviePlayer Version:%s", qPrintable(getVersion()));
    playerInit();
}

// Calling shutdown() earlier does no harm, as a second call returns at once.
LumbrixMoviePlayer::~LumbrixMoviePlayer() { shutdown(); }

os::MediaPlayerOptions LumbrixMoviePlayer::optionsByDefault() {
    // Starts from the component's defaults, so options not named below keep their values.
    // playerInit() applies the result before a medium is loaded.
    os::MediaPlayerOptions options = os::MediaPlayerOptions::defaultOptions();
    options.setFormatOption(1000000, QStringLiteral("analyzeduration"));
    options.setFormatOption(4096, QStringLiteral("probsize"));
    options.setFormatOption(0, QStringLiteral("auto_convert"));
    options.setFormatOption(1, QStringLiteral("reconnect"));
    // Thirty seconds: FFmpeg's 30 000 000 µs, in the milliseconds the option
    // table reads "timeout" in (as given, it would wait over eight hours).
    options.setFormatOption(30000, QStringLiteral("timeout"));
    options.setPlayerOption(0, QStringLiteral("packet-buffering"));
    options.setPlayerOption(1, QStringLiteral("infbuf"));
    options.setPlayerOption(30, QStringLiteral("max-fps"));
    options.setPlayerOption(0, QStringLiteral("framedrop"));
    options.setPlayerOption(3, QStringLiteral("video-pictq-size"));
    options.setPlayerOption(0, QStringLiteral("videotoolbox"));
    options.setPlayerOption(960, QStringLiteral("videotoolbox-max-frame-width"));
    return options;
}

std::int64_t LumbrixMoviePlayer::facadePlaybackState(std::int64_t componentState) {
    // Passes 1 to 5 through and turns the rest into 0: 4 stays 4, 6 becomes 0.
    return componentState >= 1 && componentState <= 5 ? componentState : 0;
}

std::uint64_t LumbrixMoviePlayer::facadeLoadState(std::uint64_t componentBits) {
    // Accepts one single bit, not a combination: 2 stays 2, but 3, which is 1 and 2 together,
    // becomes 0.
    return componentBits == 1 || componentBits == 2 || componentBits == 4 ? componentBits : 0;
}

// Modes 1 to 3 are kept; 0, negatives and 4 upwards become 0.
std::int64_t LumbrixMoviePlayer::facadeScalingMode(std::int64_t mode) { return mode >= 1 && mode <= 3 ? mode : 0; }

// Gives values that facadeLoadState() lets through unchanged. That function also accepts 1, which
// is not produced here.
std::uint64_t LumbrixMoviePlayer::componentLoadState(os::MediaLoadState state) {
    switch (state) {
    case os::MediaLoadState::Playable:
        return 2;
    case os::MediaLoadState::Stalled:
        return 4;
    default:
        return 0;
    }
}

// Maps the component's states to the numbers facadePlaybackState() accepts; 3 and 5 are valid
// there but do not come from here.
std::int64_t LumbrixMoviePlayer::componentPlaybackState(os::MediaPlaybackState state) {
    switch (state) {
    case os::MediaPlaybackState::Playing:
        return 1;
    case os::MediaPlaybackState::Paused:
        return 2;
    case os::MediaPlaybackState::Seeking:
        return 4;
    // States without a number of their own read as 0, the same as having no player.
    default:
        return 0;
    }
}

void LumbrixMoviePlayer::playerInit() {
    m_nsurl = QUrl(m_url, QUrl::StrictMode);
    const QString scheme = m_nsurl.scheme();
    if (!m_nsurl.isValid() || (scheme != QLatin1String("rtmp") && scheme != QLatin1String("http")))
        return;
    m_player = os::makeMediaPlayer();
    m_player->setOptions(optionsByDefault());
    m_player->view()->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_scalingMode = 1;
    m_shouldAutoplay = true;
    // Connected last, when the player is fully configured, so the handlers can rely on m_player.
    installMovieNotificationObservers();
}

// Each connection is kept in m_observers so that shutdown() can cut them all before the player is
// deleted.
void LumbrixMoviePlayer::installMovieNotificationObservers() {
    os::MediaPlayer* player = m_player.get();
    m_observers << connect(player, &os::MediaPlayer::loadStateChanged, this,
                           [this] { post(LumbrixMPMoviePlayerLoadStateDidChangeNotification); });
    m_observers << connect(player, &os::MediaPlayer::finished, this, [this](os::MediaFinishReason reason) {
        // The finish reason travels as a plain int under its key, so a receiver needs no component
        // type.
        post(LumbrixMPMoviePlayerPlaybackDidFinishNotification,
             {{LumbrixMPMoviePlayerPlaybackDidFinishReasonUserInfoKey, int(reason)}});
    });
    m_observers << connect(player, &os::MediaPlayer::preparedToPlayChanged, this,
                           [] { LUMBRIX_LOG("LumbrixMoviePlayer", "mediaIsPrepareToPlayDidChange\n"); });
    m_observers << connect(player, &os::MediaPlayer::playbackStateChanged, this,
                           [this] { post(LumbrixMPMoviePlayerPlaybackStateDidChangeNotification); });
    // The first picture comes with the decoded size; the first sound moves
    // the position on.
    m_observers << connect(player, &os::MediaPlayer::naturalSizeChanged, this, [this](QSize size) {
        // Posted once per load: the flag blocks later size changes, and an empty size means there
        // is no picture yet. prepareToPlay() clears the flag.
        if (m_videoShown || size.isEmpty())
            return;
        m_videoShown = true;
        post(LumbrixMPMoviePlayerFirstVideoFrameRenderedNotification);
    });
    m_observers << connect(player, &os::MediaPlayer::positionChanged, this, [this](double seconds) {
        // A position above 0 is not enough, since a seek while paused moves it too; the player
        // must be playing as well.
        if (m_audioPlayed || seconds <= 0 || !m_player->isPlaying())
            return;
        m_audioPlayed = true;
        post(LumbrixMPMoviePlayerFirstAudioFrameRenderedNotification);
    });
}

void LumbrixMoviePlayer::removeMovieNotificationObservers() {
    for (const QMetaObject::Connection& observer : std::as_const(m_observers))
        disconnect(observer);
    // Cleared after disconnecting, so no dead connections are kept.
    m_observers.clear();
}

void LumbrixMoviePlayer::post(const QString& name, const QVariantMap& userInfo) {
    // The sender goes along as a QObject pointer, which lets a receiver tell several players
    // apart.
    os::NotificationCenter::defaultCenter().post(name, QVariant::fromValue(static_cast<QObject*>(this)), userInfo);
}

void LumbrixMoviePlayer::prepareToPlay() {
    // An empty address leaves even m_status unchanged.
    if (m_url.isEmpty())
        return;
    if (m_player) {
        // Cleared before load(), so that signals raised during loading already count for the new
        // medium and the first-frame notifications can be posted again.
        m_videoShown = m_audioPlayed = false;
        m_player->load(m_url);
        // Asks for playback straight away, without the wait for preparation that play() insists
        // on.
        if (m_shouldAutoplay)
            m_player->play();
    }
    // Set without a player too, so Prepared says that this method ran, not that a medium is open.
    m_status = Prepared;
}

void LumbrixMoviePlayer::play() {
    // A call made too early is dropped, not remembered, and m_status stays as it was.
    if (!m_player || !m_player->isPreparedToPlay())
        return;
    m_player->play();
    m_status = Playing;
}

void LumbrixMoviePlayer::pause() {
    if (m_player)
        m_player->pause();
    // Recorded even when there is no player to pause; stop() does the same.
    m_status = Paused;
}

void LumbrixMoviePlayer::stop() {
    if (m_player)
        m_player->stop();
    m_status = Stopped;
}

void LumbrixMoviePlayer::shutdown() {
    if (m_status == ShutDown)
        return;
    if (m_player) {
        // Stopping comes before the observers go, so signals raised by the stop are still posted.
        // The player is deleted last, with nothing connected to it any more.
        m_player->stop();
        removeMovieNotificationObservers();
        m_player.reset();
    }
    // Nothing else in the class creates a player again after this, so further playback needs a new
    // object.
    m_status = ShutDown;
}

bool LumbrixMoviePlayer::isPlaying() const { return m_player && m_player->isPlaying(); }

QImage LumbrixMoviePlayer::thumbnailImageAtCurrentTime() const {
    // Without a player the result is a null image, which callers should test for.
    return m_player ? m_player->view()->frameImage() : QImage();
}

void LumbrixMoviePlayer::moviePlayerScalingModeDidChange() { post(LumbrixMPMoviePlayerScalingModeDidChangeNotification); }

// Null for an unsupported address and after shutdown(), so check it before adding it to a layout.
os::MediaPlayerView* LumbrixMoviePlayer::getPropertyView() const { return m_player ? m_player->view() : nullptr; }

double LumbrixMoviePlayer::getCurrentPlaybackTime() const { return m_player ? m_player->position() : 0; }

void LumbrixMoviePlayer::setCurrentPlaybackTime(double seconds) {
    // Without a player the position is dropped, not kept for a later load.
    if (m_player)
        m_player->seek(seconds);
}

double LumbrixMoviePlayer::getDuration() const { return m_player ? m_player->duration() : 0; }

// The medium is read as it plays: what is playable is what is open.
double LumbrixMoviePlayer::getPlayableDuration() const {
    return m_player && m_player->isPreparedToPlay() ? m_player->duration() : 0;
}

bool LumbrixMoviePlayer::getIsPreparedToPlay() const { return m_player && m_player->isPreparedToPlay(); }

std::int64_t LumbrixMoviePlayer::getPlaybackState() const {
    // Two steps: Paused becomes 2 and passes the range check as 2. A result of 0 can mean either
    // no player or a state without a number.
    return m_player ? facadePlaybackState(componentPlaybackState(m_player->playbackState())) : 0;
}

std::uint64_t LumbrixMoviePlayer::getLoadState() const {
    // Mapped in the same two steps: Stalled becomes 4 and stays 4, while a state other than
    // Playable or Stalled gives 0.
    return m_player ? facadeLoadState(componentLoadState(m_player->loadState())) : 0;
}

QSizeF LumbrixMoviePlayer::getNaturalSize() const { return m_player ? QSizeF(m_player->naturalSize()) : QSizeF(); }

void LumbrixMoviePlayer::setScalingMode(std::int64_t mode) {
    // Ignored without a player; otherwise a mode out of range is stored as 0, so 7 does not keep
    // the previous mode.
    if (m_player)
        m_scalingMode = facadeScalingMode(mode);
}

// A rate of 0 is also what a caller gets when there is no player.
float LumbrixMoviePlayer::getPlaybackRate() const { return m_player ? float(m_player->rate()) : 0.f; }

void LumbrixMoviePlayer::setPlaybackRate(float rate) {
    // The rate is passed on as given, with no range check at this level.
    if (m_player)
        m_player->setRate(rate);
}
