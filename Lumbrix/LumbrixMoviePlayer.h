#pragma once

#include "os/media/MediaPlayerOptions.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>

namespace os {
class MediaPlayer;
class MediaPlayerView;
enum class MediaLoadState;
enum class MediaPlaybackState;
enum class MediaFinishReason;
}  // namespace os

// Names the facade posts its player's news under, each with the facade
// (QObject*) as the notification's object.
inline const QString LumbrixMPMoviePlayerLoadStateDidChangeNotification =
    QStringLiteral("LumbrixMPMoviePlayerLoadStateDidChangeNotification");
inline const QString LumbrixMPMoviePlayerPlaybackDidFinishNotification =
    QStringLiteral("LumbrixMPMoviePlayerPlaybackDidFinishNotification");
inline const QString LumbrixMPMoviePlayerPlaybackDidFinishReasonUserInfoKey =
    QStringLiteral("LumbrixMPMoviePlayerPlaybackDidFinishReasonUserInfoKey");
inline const QString LumbrixMPMoviePlayerPlaybackStateDidChangeNotification =
    QStringLiteral("LumbrixMPMoviePlayerPlaybackStateDidChangeNotification");
inline const QString LumbrixMPMoviePlayerFirstVideoFrameRenderedNotification =
    QStringLiteral("LumbrixMPMoviePlayerFirstVideoFrameRenderedNotification");
inline const QString LumbrixMPMoviePlayerFirstAudioFrameRenderedNotification =
    QStringLiteral("LumbrixMPMoviePlayerFirstAudioFrameRenderedNotification");
inline const QString LumbrixMPMoviePlayerScalingModeDidChangeNotification =
    QStringLiteral("LumbrixMPMoviePlayerScalingModeDidChangeNotification");

// A caller's hook for the addresses a player opens. The facade keeps the
// ones it is given and calls none of them.
class LumbrixMediaUrlOpenDelegate {
public:
    virtual ~LumbrixMediaUrlOpenDelegate() = default;
    virtual void willOpenUrl(const QString& address) = 0;
};

// The SDK's plain movie player for callers outside the class drivers: one
// media player (os/media) for one rtmp or http address with a fixed tuning,
// the usual operations forwarded, a simple status, and the player's signals
// re-posted under the names above so that callers need not know os/media.
// Any other scheme gives no inner player: every operation then does nothing
// and reads 0 or false. Main thread only.
class LumbrixMoviePlayer : public QObject {
    Q_OBJECT
public:
    enum Status : std::int64_t { New = 0, Prepared = 1, Playing = 2, Paused = 3, Stopped = 4, ShutDown = 5 };

    explicit LumbrixMoviePlayer(const QString& address);
    // Logs the version first; `options` does not replace the facade's own
    // tuning (optionsByDefault()).
    LumbrixMoviePlayer(const QString& address, const os::MediaPlayerOptions& options);
    ~LumbrixMoviePlayer() override;
    LumbrixMoviePlayer(const LumbrixMoviePlayer&) = delete;
    LumbrixMoviePlayer& operator=(const LumbrixMoviePlayer&) = delete;

    static QString getVersion() { return QStringLiteral("1.0.4"); }
    static os::MediaPlayerOptions optionsByDefault();

    // The component's codes, read through the facade's rules: playback
    // states 1 playing, 2 paused, 3 interrupted, 4 and 5 seeking pass, any
    // other is 0; load states pass only as exactly 1, 2 (play-through OK) or
    // 4 (stalled); scaling modes 1-3 pass, any other is 0.
    static std::int64_t facadePlaybackState(std::int64_t componentState);
    static std::uint64_t facadeLoadState(std::uint64_t componentBits);
    static std::int64_t facadeScalingMode(std::int64_t mode);
    // os/media's states in the component's codes: Playable is play-through
    // OK (2), Stalled 4, the rest 0; Playing 1, Paused 2, Seeking 4, the rest 0.
    static std::uint64_t componentLoadState(os::MediaLoadState state);
    static std::int64_t componentPlaybackState(os::MediaPlaybackState state);

    // --- Operations
    void prepareToPlay();
    void play();
    void pause();
    void stop();
    // Runs once: stops and drops the inner player.
    void shutdown();
    bool isPlaying() const;
    void setPauseInBackground(bool pause) { m_pauseInBackground = pause; }
    bool pauseInBackground() const { return m_pauseInBackground; }
    // Hardware decoding is never asked for ("videotoolbox" 0).
    bool isVideoToolboxOpen() const { return false; }
    // The picture shown now (null without one).
    QImage thumbnailImageAtCurrentTime() const;
    // Posts the scaling-mode notification; nothing calls it by itself.
    void moviePlayerScalingModeDidChange();

    // --- Properties of the inner player (0 or false without one)
    os::MediaPlayerView* getPropertyView() const;
    double getCurrentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    double getDuration() const;
    double getPlayableDuration() const;
    bool getIsPreparedToPlay() const;
    std::int64_t getPlaybackState() const;
    std::uint64_t getLoadState() const;
    QSizeF getNaturalSize() const;
    std::int64_t getScalingMode() const { return m_player ? m_scalingMode : 0; }
    void setScalingMode(std::int64_t mode);
    bool getShouldAutoplay() const { return m_player && m_shouldAutoplay; }
    void setShouldAutoplay(bool on) { m_shouldAutoplay = on; }
    float getPlaybackRate() const;
    void setPlaybackRate(float rate);

    // --- Stored, not used
    bool getAllowsMovieAirPlay() const { return m_allowsMovieAirPlay; }
    void setAllowsMovieAirPlay(bool on) { m_allowsMovieAirPlay = on; }
    bool getIsDanmakuMovieAirPlay() const { return m_isDanmakuMovieAirPlay; }
    void setIsDanmakuMovieAirPlay(bool on) { m_isDanmakuMovieAirPlay = on; }
    using Delegate = std::shared_ptr<LumbrixMediaUrlOpenDelegate>;
    void setDelegateSegmentOpenDelegate(Delegate delegate) { m_segmentOpenDelegate = std::move(delegate); }
    void setDelegateTcpOpenDelegate(Delegate delegate) { m_tcpOpenDelegate = std::move(delegate); }
    void setDelegateHttpOpenDelegate(Delegate delegate) { m_httpOpenDelegate = std::move(delegate); }
    void setDelegateLiveOpenDelegate(Delegate delegate) { m_liveOpenDelegate = std::move(delegate); }
    Delegate segmentOpenDelegate() const { return m_segmentOpenDelegate; }
    Delegate tcpOpenDelegate() const { return m_tcpOpenDelegate; }
    Delegate httpOpenDelegate() const { return m_httpOpenDelegate; }
    Delegate liveOpenDelegate() const { return m_liveOpenDelegate; }

    // --- Plain reads
    QString URL() const { return m_url; }
    QUrl nsurl() const { return m_nsurl; }
    std::int64_t status() const { return m_status; }
    os::MediaPlayer* player() const { return m_player.get(); }

private:
    void playerInit();
    void installMovieNotificationObservers();
    void removeMovieNotificationObservers();
    void post(const QString& name, const QVariantMap& userInfo = {});

    QString m_url;
    QUrl m_nsurl;
    std::int64_t m_status = New;
    std::unique_ptr<os::MediaPlayer> m_player;
    QList<QMetaObject::Connection> m_observers;
    bool m_videoShown = false;
    bool m_audioPlayed = false;
    bool m_shouldAutoplay = true;
    bool m_pauseInBackground = false;
    std::int64_t m_scalingMode = 1;
    bool m_allowsMovieAirPlay = false;
    bool m_isDanmakuMovieAirPlay = false;
    Delegate m_segmentOpenDelegate;
    Delegate m_tcpOpenDelegate;
    Delegate m_httpOpenDelegate;
    Delegate m_liveOpenDelegate;
};
