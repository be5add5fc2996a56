#pragma once

#include "Controllers/Live/TLLivePlaceholderView.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Timer.h"
#include "os/ui/Geometry.h"
#include "os/ui/ViewController.h"

#include <QString>
#include <QVariant>

#include <memory>

class TLLiveData;
class TLLiveMediaControl;
class TLLiveChatViewController;

namespace os {
class MediaPlayer;
}

// The classroom of the school's own live service: the class video in a
// 16:9 area at the top with its controls and placeholder over it, the room
// chat below. It follows the room status (asked at entry and on every
// return to the foreground, and pushed as room messages), leaves the room
// when the user is removed or the account enters elsewhere, and opens the
// announcement list. The opener pushes it.
//
// After a playback error the player is made again after a pause on
// os::clock that starts at 1 second and doubles up to 30, back to 1 once a
// picture plays. The class video is a live stream: it has no end, so a
// stream that stops coming (server or publisher gone) is such an error, and
// restarts go on until the room pauses or closes the class. A "start" while
// a player runs stops that player first. A room whose record names no
// stream address, or one the player refuses, shows that on the placeholder
// and plays nothing.
class TLLiveViewController : public os::ViewController, public TLLivePlaceholderViewDelegate {
    Q_OBJECT
public:
    explicit TLLiveViewController(std::shared_ptr<TLLiveData> liveData);
    ~TLLiveViewController() override;

    const std::shared_ptr<TLLiveData>& liveData() const { return m_liveData; }

    // The orientation mask of the app delegate: 26 (portrait and both
    // landscapes) when allowed, 2 (portrait) otherwise.
    static void allowRotation(bool allow);

    // The placeholder's retry (a tap on its failed state): a new player now.
    void livePlaceholderViewDidClickStateLabel(TLLivePlaceholderView* placeholder, os::Label* stateLabel) override;

    // The control actions.
    void onClickMediaControl();
    void onClickOverlay();
    void onClickBack();
    void onClickFullScreen();
    void onClickNotice();
    // The screen turned (rotation): full screen when wider than high.
    void viewWillTransitionToSize(os::Size size);

    // What the tests look at.
    TLLiveMediaControl* mediaControl() const { return m_mediaControl; }
    TLLivePlaceholderView* placeholder() const { return m_placeholder; }
    TLLiveChatViewController* chatViewController() const { return m_chat; }
    os::MediaPlayer* player() const { return m_player.get(); }
    QString liveUrlString() const { return m_liveUrlString; }
    bool isFullscreen() const { return m_fullscreen; }
    // The pause before the next restart after a playback error.
    double restartDelaySeconds() const { return m_restartDelaySeconds; }
    bool isRestartPending() const { return m_restartTimer != nullptr; }
    // How many room status replies (or failures) were handled.
    int statusRepliesHandled() const { return m_statusReplies; }

    static constexpr double kFirstRestartSeconds = 1;
    static constexpr double kLongestRestartSeconds = 30;
    // The placeholder's words for a room that cannot play.
    static inline const QString kNoStreamAddressMessage = QStringLiteral("直播间没有播放地址");
    static inline const QString kInvalidStreamAddressMessage = QStringLiteral("直播地址无效，无法播放");

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void configMediaControl();
    void configChatView();
    void requestLiveRoomStatus();
    void handleLiveStatus(const QString& status);
    void createPlayer();
    void configPlayer();
    void shutDownPlayer();
    void installPlayerObservers();
    void loadStateDidChange();
    void playbackStateDidChange();
    void playbackDidFail();
    void scheduleRestart();
    void cancelRestart();
    // No player and no restart to come.
    void stopPlaying();
    void showUnplayable(const QString& message);
    void getLiveMessageOrder(const QVariant& object);
    void observeLiveMessages();
    void enterExitFullscreen(bool fullscreen, bool tapped);
    void leaveRoomWithMessage(const QString& message);
    void resignActive();
    void becomeActive();

    std::shared_ptr<TLLiveData> m_liveData;
    TLLiveMediaControl* m_mediaControl = nullptr;
    TLLivePlaceholderView* m_placeholder = nullptr;
    TLLiveChatViewController* m_chat = nullptr;
    std::unique_ptr<os::MediaPlayer> m_player;
    QString m_liveUrlString;
    bool m_fullscreen = false;
    bool m_applicationObserved = false;
    double m_restartDelaySeconds = kFirstRestartSeconds;
    std::shared_ptr<os::Timer> m_restartTimer;
    os::NotificationCenter::Token m_liveMessageToken = 0;
    os::NotificationCenter::Token m_resignToken = 0;
    os::NotificationCenter::Token m_activeToken = 0;
    os::NotificationCenter::Token m_orientationToken = 0;
    // The room status request under way: a reply to an older one is dropped.
    quint64 m_statusSerial = 0;
    int m_statusReplies = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
