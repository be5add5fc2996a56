#include "os/media/MediaPlayer.h"

#include "os/media/MediaPlayerView.h"
#include "os/media/MediaPlayerModule.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace os {

Error mediaPlayerError(int code, const QString& message, const QString& address) {
    QVariantMap info{{kLocalizedDescriptionKey, message}};
    if (!address.isEmpty())
        info.insert(kMediaPlayerAddressKey, address);
    return Error(kMediaPlayerErrorDomain, code, info);
}

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer() {
    // A view nobody took is the player's own.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

MediaPlayerView* MediaPlayer::view() {
    if (!m_view) {
        m_view = new MediaPlayerView();
        viewCreated(m_view);
    }
    return m_view;
}

void MediaPlayer::viewCreated(MediaPlayerView*) {}

void MediaPlayer::updateLoadState(MediaLoadState state) {
    if (m_loadState == state)
        return;
    m_loadState = state;
    if (state == MediaLoadState::Idle || state == MediaLoadState::Loading || state == MediaLoadState::Failed)
        m_receiveSpeed = 0;
    // Prepared from the first time it can play until it is unloaded; set
    // before the load state is told, so that its observers read both alike.
    const bool prepared = state == MediaLoadState::Playable || state == MediaLoadState::Stalled;
    const bool preparedChanged = prepared != m_prepared;
    m_prepared = prepared;
    const QPointer<MediaPlayer> self(this);
    emit loadStateChanged(state);
    if (self && preparedChanged)
        emit preparedToPlayChanged(prepared);
}

void MediaPlayer::updateNaturalSize(QSize size) {
    if (m_naturalSize == size)
        return;
    m_naturalSize = size;
    emit naturalSizeChanged(size);
}

void MediaPlayer::updatePlaybackState(MediaPlaybackState state, bool playsAfterSeek) {
    playsAfterSeek = state == MediaPlaybackState::Seeking && playsAfterSeek;
    if (m_playbackState == state && m_playsAfterSeek == playsAfterSeek)
        return;
    m_playbackState = state;
    m_playsAfterSeek = playsAfterSeek;
    emit playbackStateChanged(state);
}

void MediaPlayer::updatePosition(double seconds) {
    if (m_position == seconds)
        return;
    m_position = seconds;
    emit positionChanged(seconds);
}

void MediaPlayer::updateDuration(double seconds) {
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged(seconds);
}

void MediaPlayer::updateRate(double rate) {
    if (m_rate == rate)
        return;
    m_rate = rate;
    emit rateChanged(rate);
}

void MediaPlayer::reportEnd() {
    // A live stream has no end: it was cut off.
    if (m_liveStream) {
        reportFailure(streamLostError());
        return;
    }
    if (m_duration > 0)
        updatePosition(m_duration);
    updatePlaybackState(MediaPlaybackState::Ended);
    const bool due = std::exchange(m_finishDue, false);
    // An observer may delete the player on the way.
    const QPointer<MediaPlayer> self(this);
    emit playbackEnded();
    if (self && due)
        emit finished(MediaFinishReason::Ended);
}

void MediaPlayer::reportFailure(const Error& error) {
    m_error = error;
    updateLoadState(MediaLoadState::Failed);
    updatePlaybackState(MediaPlaybackState::Stopped);
    // A refused address fails without having been loaded: still its end.
    m_finishDue = false;
    // An observer may delete the player on the way.
    const QPointer<MediaPlayer> self(this);
    emit failed(error);
    if (self)
        emit finished(MediaFinishReason::Error);
}

void MediaPlayer::reportStoppedByUs() {
    // Reported later, like everything a call causes.
    if (std::exchange(m_finishDue, false))
        QMetaObject::invokeMethod(
            this, [this] { emit finished(MediaFinishReason::StoppedByUs); }, Qt::QueuedConnection);
}

std::optional<Error> MediaPlayer::checkAddress(const QString& address) const {
    // Only the web and local files: the engine also opens its own kinds of
    // addresses (devices, descriptors, in-memory and filter sources), which
    // no lesson address may reach.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = url.isValid() &&
                     (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                      scheme == QLatin1String("rtmp")) &&
                     !url.host().isEmpty();
    if (web)
        return std::nullopt;
    auto refuse = [&address](const QString& why) {
        return mediaPlayerError(MediaPlayerErrorUnsupportedAddress,
                                QStringLiteral("The media address %1: %2").arg(why, address), address);
    };
    QString localPath;
    if (url.isValid() && scheme == QLatin1String("file") && url.isLocalFile())
        localPath = url.toLocalFile();
    else if (url.scheme().isEmpty() && address.startsWith(QLatin1Char('/')) && QDir::isAbsolutePath(address))
        localPath = address;
    if (localPath.isEmpty())
        return refuse(QStringLiteral("is not an http(s) or rtmp URL with a host nor a local file"));
    // A stream address that lost its scheme and host (built of empty
    // parts, as "/" is) would otherwise be opened as a local path.
    if (m_liveStream)
        return refuse(QStringLiteral("of a live stream names no server"));
    // The engine expands a folder into a playlist of everything below it,
    // and a device or a pipe into an endless read: only regular files
    // play. A missing file is left to fail as the engine opens it.
    const QFileInfo info(localPath);
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral("is not a regular file"));
    return std::nullopt;
}

Error MediaPlayer::streamLostError() const {
    return mediaPlayerError(MediaPlayerErrorStreamLost,
                            QStringLiteral("The live stream stopped coming: %1").arg(address()), address());
}

namespace {

MediaPlayerFactory& moduleFactory() {
    static ModuleMediaPlayerFactory factory;
    return factory;
}

}  // namespace

MediaPlayerFactory& MediaPlayerFactory::current() { return CurrentInstance<MediaPlayerFactory>::get(&moduleFactory); }

void MediaPlayerFactory::setCurrent(MediaPlayerFactory* factory) {
    CurrentInstance<MediaPlayerFactory>::install(factory);
}

std::unique_ptr<MediaPlayer> makeMediaPlayer() { return MediaPlayerFactory::current().makePlayer(); }

}  // namespace os
