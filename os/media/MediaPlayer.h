#pragma once

#include "os/foundation/CurrentInstance.h"
#include "os/foundation/Error.h"
#include "os/media/MediaPlayerOptions.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace os {

class MediaPlayerView;

// Errors of the media player.
inline const QString kMediaPlayerErrorDomain = QStringLiteral("MediaPlayerErrorDomain");
enum MediaPlayerErrorCode {
    MediaPlayerErrorStartFailed = 1,         // the player's engine could not start
    MediaPlayerErrorUnsupportedAddress = 2,  // not an http(s) or rtmp URL with a host, nor a local file
    MediaPlayerErrorLoadFailed = 3,          // the media could not be opened or decoded
    MediaPlayerErrorPartMissing = 4,         // a part of the media (a segment, its key) could not be read
    MediaPlayerErrorPlaybackFailed = 5,      // playing stopped on an error after the media opened
    MediaPlayerErrorInvalidRate = 6,         // a rate outside kMediaPlayerMinRate..kMediaPlayerMaxRate
    MediaPlayerErrorStreamLost = 7,          // a live stream stopped coming: its connection or source is gone
};
// The user-info key of the address that failed (QString).
inline const QString kMediaPlayerAddressKey = QStringLiteral("MediaPlayerAddress");
// An error of kMediaPlayerErrorDomain with `message` as its description.
Error mediaPlayerError(int code, const QString& message, const QString& address = {});

inline constexpr double kMediaPlayerMinRate = 0.01;
inline constexpr double kMediaPlayerMaxRate = 100.0;
// A live stream whose picture stands still this long while it plays is
// Stalled until it moves on.
inline constexpr int kMediaPlayerLiveStallMs = 2000;

// How far the current media is loaded.
enum class MediaLoadState {
    Idle,      // nothing loaded: before load(), after stop()
    Loading,   // load() was called; the media is being opened
    Playable,  // opened: the duration is known (when the media has one); play, pause and seek act
    Stalled,   // playing waits for data
    Failed,    // the media could not be opened or played on: see error()
};

// What playback does.
enum class MediaPlaybackState {
    Stopped,  // nothing plays: idle, failed or stopped
    Playing,  // plays, or will as soon as the media is loaded
    Paused,
    Ended,    // played to the end: load() again to play it again
    Seeking,  // a seek asked is under way; back to Playing or Paused after it
};

// Why a medium stopped playing (finished()).
enum class MediaFinishReason {
    Ended,        // it played to its end
    Error,        // loading or playing failed: see error()
    StoppedByUs,  // stop(), or load() of another medium, unloaded it
};

// A player of one medium at a time (a video or audio file, an HLS playlist)
// with its video view. Screens make players with makeMediaPlayer(), which
// gives the libmpv player (os/media/MpvMediaPlayer.h, from its module:
// os/media/MediaPlayerModule.h) unless a test double stands in through
// MediaPlayerFactoryOverride (os/media/ScriptedMediaPlayer.h).
//
// Calls only ask: what they cause is reported later through the getters and
// the signals, always on the main thread, never inside the call. Main thread
// only.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    ~MediaPlayer() override;

    // Opens `address`, an http(s) or rtmp URL with a host, or a local file
    // (a file URL or an absolute path naming a regular file; a live stream
    // is never a local file), in place of the current medium (prepares it
    // to play). Anything else fails with MediaPlayerErrorUnsupportedAddress:
    // the engine would take a folder for a playlist of everything below it.
    // It does not start playing unless play() was asked since the last
    // pause(), stop() or end.
    virtual void load(const QString& address) = 0;
    // Starts or resumes playback (of a medium still loading: once loaded).
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops playback and unloads the medium.
    virtual void stop() = 0;
    // Moves playback to `seconds` from the start of a loaded medium (else
    // nothing happens): before the start goes to the start, past the end to
    // the end, from which playing ends the medium.
    virtual void seek(double seconds) = 0;
    // The playback speed (1 = normal). A rate outside kMediaPlayerMinRate ..
    // kMediaPlayerMaxRate is refused with an error (nothing changes).
    virtual std::optional<Error> setRate(double rate) = 0;

    // Tuning for the media loaded from now on (a live stream's).
    void setOptions(const MediaPlayerOptions& options) { m_options = options; }
    const MediaPlayerOptions& options() const { return m_options; }
    // Whether the media loaded from now on are live streams. A live stream
    // has no end: when it stops coming (its connection lost, its server or
    // publisher gone) it fails with MediaPlayerErrorStreamLost instead of
    // ending, and while its picture stands still for kMediaPlayerLiveStallMs
    // it is Stalled.
    void setLiveStream(bool live) { m_liveStream = live; }
    bool isLiveStream() const { return m_liveStream; }

    // The address last given to load().
    QString address() const { return m_address; }
    MediaLoadState loadState() const { return m_loadState; }
    MediaPlaybackState playbackState() const { return m_playbackState; }
    // Playing, or seeking on the way back to playing: what a play/pause
    // control shows.
    bool isPlaying() const {
        return m_playbackState == MediaPlaybackState::Playing ||
               (m_playbackState == MediaPlaybackState::Seeking && m_playsAfterSeek);
    }
    // Seconds from the start; the duration once ended.
    double position() const { return m_position; }
    // Seconds; 0 while unknown (not loaded yet, or a live stream).
    double duration() const { return m_duration; }
    double rate() const { return m_rate; }
    // Why loading or playing failed; cleared by load().
    std::optional<Error> error() const { return m_error; }
    // The medium is opened and can play (its duration known when it has
    // one); false again once it is unloaded or failed.
    bool isPreparedToPlay() const { return m_prepared; }
    // The picture's size in pixels as decoded; empty while unknown or for
    // sound only.
    QSize naturalSize() const { return m_naturalSize; }
    // Bytes per second the medium is read at now (0 when nothing is read, or
    // from a local file); a plain read of the last measure.
    qint64 receiveSpeed() const { return m_receiveSpeed; }

    // The view that shows the video, made on first use. Screens add it to
    // their view tree (which then owns it); otherwise the player deletes it.
    MediaPlayerView* view();

signals:
    void loadStateChanged(os::MediaLoadState state);
    void playbackStateChanged(os::MediaPlaybackState state);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void rateChanged(double rate);
    // The medium played to its end (the playback state is Ended).
    void playbackEnded();
    // The medium stopped playing, and why; once per medium loaded.
    void finished(os::MediaFinishReason reason);
    void preparedToPlayChanged(bool prepared);
    void naturalSizeChanged(QSize size);
    // Loading or playing failed (the load state is Failed); reported once
    // per failure.
    void failed(const os::Error& error);

protected:
    MediaPlayer();

    // The implementations report through these: each changes the getter's
    // value and signals when the value changed.
    void setAddress(const QString& address) { m_address = address; }
    void updateLoadState(MediaLoadState state);
    // `playsAfterSeek`: with Seeking, whether playing resumes after the seek.
    void updatePlaybackState(MediaPlaybackState state, bool playsAfterSeek = false);
    void updatePosition(double seconds);
    void updateDuration(double seconds);
    void updateRate(double rate);
    void updateNaturalSize(QSize size);
    void updateReceiveSpeed(qint64 bytesPerSecond) { m_receiveSpeed = bytesPerSecond; }
    // Playback state Ended, position at the duration, playbackEnded(),
    // finished(Ended); for a live stream, reportFailure(streamLostError()).
    void reportEnd();
    // The failure of a live stream that stopped coming.
    Error streamLostError() const;
    // Load state Failed, playback state Stopped, failed(error), finished(Error).
    void reportFailure(const Error& error);
    // A medium loaded (or loading) was unloaded on our request:
    // finished(StoppedByUs). Called by stop() and by load() replacing one.
    void reportStoppedByUs();
    // Counts a medium loaded: finished() reports once per medium.
    void beginMedium() { m_finishDue = true; }
    void clearError() { m_error.reset(); }
    // Whether the address is one load() takes; the error when it is not.
    std::optional<Error> checkAddress(const QString& address) const;

    // Called when the view was made (the libmpv player draws into it).
    virtual void viewCreated(MediaPlayerView* view);
    MediaPlayerView* existingView() const { return m_view.data(); }

private:
    QString m_address;
    MediaLoadState m_loadState = MediaLoadState::Idle;
    MediaPlaybackState m_playbackState = MediaPlaybackState::Stopped;
    bool m_playsAfterSeek = false;
    double m_position = 0;
    double m_duration = 0;
    double m_rate = 1;
    std::optional<Error> m_error;
    bool m_prepared = false;
    bool m_finishDue = false;
    QSize m_naturalSize;
    qint64 m_receiveSpeed = 0;
    MediaPlayerOptions m_options;
    bool m_liveStream = false;
    QPointer<MediaPlayerView> m_view;
};

// Makes the players screens use. The process uses one factory
// (MediaPlayerFactory::current()): the libmpv player's, loaded with its
// module on first use, unless a test double stands in through
// MediaPlayerFactoryOverride.
class MediaPlayerFactory {
public:
    virtual ~MediaPlayerFactory() = default;
    virtual std::unique_ptr<MediaPlayer> makePlayer() = 0;

    // The factory in use (never null).
    static MediaPlayerFactory& current();
    // Replaces the factory process-wide (the caller keeps ownership); null
    // goes back to the libmpv player's.
    static void setCurrent(MediaPlayerFactory* factory);
};

// Puts a factory in place for a scope (a test) and restores the previous
// one after.
using MediaPlayerFactoryOverride = ScopedCurrentInstance<MediaPlayerFactory>;

// A new player from the current factory.
std::unique_ptr<MediaPlayer> makeMediaPlayer();

}  // namespace os
