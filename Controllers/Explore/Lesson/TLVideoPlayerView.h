#pragma once

#include "os/foundation/Error.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/View.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>

namespace os {
class Button;
class Label;
class Slider;
}  // namespace os

// The lesson player of both screen generations: the video with a back
// button, a title, play/pause, a position slider, the elapsed and total
// times and an error text. It plays one address at a time through the
// loopback media server, after the playlist rewrite; only the address asked
// for last plays.
class TLVideoPlayerView : public os::View {
    Q_OBJECT
public:
    // What tells the generations apart: colours only.
    struct Style {
        QColor barColor = QColor(0, 0, 0, 153);
        QColor tintColor = QColor(0x46, 0xc3, 0x7b);
    };

    explicit TLVideoPlayerView(const os::Rect& frame = {});
    ~TLVideoPlayerView() override;

    // Shuts the current player down, starts the media server, rewrites the
    // address's playlist (in the background) and then plays what the
    // rewrite returns; each failure shows its error text.
    void playVideoWithUrl(const QString& url);
    // Stops the player, removes its view and then stops the media server;
    // with no player it returns at once (a rewrite still running is
    // dropped all the same).
    void shutdownPlayer();
    void play();
    void pause();

    // The player of the address playing; null before one was made.
    os::MediaPlayer* player() const { return m_player.get(); }
    // The address asked for last.
    QString requestedUrl() const { return m_requestedUrl; }
    // What that address became once the media server ran: a cached
    // lesson's with the server's port and secret.
    QString servedUrl() const { return m_servedUrl; }
    // The error text on show (empty when none).
    QString errorText() const;
    // Shows the error's description over the video.
    void showError(const os::Error& error);

    void setTitle(const QString& title);
    QString title() const;
    // Called when the back button is tapped.
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }

    os::Button* backButton() const { return m_backButton; }
    os::Button* playButton() const { return m_playButton; }
    os::Slider* slider() const { return m_slider; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* currentTimeLabel() const { return m_currentTimeLabel; }
    os::Label* totalTimeLabel() const { return m_totalTimeLabel; }
    os::Label* errorLabel() const { return m_errorLabel; }

    // "mm:ss", or "h:mm:ss" from an hour on.
    static QString timeText(double seconds);

    void layoutSubviews() override;

signals:
    // The player for the latest address was made and asked to play.
    void playerStarted();
    // An error text went on show.
    void errorShown(const QString& text);

protected:
    TLVideoPlayerView(const os::Rect& frame, const Style& style);

private:
    void startPlayer(const QString& address);
    void clearError();
    void refreshControls();
    void togglePlayback();
    void seekToSlider();

    Style m_style;
    std::unique_ptr<os::MediaPlayer> m_player;
    // Counts the requests: a rewrite reporting for an older one is dropped.
    quint64 m_request = 0;
    QString m_requestedUrl;
    QString m_servedUrl;
    std::function<void()> m_backAction;

    os::View* m_topBar = nullptr;
    os::View* m_bottomBar = nullptr;
    os::Button* m_backButton = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Button* m_playButton = nullptr;
    os::Slider* m_slider = nullptr;
    os::Label* m_currentTimeLabel = nullptr;
    os::Label* m_totalTimeLabel = nullptr;
    os::Label* m_errorLabel = nullptr;
};

// The older generation's player: the same view in its colours.
class V9TLVideoPlayerView : public TLVideoPlayerView {
    Q_OBJECT
public:
    explicit V9TLVideoPlayerView(const os::Rect& frame = {});
};
