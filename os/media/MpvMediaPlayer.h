#pragma once

#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"

#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace os {

// Where the libmpv player sends its output.
struct MpvOutputs {
    // "libmpv": every frame is drawn into the player's view through libmpv's
    // software renderer; "null": decoded, not drawn (tests without a view).
    QString video = QStringLiteral("libmpv");
    // Empty: libmpv picks the sound device; "null": decoded, not played
    // (every test).
    QString audio;
};

// The player on libmpv. One libmpv core per player, told to read no
// configuration files, use no terminal and take no input of its own. Its
// events are taken from the core on the main thread: the core only wakes the
// player up from its own threads. On the main thread the player calls only
// libmpv's asynchronous requests and the render functions, which the render
// API asks of the thread that renders.
//
// libmpv refuses to start unless LC_NUMERIC is "C", and the application
// object sets it from the environment: each player sets it back, so players
// must be made after the application object. A core that does not start
// leaves a player whose load() fails with MediaPlayerErrorStartFailed.
//
// A segment of an HLS playlist (or its key) that cannot be read is an error
// (MediaPlayerErrorPartMissing) and stops playback: FFmpeg's HLS reader
// would skip it with no more than a warning in its log, which the player
// watches for that reason.
//
// A live stream's still picture is watched on a real-time timer, not on
// os::clock: the picture moves with libmpv's own clock, which a manual
// clock in a test does not drive.
class MpvMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    MpvMediaPlayer();
    explicit MpvMediaPlayer(const MpvOutputs& outputs);
    ~MpvMediaPlayer() override;

    void load(const QString& address) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    std::optional<Error> setRate(double rate) override;

    // Why the core did not start; nullopt when it runs.
    std::optional<Error> startError() const { return m_startError; }
    const MpvOutputs& outputs() const { return m_outputs; }
    // A property's value as libmpv gives it now (empty when it has none);
    // a blocking call, for checks in tests and tools.
    QString propertyString(const char* name) const;

protected:
    void viewCreated(MediaPlayerView* view) override;

private:
    static void wakeUp(void* player);
    static void renderUpdate(void* player);
    std::optional<Error> start();
    void shutDownCore();
    void takeEvents();
    void handleEvent(const mpv_event& event);
    void handleLogMessage(const mpv_event& event);
    void loadAnswered(const mpv_event& event);
    void mediumStarted();
    void mediumOpened();
    // Events of the current medium are stale from now on.
    void forgetMedium();
    void fail(const Error& error);
    Error engineGone() const;
    void refreshPlaybackState();
    // Playable, or Stalled while the cache is empty or a live picture stands still.
    MediaLoadState openedLoadState() const;
    // Starts or stops watching a live picture for standing still.
    void watchPicture();
    void pictureMoved();
    void pictureStoodStill();
    void setPaused(bool paused);
    void command(std::initializer_list<const char*> args, uint64_t replyId = 0);
    void renderFrame();

    MpvOutputs m_outputs;
    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    std::optional<Error> m_startError;
    // Coalesce wake-ups: one event-taking round posted at a time.
    std::atomic<bool> m_eventsPosted{false};
    std::atomic<bool> m_renderPosted{false};

    // Each load (and stop) has a serial: answers and posted steps of an
    // earlier one are stale.
    uint64_t m_loadSerial = 0;
    // The latest load's answer (its playlist entry) has yet to come.
    bool m_awaitingEntry = false;
    // The playlist entry of the medium last loaded: -1 until the core named
    // it, and once it ended, failed or was stopped.
    int64_t m_entry = -1;
    // The entries the core last started and opened (maybe before naming ours).
    int64_t m_lastStarted = -1;
    int64_t m_lastLoaded = -1;
    // Opened by the core; ready once its duration was asked too.
    bool m_fileLoaded = false;
    bool m_ready = false;
    // What play() and pause() asked last (the core follows it).
    bool m_paused = true;
    bool m_pausedForCache = false;
    bool m_ended = false;
    // A seek was asked and playback has not restarted at its target yet.
    bool m_seeking = false;
    int m_pictureSize[2] = {0, 0};
    // A live picture that has not moved for kMediaPlayerLiveStallMs.
    QTimer m_stillPicture;
    bool m_pictureStalled = false;
};

// Makes libmpv players with the given outputs.
class MpvMediaPlayerFactory : public MediaPlayerFactory {
public:
    MpvMediaPlayerFactory() = default;
    explicit MpvMediaPlayerFactory(const MpvOutputs& outputs) : m_outputs(outputs) {}
    std::unique_ptr<MediaPlayer> makePlayer() override;

private:
    MpvOutputs m_outputs;
};

}  // namespace os
