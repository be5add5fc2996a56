#pragma once

#include "os/media/MediaPlayer.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <deque>

namespace os {

// Test double of the media player, scripted by the test. Screens' tests
// install a ScriptedMediaPlayerFactory with MediaPlayerFactoryOverride.
//
// Like the libmpv player it reports what calls cause later, on the main
// thread: load() goes to Loading, then (by itself, unless the script says to
// wait for finishLoading()) to Playable with the script's duration, or fails
// with the script's load error; play() and pause() change the playback state
// (Playing once play() was asked, as with the real player); seek() moves the
// position within the duration; setRate() changes the rate; stop() unloads.
// An address the real player refuses fails the same way. The test moves
// playback on with the steps below, which report at once. Every call is
// recorded.
class ScriptedMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    struct Script {
        double duration = 60;
        // Loading ends in this error instead of becoming playable.
        std::optional<Error> loadError;
        // False: loading waits for finishLoading().
        bool loadsByItself = true;
    };

    ScriptedMediaPlayer();
    explicit ScriptedMediaPlayer(const Script& script);

    void load(const QString& address) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    std::optional<Error> setRate(double rate) override;

    const Script& script() const { return m_script; }
    void setScript(const Script& script) { m_script = script; }

    // The calls made, in order.
    QStringList loads() const { return m_loads; }
    int playCalls() const { return m_playCalls; }
    int pauseCalls() const { return m_pauseCalls; }
    int stopCalls() const { return m_stopCalls; }
    QList<double> seeks() const { return m_seeks; }
    QList<double> rates() const { return m_rates; }

    // Steps: each reports at once.
    // Loading ends: Playable with the script's duration, or its load error.
    // False when nothing is loading.
    bool finishLoading();
    // Playback waits for data (Stalled) or goes on (Playable).
    void setStalled(bool stalled);
    // A seek is under way (Seeking) or over (Playing or Paused again).
    void setSeeking(bool seeking);
    // The picture's decoded size; the bytes per second read.
    void setNaturalSize(QSize size);
    void setReceiveSpeed(qint64 bytesPerSecond);
    // Playback reached `seconds` (within the duration).
    void advanceTo(double seconds);
    // The medium played to its end (a live stream has none: it fails with
    // MediaPlayerErrorStreamLost, as with the real player).
    void reachEnd();
    // Playing fails with `error` (MediaPlayerErrorPlaybackFailed when none).
    void failWith(std::optional<Error> error = std::nullopt);
    // The view shows `image` as the current frame.
    void showFrame(const QImage& image);

private:
    void later(std::function<void()> step);
    void refreshPlaybackState();
    bool loaded() const;

    Script m_script;
    QStringList m_loads;
    int m_playCalls = 0;
    int m_pauseCalls = 0;
    int m_stopCalls = 0;
    QList<double> m_seeks;
    QList<double> m_rates;
    // Counts loads, so that a step posted for an older one does nothing.
    int m_loadGeneration = 0;
    bool m_wantsPlay = false;
    bool m_seeking = false;
};

// Makes scripted players: each takes the next queued script, else the
// default one. The players made stay listed (null once deleted).
class ScriptedMediaPlayerFactory : public MediaPlayerFactory {
public:
    std::unique_ptr<MediaPlayer> makePlayer() override;

    void setDefaultScript(const ScriptedMediaPlayer::Script& script) { m_defaultScript = script; }
    void queueScript(const ScriptedMediaPlayer::Script& script) { m_scripts.push_back(script); }

    QList<QPointer<ScriptedMediaPlayer>> players() const { return m_players; }
    // The player made last; null when none was made or it was deleted.
    ScriptedMediaPlayer* lastPlayer() const { return m_players.isEmpty() ? nullptr : m_players.last().data(); }

private:
    ScriptedMediaPlayer::Script m_defaultScript;
    std::deque<ScriptedMediaPlayer::Script> m_scripts;
    QList<QPointer<ScriptedMediaPlayer>> m_players;
};

}  // namespace os
