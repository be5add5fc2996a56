/*
 * Plays nothing: it imitates a media player by moving through load and playback states on request.
 * Calls such as load() and play() record themselves at once and post the resulting state changes
 * to the event loop, while steps such as finishLoading() act directly. The playback state is
 * derived in one place from the load state, the wish to play and the seeking flag. A generation
 * number shared by load() and stop() cancels load steps that were overtaken.
 */
#include "os/media/ScriptedMediaPlayer.h"

#include "os/media/MediaPlayerView.h"

#include <algorithm>

namespace os {

ScriptedMediaPlayer::ScriptedMediaPlayer() = default;

ScriptedMediaPlayer::ScriptedMediaPlayer(const Script& script) : m_script(script) {}

// The queued connection defers the step even when the caller is already on the player's thread.
// Steps run in the order posted, and Qt drops those still pending when the player is destroyed.
void ScriptedMediaPlayer::later(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

bool ScriptedMediaPlayer::loaded() const {
    return loadState() == MediaLoadState::Playable || loadState() == MediaLoadState::Stalled;
}

// Ended is sticky here: load() and stop() must set Stopped themselves to leave it. Otherwise an
// unloaded medium outranks seeking, and seeking outranks the wish to play.
void ScriptedMediaPlayer::refreshPlaybackState() {
    if (playbackState() == MediaPlaybackState::Ended)
        return;
    const MediaLoadState load = loadState();
    if (load == MediaLoadState::Idle || load == MediaLoadState::Failed)
        updatePlaybackState(MediaPlaybackState::Stopped);
    else if (m_seeking)
        updatePlaybackState(MediaPlaybackState::Seeking);
    else
        updatePlaybackState(m_wantsPlay ? MediaPlaybackState::Playing : MediaPlaybackState::Paused);
}

void ScriptedMediaPlayer::load(const QString& address) {
    reportStoppedByUs();
    beginMedium();
    m_seeking = false;
    m_loads.append(address);
    setAddress(address);
    clearError();
    // Two loads in a row get 1 and 2; when the first one's step runs it compares 1 with 2 and does
    // nothing.
    const int generation = ++m_loadGeneration;
    if (std::optional<Error> refusal = checkAddress(address)) {
        later([this, generation, error = *refusal] {
            if (generation == m_loadGeneration)
                reportFailure(error);
        });
        return;
    }
    later([this, generation] {
        if (generation != m_loadGeneration)
            return;
        updatePosition(0);
        updateDuration(0);
        updateLoadState(MediaLoadState::Loading);
        updatePlaybackState(MediaPlaybackState::Stopped);
        refreshPlaybackState();
        if (m_script.loadsByItself)
            finishLoading();
    });
}

bool ScriptedMediaPlayer::finishLoading() {
    if (loadState() != MediaLoadState::Loading)
        return false;
    if (m_script.loadError) {
        m_wantsPlay = false;
        reportFailure(*m_script.loadError);
        return true;
    }
    updateDuration(m_script.duration);
    updateLoadState(MediaLoadState::Playable);
    refreshPlaybackState();
    return true;
}

void ScriptedMediaPlayer::play() {
    ++m_playCalls;
    // The wish outlives loading: play() during Loading already gives Playing, and a later load()
    // keeps it.
    later([this] {
        m_wantsPlay = true;
        refreshPlaybackState();
    });
}

void ScriptedMediaPlayer::pause() {
    ++m_pauseCalls;
    later([this] {
        m_wantsPlay = false;
        refreshPlaybackState();
    });
}

void ScriptedMediaPlayer::stop() {
    ++m_stopCalls;
    // A load step still in the queue no longer matches and is skipped.
    ++m_loadGeneration;
    reportStoppedByUs();
    m_seeking = false;
    later([this] {
        m_wantsPlay = false;
        updateLoadState(MediaLoadState::Idle);
        if (playbackState() == MediaPlaybackState::Ended)
            updatePlaybackState(MediaPlaybackState::Stopped);
        refreshPlaybackState();
    });
}

void ScriptedMediaPlayer::seek(double seconds) {
    m_seeks.append(seconds);
    later([this, seconds] {
        // Checked when the step runs, so a seek right after load() works if the script loads by
        // itself. With a duration of 60, 75 becomes 60 and -5 becomes 0.
        if (loaded())
            updatePosition(std::clamp(seconds, 0.0, duration()));
    });
}

std::optional<Error> ScriptedMediaPlayer::setRate(double rate) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    // Refused rates are not recorded.
    if (!(rate >= kMediaPlayerMinRate && rate <= kMediaPlayerMaxRate))
        return mediaPlayerError(MediaPlayerErrorInvalidRate, QStringLiteral("The playback rate %1 is outside %2 to %3")
                                                                 .arg(rate)
                                                                 .arg(kMediaPlayerMinRate)
                                                                 .arg(kMediaPlayerMaxRate));
    m_rates.append(rate);
    later([this, rate] { updateRate(rate); });
    return std::nullopt;
}

void ScriptedMediaPlayer::setStalled(bool stalled) {
    if (loaded())
        updateLoadState(stalled ? MediaLoadState::Stalled : MediaLoadState::Playable);
}

void ScriptedMediaPlayer::setSeeking(bool seeking) {
    m_seeking = seeking && loaded();
    refreshPlaybackState();
}

void ScriptedMediaPlayer::setNaturalSize(QSize size) { updateNaturalSize(size); }

void ScriptedMediaPlayer::setReceiveSpeed(qint64 bytesPerSecond) { updateReceiveSpeed(bytesPerSecond); }

void ScriptedMediaPlayer::advanceTo(double seconds) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    updatePosition(std::clamp(seconds, 0.0, std::max(0.0, duration())));
}

void ScriptedMediaPlayer::reachEnd() {
    // Clearing the wish leaves the next load Paused until play() is called again.
    m_wantsPlay = false;
    m_seeking = false;
    updateLoadState(MediaLoadState::Idle);
    reportEnd();
}

void ScriptedMediaPlayer::failWith(std::optional<Error> error) {
    m_wantsPlay = false;
    m_seeking = false;
    reportFailure(error.value_or(
        mediaPlayerError(MediaPlayerErrorPlaybackFailed,
                         QStringLiteral("Playing the media stopped on an error: %1").arg(address()), address())));
}

void ScriptedMediaPlayer::showFrame(const QImage& image) { view()->setFrameImage(image); }

std::unique_ptr<MediaPlayer> ScriptedMediaPlayerFactory::makePlayer() {
    ScriptedMediaPlayer::Script script = m_defaultScript;
    if (!m_scripts.empty()) {
        script = m_scripts.front();
        m_scripts.pop_front();
    }
    auto player = std::make_unique<ScriptedMediaPlayer>(script);
    // The caller owns the player; the list merely tracks it.
    m_players.append(player.get());
    return player;
}

}  // namespace os
