#include "os/media/MpvMediaPlayer.h"

#include "os/media/MediaPlayerView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QtGlobal>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <clocale>
#include <iterator>
#include <utility>
#include <vector>

namespace os {

namespace {

// Observed properties, told apart by their reply ids.
enum PropertyId : uint64_t { TimePos = 1, Duration, Pause, PausedForCache, Speed, Width, Height, CacheSpeed };
// Reply ids: of each load (its serial added) and of the duration asked for
// when a medium opened (its playlist entry added).
constexpr uint64_t kLoadReplyBase = uint64_t(1) << 32;
constexpr uint64_t kOpenedReplyBase = uint64_t(2) << 32;

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "frames are drawn as bgr0 into RGB32 images");

// FFmpeg's HLS reader logs this, and goes on with the next segment, when a
// segment or its key cannot be read.
// FFmpeg's lines for a part of the medium it could not read and goes on
// without: a segment it could not open, and a transfer that ended short of
// its announced length (taken for the whole segment otherwise).
constexpr const char* kPartFailures[] = {"Failed to open segment", "Stream ends prematurely"};

bool namesAPartFailure(const QString& text) {
    return std::any_of(std::begin(kPartFailures), std::end(kPartFailures),
                       [&](const char* failure) { return text.contains(QLatin1String(failure)); });
}

QString mpvErrorText(int code) { return QString::fromUtf8(mpv_error_string(code)); }

// What libmpv is given to open: local paths for file URLs.
QByteArray engineAddress(const QString& address) {
    const QUrl url(address);
    if (url.isLocalFile())
        return QFile::encodeName(url.toLocalFile());
    if (QDir::isAbsolutePath(address) && url.scheme().isEmpty())
        return QFile::encodeName(address);
    return url.toString(QUrl::FullyEncoded).toUtf8();
}

}  // namespace

MpvMediaPlayer::MpvMediaPlayer() : MpvMediaPlayer(MpvOutputs{}) {}

MpvMediaPlayer::MpvMediaPlayer(const MpvOutputs& outputs) : m_outputs(outputs) {
    m_stillPicture.setSingleShot(true);
    m_stillPicture.setInterval(kMediaPlayerLiveStallMs);
    connect(&m_stillPicture, &QTimer::timeout, this, [this] { pictureStoodStill(); });
    m_startError = start();
    if (m_startError) {
        qWarning("media player: %s", qPrintable(m_startError->localizedDescription()));
        // Every call is then a no-op; load() reports the error.
        shutDownCore();
    }
}

MpvMediaPlayer::~MpvMediaPlayer() { shutDownCore(); }

void MpvMediaPlayer::shutDownCore() {
    if (m_mpv)
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    // The render context goes before its core, as libmpv requires.
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
    }
    m_render = nullptr;
    if (m_mpv)
        mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
}

std::optional<Error> MpvMediaPlayer::start() {
    auto startError = [](const QString& message) {
        return mediaPlayerError(MediaPlayerErrorStartFailed,
                                QStringLiteral("The media player could not start: %1").arg(message));
    };
    if (!QCoreApplication::instance())
        return startError(QStringLiteral("there is no application object yet"));
    // The application object set LC_NUMERIC from the environment; libmpv
    // parses numbers with the C library and refuses any other setting.
    std::setlocale(LC_NUMERIC, "C");

    m_mpv = mpv_create();
    if (!m_mpv)
        return startError(QStringLiteral("libmpv made no core"));

    struct Option {
        const char* name;
        QByteArray value;
    };
    std::vector<Option> options{
        // Nothing of the user's mpv set-up, no terminal, no key or mouse
        // handling, no scripts: the app drives the player.
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-cursor", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        // The core stays up with nothing loaded; a medium is unloaded at its end.
        {"idle", "yes"},
        {"keep-open", "no"},
        {"pause", "yes"},
        {"hwdec", "no"},
        // A machine without a sound device plays its lessons without sound
        // rather than failing them.
        {"audio-fallback-to-null", "yes"},
        // One medium per load, read by FFmpeg only: mpv's own playlist
        // reader would take a playlist FFmpeg cannot play (an HLS lesson
        // with a bad key) for a list of media and play its segments raw.
        {"demuxer", "lavf"},
        {"demuxer-lavf-o", MediaPlayerOptions::baseLavfOptions().toUtf8()},
    };
    if (!m_outputs.video.isEmpty())
        options.push_back({"vo", m_outputs.video.toUtf8()});
    if (!m_outputs.audio.isEmpty())
        options.push_back({"ao", m_outputs.audio.toUtf8()});
    for (const Option& option : options) {
        const int result = mpv_set_option_string(m_mpv, option.name, option.value.constData());
        if (result < 0)
            return startError(
                QStringLiteral("option %1=%2: %3")
                    .arg(QLatin1String(option.name), QString::fromUtf8(option.value), mpvErrorText(result)));
    }
    if (const int result = mpv_initialize(m_mpv); result < 0)
        return startError(mpvErrorText(result));

    // Frames reach the view only through a render context made before any
    // video starts.
    if (m_outputs.video == QLatin1String("libmpv")) {
        char apiType[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (const int result = mpv_render_context_create(&m_render, m_mpv, params); result < 0) {
            m_render = nullptr;
            return startError(QStringLiteral("software renderer: %1").arg(mpvErrorText(result)));
        }
        mpv_render_context_set_update_callback(m_render, &MpvMediaPlayer::renderUpdate, this);
    }

    mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, Speed, "speed", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Width, "width", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, Height, "height", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, CacheSpeed, "cache-speed", MPV_FORMAT_INT64);
    mpv_request_log_messages(m_mpv, "warn");
    mpv_set_wakeup_callback(m_mpv, &MpvMediaPlayer::wakeUp, this);
    return std::nullopt;
}

// Runs on libmpv's threads: no libmpv call here, only a post to the main thread.
void MpvMediaPlayer::wakeUp(void* player) {
    auto* self = static_cast<MpvMediaPlayer*>(player);
    if (!self->m_eventsPosted.exchange(true))
        QMetaObject::invokeMethod(
            self, [self] { self->takeEvents(); }, Qt::QueuedConnection);
}

void MpvMediaPlayer::renderUpdate(void* player) {
    auto* self = static_cast<MpvMediaPlayer*>(player);
    if (!self->m_renderPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_renderPosted = false;
                if (self->m_render && (mpv_render_context_update(self->m_render) & MPV_RENDER_UPDATE_FRAME))
                    self->renderFrame();
            },
            Qt::QueuedConnection);
    }
}

void MpvMediaPlayer::takeEvents() {
    m_eventsPosted = false;
    while (m_mpv) {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvMediaPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        m_lastStarted = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        if (m_entry >= 0 && m_lastStarted == m_entry)
            mediumStarted();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // Playback (re)starts where a seek went: the seek is over.
        if (m_seeking) {
            m_seeking = false;
            refreshPlaybackState();
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        // The file of the last start.
        m_lastLoaded = m_lastStarted;
        if (m_entry >= 0 && m_lastLoaded == m_entry)
            mediumOpened();
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        if (m_entry < 0 || !m_fileLoaded || m_ready || event.reply_userdata != kOpenedReplyBase + uint64_t(m_entry))
            break;
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (event.error >= 0 && property->format == MPV_FORMAT_DOUBLE && property->data)
            updateDuration(*static_cast<double*>(property->data));
        m_ready = true;
        updateLoadState(openedLoadState());
        refreshPlaybackState();
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (m_entry < 0 || end->playlist_entry_id != m_entry)
            break;  // a medium replaced, stopped or already failed
        m_entry = -1;
        const bool wasLoaded = m_fileLoaded;
        m_fileLoaded = false;
        m_ready = false;
        if (end->reason == MPV_END_FILE_REASON_EOF && !wasLoaded) {
            // It ended before it ever opened (the demuxer found nothing to
            // play in it, as in segments it cannot decrypt): not played.
            fail(mediaPlayerError(MediaPlayerErrorLoadFailed,
                                  QStringLiteral("The media could not be opened: %1 (nothing to play in it)")
                                      .arg(address()),
                                  address()));
        } else if (end->reason == MPV_END_FILE_REASON_EOF && isLiveStream()) {
            // A live stream has no end: its connection or its source went.
            fail(streamLostError());
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            m_ended = true;
            updateLoadState(MediaLoadState::Idle);
            // The next medium waits for play() again.
            setPaused(true);
            reportEnd();
        } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
            const QString reason = mpvErrorText(end->error);
            fail(wasLoaded
                     ? mediaPlayerError(
                           MediaPlayerErrorPlaybackFailed,
                           QStringLiteral("Playing the media stopped on an error: %1 (%2)").arg(address(), reason),
                           address())
                     : mediaPlayerError(MediaPlayerErrorLoadFailed,
                                        QStringLiteral("The media could not be opened: %1 (%2)").arg(address(), reason),
                                        address()));
        } else {
            updateLoadState(MediaLoadState::Idle);
            refreshPlaybackState();
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const bool present = property->format != MPV_FORMAT_NONE && property->data;
        switch (event.reply_userdata) {
        case TimePos:
            // Gone once the medium is unloaded: the last position stays.
            if (present && m_fileLoaded) {
                const double before = position();
                updatePosition(*static_cast<double*>(property->data));
                if (position() != before)
                    pictureMoved();
            }
            break;
        case Duration:
            if (present && m_fileLoaded)
                updateDuration(*static_cast<double*>(property->data));
            break;
        case Pause:
            // Only the player pauses the core: the state follows what was
            // asked last, not a change still on its way.
            refreshPlaybackState();
            break;
        case PausedForCache:
            m_pausedForCache = present && *static_cast<int*>(property->data) != 0;
            if (m_ready)
                updateLoadState(openedLoadState());
            break;
        case Speed:
            if (present)
                updateRate(*static_cast<double*>(property->data));
            break;
        case Width:
        case Height:
            m_pictureSize[event.reply_userdata == Width ? 0 : 1] =
                present ? int(*static_cast<int64_t*>(property->data)) : 0;
            updateNaturalSize(m_pictureSize[0] > 0 && m_pictureSize[1] > 0 ? QSize(m_pictureSize[0], m_pictureSize[1])
                                                                            : QSize());
            break;
        case CacheSpeed:
            updateReceiveSpeed(present && m_fileLoaded ? *static_cast<int64_t*>(property->data) : 0);
            break;
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE:
        handleLogMessage(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (m_awaitingEntry && event.reply_userdata == kLoadReplyBase + m_loadSerial) {
            loadAnswered(event);
            break;
        }
        [[fallthrough]];
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.error < 0)
            qWarning("media player: a request failed: %s", qPrintable(mpvErrorText(event.error)));
        break;
    case MPV_EVENT_SHUTDOWN:
        // Nothing of ours quits the core: it went away under the player,
        // which can play nothing more.
        forgetMedium();
        shutDownCore();
        fail(engineGone());
        break;
    default:
        break;
    }
}

void MpvMediaPlayer::loadAnswered(const mpv_event& event) {
    m_awaitingEntry = false;
    const auto* reply = static_cast<const mpv_event_command*>(event.data);
    if (event.error >= 0 && reply->result.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list* map = reply->result.u.list;
        for (int i = 0; i < map->num; ++i)
            if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
                m_entry = map->values[i].u.int64;
    }
    if (m_entry < 0) {
        const QString reason = event.error < 0 ? mpvErrorText(event.error) : QStringLiteral("no playlist entry");
        fail(mediaPlayerError(MediaPlayerErrorLoadFailed,
                              QStringLiteral("The media could not be opened: %1 (%2)").arg(address(), reason),
                              address()));
        return;
    }
    // The core may have started (even opened) it before answering.
    if (m_lastStarted == m_entry)
        mediumStarted();
    if (m_lastLoaded == m_entry)
        mediumOpened();
}

void MpvMediaPlayer::mediumStarted() {
    m_fileLoaded = false;
    m_ready = false;
    m_ended = false;
    m_pausedForCache = false;
    m_seeking = false;
    m_pictureStalled = false;
    updatePosition(0);
    updateDuration(0);
    updateNaturalSize({});
    updateLoadState(MediaLoadState::Loading);
    refreshPlaybackState();
}

void MpvMediaPlayer::mediumOpened() {
    // Playable once the duration is known: the property's change may come
    // after this event, or never for a medium without one.
    m_fileLoaded = true;
    mpv_get_property_async(m_mpv, kOpenedReplyBase + uint64_t(m_entry), "duration", MPV_FORMAT_DOUBLE);
}

void MpvMediaPlayer::forgetMedium() {
    m_stillPicture.stop();
    m_pictureStalled = false;
    ++m_loadSerial;
    m_awaitingEntry = false;
    m_entry = -1;
    m_fileLoaded = false;
    m_ready = false;
    m_seeking = false;
}

void MpvMediaPlayer::handleLogMessage(const mpv_event& event) {
    const auto* message = static_cast<const mpv_event_log_message*>(event.data);
    // Lines of a medium replaced may come until the latest one starts.
    if (m_entry < 0 || m_lastStarted != m_entry || !message->text || !message->prefix)
        return;
    const QString text = QString::fromUtf8(message->text).trimmed();
    if (!QByteArray(message->prefix).startsWith("ffmpeg") || !namesAPartFailure(text))
        return;
    forgetMedium();
    command({"stop"});
    fail(mediaPlayerError(MediaPlayerErrorPartMissing,
                          QStringLiteral("A part of the media could not be read: %1 (%2)").arg(address(), text),
                          address()));
}

Error MpvMediaPlayer::engineGone() const {
    return mediaPlayerError(MediaPlayerErrorPlaybackFailed, QStringLiteral("The media player's engine shut down"),
                            address());
}

void MpvMediaPlayer::fail(const Error& error) {
    m_stillPicture.stop();
    m_pictureStalled = false;
    setPaused(true);
    reportFailure(error);
}

MediaLoadState MpvMediaPlayer::openedLoadState() const {
    return m_pausedForCache || m_pictureStalled ? MediaLoadState::Stalled : MediaLoadState::Playable;
}

void MpvMediaPlayer::watchPicture() {
    // A lesson's picture stands still only when paused or at its end; a
    // live one that stands still while it plays waits for its source.
    const bool watching = isLiveStream() && m_ready && !m_paused && !m_seeking && !m_ended;
    if (watching) {
        if (!m_stillPicture.isActive() && !m_pictureStalled)
            m_stillPicture.start();
        return;
    }
    m_stillPicture.stop();
    if (std::exchange(m_pictureStalled, false) && m_ready)
        updateLoadState(openedLoadState());
}

void MpvMediaPlayer::pictureMoved() {
    if (m_stillPicture.isActive())
        m_stillPicture.start();
    if (std::exchange(m_pictureStalled, false) && m_ready)
        updateLoadState(openedLoadState());
    watchPicture();
}

void MpvMediaPlayer::pictureStoodStill() {
    if (!isLiveStream() || !m_ready || m_paused || m_seeking || m_ended)
        return;
    m_pictureStalled = true;
    updateLoadState(openedLoadState());
}

void MpvMediaPlayer::refreshPlaybackState() {
    watchPicture();
    if (m_ended) {
        updatePlaybackState(MediaPlaybackState::Ended);
        return;
    }
    const MediaLoadState load = loadState();
    if (load == MediaLoadState::Idle || load == MediaLoadState::Failed)
        updatePlaybackState(MediaPlaybackState::Stopped);
    else if (m_seeking)
        updatePlaybackState(MediaPlaybackState::Seeking, !m_paused);
    else
        updatePlaybackState(m_paused ? MediaPlaybackState::Paused : MediaPlaybackState::Playing);
}

void MpvMediaPlayer::setPaused(bool paused) {
    m_paused = paused;
    if (!m_mpv)
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvMediaPlayer::command(std::initializer_list<const char*> args, uint64_t replyId) {
    if (!m_mpv)
        return;
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    mpv_command_async(m_mpv, replyId, list.data());
}

void MpvMediaPlayer::load(const QString& address) {
    reportStoppedByUs();
    beginMedium();
    setAddress(address);
    clearError();
    std::optional<Error> refusal = m_startError;
    if (!refusal && !m_mpv)
        refusal = engineGone();
    if (!refusal)
        refusal = checkAddress(address);
    if (refusal) {
        // Whatever played before stops: the new medium takes its place.
        forgetMedium();
        command({"stop"});
        QMetaObject::invokeMethod(
            this,
            [this, serial = m_loadSerial, error = *refusal] {
                if (serial == m_loadSerial)
                    fail(error);
            },
            Qt::QueuedConnection);
        return;
    }
    forgetMedium();
    m_awaitingEntry = true;
    const QByteArray target = engineAddress(address);
    // The tuning applies to this medium only (libmpv's per-file options).
    QStringList tuning;
    for (const auto& [name, value] : options().mpvOptions()) {
        // A value holding the list's separator goes in libmpv's counted form.
        const QByteArray bytes = value.toUtf8();
        tuning.append(name + QLatin1Char('=') +
                      (value.contains(QLatin1Char(',')) ? QStringLiteral("%%1%").arg(bytes.size()) + value : value));
    }
    const QByteArray perFile = tuning.join(QLatin1Char(',')).toUtf8();
    if (perFile.isEmpty())
        command({"loadfile", target.constData(), "replace"}, kLoadReplyBase + m_loadSerial);
    else
        command({"loadfile", target.constData(), "replace", perFile.constData()}, kLoadReplyBase + m_loadSerial);
}

QString MpvMediaPlayer::propertyString(const char* name) const {
    if (!m_mpv)
        return {};
    char* value = mpv_get_property_string(m_mpv, name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpv_free(value);
    return text;
}

void MpvMediaPlayer::play() { setPaused(false); }

void MpvMediaPlayer::pause() { setPaused(true); }

void MpvMediaPlayer::stop() {
    reportStoppedByUs();
    setPaused(true);
    // The medium's own end is no news after this.
    forgetMedium();
    command({"stop"});
    QMetaObject::invokeMethod(
        this,
        [this, serial = m_loadSerial] {
            if (serial != m_loadSerial)
                return;  // loading again already
            m_ended = false;
            updateLoadState(MediaLoadState::Idle);
            refreshPlaybackState();
        },
        Qt::QueuedConnection);
}

void MpvMediaPlayer::seek(double seconds) {
    if (!m_fileLoaded)
        return;
    // Sent from the main loop with the state it causes, so that the
    // restart ending it always comes after the Seeking state.
    QMetaObject::invokeMethod(
        this,
        [this, serial = m_loadSerial, seconds] {
            if (serial != m_loadSerial || !m_fileLoaded)
                return;
            const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 3);
            command({"seek", target.constData(), "absolute"});
            // Seeking until playback restarts at the target.
            m_seeking = true;
            refreshPlaybackState();
        },
        Qt::QueuedConnection);
}

std::optional<Error> MpvMediaPlayer::setRate(double rate) {
    if (!(rate >= kMediaPlayerMinRate && rate <= kMediaPlayerMaxRate))
        return mediaPlayerError(MediaPlayerErrorInvalidRate, QStringLiteral("The playback rate %1 is outside %2 to %3")
                                                                 .arg(rate)
                                                                 .arg(kMediaPlayerMinRate)
                                                                 .arg(kMediaPlayerMaxRate));
    if (m_mpv)
        mpv_set_property_async(m_mpv, 0, "speed", MPV_FORMAT_DOUBLE, &rate);
    return std::nullopt;
}

void MpvMediaPlayer::viewCreated(MediaPlayerView* view) {
    // A new size gets the current frame drawn again at once. Before the
    // first frame there is none: the view's black stands for it, and a
    // software drawing of black at full size would only hold up the load.
    connect(view, &MediaPlayerView::pixelSizeChanged, this, [this, view] {
        if (m_render && view->framesShown() > 0)
            renderFrame();
    });
}

void MpvMediaPlayer::renderFrame() {
    MediaPlayerView* view = existingView();
    const QSize size = view ? view->pixelSize() : QSize();
    if (size.isEmpty()) {
        // Nothing shows it, but the frame must still be taken for timing.
        int skip = 1;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_render, params);
        return;
    }
    // "bgr0" is QImage's RGB32 byte order on little-endian machines.
    QImage image(size, QImage::Format_RGB32);
    int surface[2] = {size.width(), size.height()};
    char format[] = "bgr0";
    size_t stride = size_t(image.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (const int result = mpv_render_context_render(m_render, params); result < 0) {
        qWarning("media player: drawing a frame failed: %s", qPrintable(mpvErrorText(result)));
        return;
    }
    // The fourth byte is left undefined; RGB32 wants it opaque.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    view->setFrameImage(image);
}

std::unique_ptr<MediaPlayer> MpvMediaPlayerFactory::makePlayer() { return std::make_unique<MpvMediaPlayer>(m_outputs); }

}  // namespace os
