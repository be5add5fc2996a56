/*
 * Runs a live classroom page: the class video on top, the chat below it, and a placeholder that
 * tells the state of the stream. Control starts from a status word, which comes either from the
 * reply to requestLiveRoomStatus() or from a pushed room message, and both end in
 * handleLiveStatus(). "start" leads to createPlayer(), whose player then reports back through
 * signals that hide the placeholder, show loading or schedule a restart. stopPlaying() is the
 * common way to silence the page, since it drops the player and the pending restart together.
 * Leaving the foreground tears down the player, chat and message observer, and coming back
 * rebuilds them from a newly asked status.
 */
#include "Controllers/Live/TLLiveViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Live/TLLiveChatViewController.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveMediaControl.h"
#include "Controllers/Live/TLLiveNoticeTableViewController.h"
#include "Controllers/Live/TLLiveService.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLMessage.h"
#include "os/foundation/UsageStatistics.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/TextView.h"

#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {

// The live tuning of the class video.
os::MediaPlayerOptions classVideoOptions() {
    // Each setter takes the value first and the option name second. The analyzeduration value is
    // in microseconds as FFmpeg counts it, so 2000000 lets the stream be probed for at most 2
    // seconds.
    os::MediaPlayerOptions options = os::MediaPlayerOptions::defaultOptions();
    options.setPlayerOption(12, QStringLiteral("framedrop"));
    options.setCodecOption(0, QStringLiteral("skip_frame"));
    options.setFormatOption(4096, QStringLiteral("probsize"));
    options.setFormatOption(2000000, QStringLiteral("analyzeduration"));
    options.setPlayerOption(0, QStringLiteral("videotoolbox"));
    options.setCodecOption(48, QStringLiteral("skip_loop_filter"));
    options.setPlayerOption(3000, QStringLiteral("max_cached_duration"));
    options.setPlayerOption(1, QStringLiteral("infbuf"));
    options.setPlayerOption(0, QStringLiteral("packet-buffering"));
    options.setPlayerOption(29, QStringLiteral("r"));
    options.setPlayerOption(512, QStringLiteral("vol"));
    options.setFormatOption(10000, QStringLiteral("timeout"));
    return options;
}

// Reads a flag that may come as a bool, a number or a string. The number 2 is true because it is
// not zero, but the string "2" is false, since only "1", "true" and "yes" count, after trimming
// and in any letter case. Null, a missing key, an object or an array becomes an empty string and
// so gives false.
bool jsonFlag(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes");
}

double screenWidth() { return os::Screen::main().bounds().width(); }
double screenHeight() { return os::Screen::main().bounds().height(); }

}  // namespace

// A null argument is replaced by an empty TLLiveData, so the rest of the class uses m_liveData
// without checking it.
TLLiveViewController::TLLiveViewController(std::shared_ptr<TLLiveData> liveData)
    : m_liveData(liveData ? std::move(liveData) : std::make_shared<TLLiveData>()) {}

TLLiveViewController::~TLLiveViewController() {
    shutDownPlayer();
    if (m_restartTimer)
        m_restartTimer->cancel();
    // The observer callbacks capture a raw this, so they must be gone before the object is. They
    // can be removed in one call because each was registered with this as its owner.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

void TLLiveViewController::allowRotation(bool allow) { TLTools::allowRotation(allow); }

void TLLiveViewController::viewDidLoad() {
    view()->setBackgroundColor(os::black());
    allowRotation(true);
    configMediaControl();
    configChatView();
    // Comes after both config calls, because the reply handler uses m_placeholder and m_chat
    // without null checks.
    requestLiveRoomStatus();
    observeLiveMessages();
    m_orientationToken = os::NotificationCenter::defaultCenter().addObserver(
        os::DeviceOrientationSource::didChangeNotification,
        [this](const os::Notification&) {
            const bool landscape = os::isLandscape(os::DeviceOrientationSource::current().orientation());
            // The size is built from the longer and shorter side, so it comes out right whether or
            // not the screen bounds have turned yet: bounds of 375 x 667 give 667 x 375 for
            // landscape. An orientation that isLandscape() does not accept is laid out as
            // portrait.
            const double longer = std::max(screenWidth(), screenHeight());
            const double shorter = std::min(screenWidth(), screenHeight());
            viewWillTransitionToSize(landscape ? os::Size{longer, shorter} : os::Size{shorter, longer});
        },
        this);
}

void TLLiveViewController::configMediaControl() {
    const double w = screenWidth();
    m_mediaControl = new TLLiveMediaControl(os::Rect(0, 0, w, w * 9 / 16));
    m_mediaControl->setAutoresizingMask(36);
    m_mediaControl->setTitle(m_liveData->title);
    m_mediaControl->setActions({[this] { onClickMediaControl(); }, [this] { onClickOverlay(); },
                                [this] { onClickBack(); }, [this] { onClickFullScreen(); },
                                [this] { onClickNotice(); }});
    view()->addSubview(m_mediaControl);
    m_mediaControl->showAndFade();
    m_fullscreen = false;

    m_placeholder = TLLivePlaceholderView::creatPlaceholderView();
    m_placeholder->setUserInteractionEnabled(true);
    m_placeholder->setFrame(os::Rect(0, 0, 100, 100));
    // The control starts at 0, 0, so its center in the parent's coordinates is also the middle of
    // its own area, where the placeholder lives as a subview.
    m_placeholder->setCenter(m_mediaControl->center());
    m_placeholder->setHidden(true);
    m_placeholder->setDelegate(this);
    m_mediaControl->addSubview(m_placeholder);
}

void TLLiveViewController::configChatView() {
    const double w = screenWidth();
    m_chat = new TLLiveChatViewController(m_liveData);
    // The chat takes the height left under the 16:9 video: on a 375 x 667 screen it starts at
    // about 211 and is about 456 high.
    m_chat->view()->setFrame(os::Rect(0, w * 9 / 16, w, screenHeight() - w * 9 / 16));
    m_chat->view()->setAutoresizingMask(36);
    addChildViewController(m_chat);
    view()->addSubview(m_chat->view());
    m_chat->didMoveToParentViewController(this);
}

void TLLiveViewController::requestLiveRoomStatus() {
    // Every request takes a new number, and a reply that carries an older one is dropped. Two
    // requests can overlap when the app returns to the foreground before the first reply, and a
    // late "start" must not undo a newer "close".
    const quint64 serial = ++m_statusSerial;
    std::weak_ptr<int> alive = m_alive;
    tl_live::requestLiveService(
        tl_live::roomAddress(m_liveData->url, m_liveData->roomNo, {QStringLiteral("status")}), m_liveData->token,
        [this, alive, serial](QJsonValue reply, std::optional<os::Error> error) {
            // The expiry test has to come first: m_statusSerial is a member and may be read only
            // while the page still exists.
            if (alive.expired() || serial != m_statusSerial)
                return;
            // Counted after the stale check and before the error check, so failures are included
            // and dropped replies are not.
            ++m_statusReplies;
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            const QJsonObject status = reply.toObject();
            handleLiveStatus(status.value(QStringLiteral("status")).toString());
            // A reply without "ban" reads as false and leaves the chat open.
            m_chat->setIsCanChat(!jsonFlag(status.value(QStringLiteral("ban"))));
        });
}

// Shared by the status reply and the pushed messages. A word not listed here, including the empty
// string of a missing field, changes nothing.
void TLLiveViewController::handleLiveStatus(const QString& status) {
    if (status == QLatin1String("start")) {
        createPlayer();
    } else if (status == QLatin1String("init")) {
        m_placeholder->setHidden(false);
        m_placeholder->setLiveState(TLLivePlaceholderView::NotStarted);
    } else if (status == QLatin1String("pause")) {
        m_placeholder->setHidden(false);
        m_placeholder->setLiveState(TLLivePlaceholderView::Rest);
        // Also cancels a pending restart; without that, a timer set by an earlier failure would
        // start the video again during the break.
        stopPlaying();
    } else if (status == QLatin1String("close")) {
        m_placeholder->setHidden(false);
        m_placeholder->setLiveState(TLLivePlaceholderView::Ended);
        stopPlaying();
    }
}

void TLLiveViewController::createPlayer() {
    // One stream at a time: the running player goes before the new one comes.
    stopPlaying();
    if (!m_liveData->hasPlayAddress()) {
        showUnplayable(kNoStreamAddressMessage);
        return;
    }
    configPlayer();
    installPlayerObservers();
    enterExitFullscreen(false, true);
}

void TLLiveViewController::configPlayer() {
    m_placeholder->setHidden(false);
    m_placeholder->setLiveState(TLLivePlaceholderView::Loading);
    m_liveUrlString = m_liveData->playAddress();
    m_player = os::makeMediaPlayer();
    m_player->setOptions(classVideoOptions());
    m_player->setLiveStream(true);
    const double w = m_mediaControl->frame().width();
    os::MediaPlayerView* playerView = m_player->view();
    playerView->setFrame(os::Rect(0, 0, w, w * 9 / 16));
    // Clears player views still in the page, so that the new one does not lie over an old picture.
    for (os::View* subview : view()->subviews())
        if (qobject_cast<os::MediaPlayerView*>(subview))
            subview->removeFromSuperview();
    // Index 0 puts the video behind the media control and its placeholder, which must stay visible
    // and take the taps.
    view()->insertSubview(playerView, 0);
    // The address is loaded percent-decoded, so "%20" becomes a space, while m_liveUrlString keeps
    // it as the room record gave it.
    m_player->load(QUrl::fromPercentEncoding(m_liveUrlString.toUtf8()));
    m_mediaControl->setDelegatePlayer(m_player.get());
}

void TLLiveViewController::shutDownPlayer() {
    if (!m_player)
        return;
    // Disconnected before stop(), so that state changes caused by stopping do not come back into
    // the handlers of this page and touch the placeholder or schedule a restart.
    QObject::disconnect(m_player.get(), nullptr, this, nullptr);
    if (os::MediaPlayerView* playerView = m_player->view())
        playerView->removeFromSuperview();
    m_player->stop();
    m_player.reset();
    // The control was handed the bare pointer in configPlayer() and does not own the player, so it
    // must be told that the player is gone.
    if (m_mediaControl)
        m_mediaControl->setDelegatePlayer(nullptr);
}

// The three player connections belong to one player and are made again for each new one. The
// application observers belong to the page, so m_applicationObserved lets them be added once; a
// second pair would run resignActive() and becomeActive() twice per change.
void TLLiveViewController::installPlayerObservers() {
    connect(m_player.get(), &os::MediaPlayer::loadStateChanged, this, [this] { loadStateDidChange(); });
    connect(m_player.get(), &os::MediaPlayer::playbackStateChanged, this, [this] { playbackStateDidChange(); });
    connect(m_player.get(), &os::MediaPlayer::failed, this, [this] { playbackDidFail(); });
    if (m_applicationObserved)
        return;
    m_applicationObserved = true;
    auto& center = os::NotificationCenter::defaultCenter();
    m_resignToken = center.addObserver(
        os::Application::willResignActiveNotification, [this](const os::Notification&) { resignActive(); }, this);
    m_activeToken = center.addObserver(
        os::Application::didBecomeActiveNotification, [this](const os::Notification&) { becomeActive(); }, this);
}

void TLLiveViewController::loadStateDidChange() {
    if (!m_player)
        return;
    const os::MediaLoadState state = m_player->loadState();
    if (state == os::MediaLoadState::Playable) {
        if (m_player->playbackState() != os::MediaPlaybackState::Playing)
            m_player->play();
        m_placeholder->setHidden(true);
    } else if (state == os::MediaLoadState::Stalled) {
        m_placeholder->setHidden(false);
        m_placeholder->setLiveState(TLLivePlaceholderView::Loading);
    }
    // Playing may have been reported before the stream was open, when playbackStateDidChange()
    // ignored it. Calling it again on each load change catches the moment when both conditions
    // hold.
    playbackStateDidChange();
}

void TLLiveViewController::playbackStateDidChange() {
    if (!m_player)
        return;
    // Playing counts once the stream is open: the player reports it as soon as play() was asked.
    if (m_player->playbackState() == os::MediaPlaybackState::Playing &&
        m_player->loadState() == os::MediaLoadState::Playable) {
        m_placeholder->setHidden(true);
        // Only a picture that really plays ends the backoff. Stopping, a manual retry or a new
        // "start" leaves the delay as it was, so a stream that keeps failing is not asked every
        // second.
        m_restartDelaySeconds = kFirstRestartSeconds;
    }
}

void TLLiveViewController::playbackDidFail() {
    // Copied out before shutDownPlayer(), which destroys the player that holds it.
    const std::optional<os::Error> error = m_player ? m_player->error() : std::nullopt;
    shutDownPlayer();
    // No retry mends an address the player refuses.
    if (error && error->domain() == os::kMediaPlayerErrorDomain &&
        error->code() == os::MediaPlayerErrorUnsupportedAddress) {
        showUnplayable(kInvalidStreamAddressMessage);
        return;
    }
    m_placeholder->setHidden(false);
    m_placeholder->setLiveState(TLLivePlaceholderView::Failed);
    scheduleRestart();
}

void TLLiveViewController::showUnplayable(const QString& message) {
    m_placeholder->setHidden(false);
    m_placeholder->showError(message);
}

void TLLiveViewController::cancelRestart() {
    if (!m_restartTimer)
        return;
    m_restartTimer->cancel();
    m_restartTimer.reset();
}

void TLLiveViewController::stopPlaying() {
    cancelRestart();
    shutDownPlayer();
}

void TLLiveViewController::scheduleRestart() {
    const double delay = m_restartDelaySeconds;
    // This failure waits for the current value and the doubled one is stored for the next, so
    // failures in a row wait 1, 2, 4, 8, 16, 30 and then 30 seconds each time: 16 doubled is 32,
    // which the limit cuts to 30.
    m_restartDelaySeconds = std::min(m_restartDelaySeconds * 2, kLongestRestartSeconds);
    std::weak_ptr<int> alive = m_alive;
    m_restartTimer = os::Timer::schedule(os::seconds(delay), {}, false, [this, alive] {
        if (alive.expired())
            return;
        // Cleared before createPlayer(), so that isRestartPending() is already false and the
        // cancelRestart() inside it finds no timer to cancel.
        m_restartTimer.reset();
        createPlayer();
    });
}

// Does not wait for a pending restart: createPlayer() cancels it first, so the tap and the timer
// cannot both make a player.
void TLLiveViewController::livePlaceholderViewDidClickStateLabel(TLLivePlaceholderView*, os::Label*) {
    createPlayer();
}

void TLLiveViewController::observeLiveMessages() {
    // A token of 0 means not observing. Both viewDidLoad() and becomeActive() come here, and a
    // second registration would handle every message twice.
    if (m_liveMessageToken)
        return;
    m_liveMessageToken = os::NotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::kLiveMessagePushNotification,
        [this](const os::Notification& notification) { getLiveMessageOrder(notification.object); }, this);
}

// Takes two kinds of payload: a chat message, which must belong to this room's conversation, or a
// bare JSON command. "replace" concerns the account and not a room, so it is obeyed without
// comparing a conversation.
void TLLiveViewController::getLiveMessageOrder(const QVariant& object) {
    if (object.canConvert<std::shared_ptr<TLMessage>>() && object.metaType() == QMetaType::fromType<std::shared_ptr<TLMessage>>()) {
        const auto message = object.value<std::shared_ptr<TLMessage>>();
        if (!message || message->convNo != m_liveData->convNo)
            return;
        const std::shared_ptr<TLLiveMssageBody> body = message->liveMessageBody();
        if (!body)
            return;
        const QJsonObject data = body->data.toObject();
        if (body->type == TLLiveMssageBody::kMemberRemovedType) {
            const std::shared_ptr<TLUserData> user = TLConfig::sharedConfig()->userData();
            const QJsonValue clientId = data.value(QStringLiteral("clientId"));
            // The id may arrive as a number or a string. Going through qint64 keeps all digits:
            // 1234567 becomes "1234567", where formatting the double directly would give
            // "1.23457e+06" and never match the user's identifier.
            const QString removed = clientId.isDouble() ? QString::number(qint64(clientId.toDouble())) : clientId.toString();
            // Removals of other members arrive here too and are ignored.
            if (user && removed == user->userIdentifier)
                leaveRoomWithMessage(QStringLiteral("您已被移出直播教室"));
        } else if (body->type == TLLiveMssageBody::kLiveStatusType) {
            handleLiveStatus(data.value(QStringLiteral("status")).toString());
        }
        return;
    }
    if (object.metaType() == QMetaType::fromType<QJsonObject>() &&
        object.value<QJsonObject>().value(QStringLiteral("cmd")).toString() == QLatin1String("replace"))
        leaveRoomWithMessage(QStringLiteral("当前账号已在其他设备上登录，直播课程不能多端同时学习"));
}

// The video stops at once, but the page stays until the user presses the alert's only button. The
// QPointer covers a page that is destroyed while the alert is still up.
void TLLiveViewController::leaveRoomWithMessage(const QString& message) {
    stopPlaying();
    auto* alert = os::AlertController::alertControllerWithTitle(QString(), message, os::AlertController::Style::Alert);
    QPointer<TLLiveViewController> self(this);
    alert->addAction({QStringLiteral("退出教室"), os::AlertAction::Style::Cancel, [self](const os::AlertAction&) {
                          if (self && self->navigationController())
                              self->navigationController()->popViewControllerAnimated(true);
                      }});
    presentViewController(alert, true);
}

// Lays the page out for the given mode without writing m_fullscreen, which onClickFullScreen() and
// viewWillTransitionToSize() set beforehand. tapped is true for calls from the buttons and from
// createPlayer(), and false for a rotation.
void TLLiveViewController::enterExitFullscreen(bool fullscreen, bool tapped) {
    if (m_chat->isViewLoaded() && m_chat->messageInputView())
        m_chat->messageInputView()->inputTextView()->resignFirstResponder();
    m_chat->view()->setHidden(fullscreen);
    // The control must take its new size first, because the next two steps read it. The
    // placeholder is its subview and is centered by bounds; the player view is its sibling and
    // takes its frame.
    m_mediaControl->fullscreen(fullscreen, tapped);
    m_placeholder->setCenter(os::Point{m_mediaControl->bounds().width() / 2, m_mediaControl->bounds().height() / 2});
    if (m_player && m_player->view())
        m_player->view()->setFrame(m_mediaControl->frame());
}

void TLLiveViewController::onClickMediaControl() { m_mediaControl->showAndFade(); }

void TLLiveViewController::onClickOverlay() { m_mediaControl->hide(); }

void TLLiveViewController::onClickBack() {
    // In full screen, back only returns to the small layout; it leaves the room when pressed
    // outside full screen.
    if (m_fullscreen) {
        enterExitFullscreen(false, true);
        return;
    }
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
    m_mediaControl->showNoFade();
}

void TLLiveViewController::onClickFullScreen() {
    os::UsageStatistics::current().event(QStringLiteral("liveRoom_fullScreenButton"));
    m_fullscreen = !m_fullscreen;
    enterExitFullscreen(m_fullscreen, true);
}

void TLLiveViewController::onClickNotice() {
    os::UsageStatistics::current().event(QStringLiteral("liverRoom_announcementButton"));
    if (navigationController())
        navigationController()->pushViewController(new TLLiveNoticeTableViewController(m_liveData), true);
}

void TLLiveViewController::viewWillTransitionToSize(os::Size size) {
    m_fullscreen = size.width > size.height;
    enterExitFullscreen(m_fullscreen, false);
}

void TLLiveViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    if (navigationController())
        navigationController()->setNavigationBarHidden(true, animated);
    m_mediaControl->showAndFade();
}

void TLLiveViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    // The bar was hidden for this page only, so a page pushed over it, such as the notice list,
    // gets it back.
    if (navigationController())
        navigationController()->setNavigationBarHidden(false, animated);
    m_mediaControl->showNoFade();
}

void TLLiveViewController::resignActive() {
    stopPlaying();
    m_chat->disconnectLiveChatRoom();
    if (m_liveMessageToken) {
        os::NotificationCenter::defaultCenter().removeObserver(m_liveMessageToken);
        // Set to 0 so that observeLiveMessages() registers again on return; with the old token
        // kept, its guard would return early and the room would miss every later message.
        m_liveMessageToken = 0;
    }
}

void TLLiveViewController::becomeActive() {
    // Status messages pushed while the app was inactive were not observed, so the state is asked
    // anew, and a "start" in the reply builds the player that resignActive() dropped.
    requestLiveRoomStatus();
    m_chat->connectChatRoom();
    observeLiveMessages();
}
