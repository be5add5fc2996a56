// The recorded-class screen's life cycle, its session and the session's
// events.
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"

#include "LumbrixClassroom/LumbrixUtils.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixSDK.h"
#include "Lumbrix/LumbrixTools.h"
#include "LumbrixClassroom/BaseTableViewController.h"
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "LumbrixClassroom/NetworkDetector.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/foundation/Timer.h"
#include "os/ui/Application.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/Slider.h"
#include "os/ui/StatusBar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// Runs the recorded-class screen from load to disappearance: picks the token, starts the session,
// hands it its container views and turns its named events into view updates and notifications.
// viewDidLoad sets the order, since onSomething can subscribe only to a session that
// getAccessToken has already started. Position reports go from liveDuration to the tab pages and
// the play bar, while message, question, chapter and album data are posted under the names below,
// with the payload under kMess. With an empty token there is no session, and the screen leaves
// itself after a short toast.
const QString kPlaybackAsk = QStringLiteral("playbackAsk");
const QString kPlaybackChat = QStringLiteral("playbackChat");
const QString kChapterList = QStringLiteral("chapterList");
const QString kGetPlayAlbum = QStringLiteral("GetPlayAlbum");
const QString kVodStop = QStringLiteral("VodStop");
const QString kDeleteData = QStringLiteral("deleteData");
const QString kMess = QStringLiteral("mess");
// Serves both as the tab's title and as the key by which liveInfo finds, adds and removes the
// album in btnNames(), so the text must be the same in all three.
const QString kAlbumTitle = QStringLiteral("专辑");

// A room packet as a map, whether it came as a map or as a JSON object.
QVariantMap asMap(const QVariant& value) {
    // The exact type is tested, so a variant that could merely be converted to a JSON object takes
    // the plain path. There a value that is no map gives an empty one, and callers then read
    // missing keys as 0 or empty text.
    if (value.canConvert<QJsonObject>() && value.metaType() == QMetaType::fromType<QJsonObject>())
        return value.toJsonObject().toVariantMap();
    return value.toMap();
}

QVariantList asList(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJsonArray>())
        return value.toJsonArray().toVariantList();
    return value.toList();
}

// The lists of the room's page come as its messages, which are objects:
// {"list": rows}. The tab pages take the rows; any other payload goes on as
// it came.
QVariant roomList(const QVariant& value) {
    const QVariantMap packet = asMap(value);
    // The size test keeps richer packets whole: {"list": [a, b]} becomes [a, b], but {"list": [a,
    // b], "total": 2} is passed on unchanged.
    if (packet.size() == 1 && packet.contains(QStringLiteral("list")))
        return packet.value(QStringLiteral("list"));
    return value;
}

void post(const QString& name, const QVariantMap& info = {}) {
    os::NotificationCenter::defaultCenter().post(name, {}, info);
}

}  // namespace

LumbrixPlaybackViewController::LumbrixPlaybackViewController() { setTitle(QStringLiteral("回放")); }

// The observers added in onSomething capture a bare this, so they have to be gone before the
// object is. Passing this as their owner there is what lets one call remove them all here.
LumbrixPlaybackViewController::~LumbrixPlaybackViewController() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

void LumbrixPlaybackViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    view()->setBackgroundColor(os::white());
    os::StatusBar::shared().setHidden(true);
    // Goes before onSomething, which subscribes to the session made here. The playback id or class
    // description must be set by now, because the token is read at this point.
    getAccessToken();
    createUI();
    onSomething();
    addGesture();
    networkDetector()->networkcheck();
}

void LumbrixPlaybackViewController::viewDidAppear(bool animated) {
    os::ViewController::viewDidAppear(animated);
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

// Ends the session as well as restoring the bars, so playback does not outlive the visible screen.
// The navigation bar belongs to the navigation controller and is shared with its other screens,
// hence the restore. The session pointer is null when no token was found.
void LumbrixPlaybackViewController::viewDidDisappear(bool animated) {
    os::ViewController::viewDidDisappear(animated);
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
    os::StatusBar::shared().setHidden(false);
    if (m_lumbrixSDK)
        m_lumbrixSDK->destroy();
}

// A class description, once set, decides alone: if it lacks data/access_token the result is empty,
// and the playback id is not tried. Without a description the playback id itself is the token.
QString LumbrixPlaybackViewController::accessToken() const {
    if (!m_res)
        return m_playbackID;
    return m_res->value(QStringLiteral("data")).toMap().value(QStringLiteral("access_token")).toString();
}

void LumbrixPlaybackViewController::getAccessToken() {
    const QString token = accessToken();
    if (!token.isEmpty()) {
        configViewWithAccessToken(token);
        return;
    }
    showToast(QStringLiteral("token不能为空"));
    // The screen may be closed by hand during the three seconds. The guarded pointer turns null
    // then, and the delayed call does nothing.
    QPointer<LumbrixPlaybackViewController> self(this);
    os::dispatchAfter(os::seconds(3), [self] {
        if (self)
            self->leave();
    });
}

// A screen inside a navigation controller is popped even if that controller was itself presented.
// With neither a presenter nor a navigation controller, nothing happens.
void LumbrixPlaybackViewController::leave() {
    if (presentingViewController() && !navigationController())
        dismissViewControllerAnimated(true);
    else if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Starts the session in playback mode, then gives it the slide, camera and desktop containers. The
// offline entry is passed on only if the class description has one, so an online class sends no
// such key. Expects a non-empty token, which getAccessToken has checked.
void LumbrixPlaybackViewController::configViewWithAccessToken(const QString& token) {
    QVariantMap parameters{{LumbrixIsPlayback, true}};
    if (m_res && m_res->contains(LumbrixOfflineKey))
        parameters.insert(LumbrixOfflineKey, m_res->value(LumbrixOfflineKey));
    m_lumbrixSDK = LumbrixSDK::initWithAccessToken(token, parameters);
    m_lumbrixSDK->setPauseInBackground(false);
    m_lumbrixSDK->setDomainWhitelist(LumbrixUtils::roomDomainWhitelist());
    view()->addSubview(pptView());
    m_lumbrixSDK->configurePPTContainerView(pptView());
    m_lumbrixSDK->configureCameraContainerView(cameraView());
    // The desktop picture shows where the slides are: over the room page,
    // under the bars, following the slide area's size. Empty between
    // desktop sections, it lets the page show and takes no touches.
    m_desktopShareView = new os::View(pptView()->bounds());
    m_desktopShareView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_desktopShareView->setUserInteractionEnabled(false);
    pptView()->addSubview(m_desktopShareView);
    m_lumbrixSDK->configureDesktopContainerView(m_desktopShareView);
}

// Binds a member function to a session event. The session may still hold the callback when the
// screen is gone, so the callback keeps a guarded pointer and drops late events. Needs
// m_lumbrixSDK to be set, which onSomething checks first.
void LumbrixPlaybackViewController::subscribe(const QString& event,
                                              void (LumbrixPlaybackViewController::*handler)(const QVariant&)) {
    QPointer<LumbrixPlaybackViewController> self(this);
    m_lumbrixSDK->on(event, [self, handler](const QVariant& value) {
        if (self)
            ((*self).*handler)(value);
    });
}

void LumbrixPlaybackViewController::onSomething() {
    if (m_lumbrixSDK) {
        // After the containers: the session attaches these to the room page
        // it builds once it has both.
        subscribe(QStringLiteral("camera:show"), &LumbrixPlaybackViewController::cameraShow);
        subscribe(QStringLiteral("camera:hide"), &LumbrixPlaybackViewController::cameraHide);
        subscribe(QStringLiteral("live:mode:change"), &LumbrixPlaybackViewController::liveModeChange);
        subscribe(QStringLiteral("play"), &LumbrixPlaybackViewController::playEvent);
        subscribe(QStringLiteral("vod:start"), &LumbrixPlaybackViewController::vodStart);
        subscribe(QStringLiteral("vod:stop"), &LumbrixPlaybackViewController::vodStop);
        subscribe(QStringLiteral("live:duration"), &LumbrixPlaybackViewController::liveDuration);
        subscribe(QStringLiteral("live:info"), &LumbrixPlaybackViewController::liveInfo);
        subscribe(QStringLiteral("live:questions:append"), &LumbrixPlaybackViewController::questionsAppend);
        subscribe(QStringLiteral("live:message:append"), &LumbrixPlaybackViewController::messageAppend);
        subscribe(QStringLiteral("live:chapter:list"), &LumbrixPlaybackViewController::chapterList);
    }
    // Registered with or without a session, so keyboard, background and error notifications reach
    // the screen even when there was no token.
    auto& center = os::NotificationCenter::defaultCenter();
    center.addObserver(os::Keyboard::willShowNotification,
                       [this](const os::Notification& n) { keyBoardDidShow(n); }, this);
    center.addObserver(os::Keyboard::willHideNotification,
                       [this](const os::Notification& n) { keyBoardDidHide(n); }, this);
    center.addObserver(os::Application::didEnterBackgroundNotification,
                       [this](const os::Notification& n) { onUIApplicationDidEnterBackgroundNotification(n); }, this);
    center.addObserver(LumbrixErrorNotification, [this](const os::Notification& n) { SDKError(n); }, this);
}

void LumbrixPlaybackViewController::cameraShow(const QVariant&) { cameraView()->setHidden(false); }

// In live mode 2 the camera window stays visible, and only a swap of slides and camera is undone.
// The flag is cleared along with the exchange call because that call swaps the two: calling it
// when they are not exchanged would swap them instead of restoring them.
void LumbrixPlaybackViewController::cameraHide(const QVariant&) {
    if (m_lumbrixSDK && m_lumbrixSDK->liveMode() == 2) {
        // Desktop share keeps the camera: the slides go back to their place.
        if (m_isExchanged) {
            m_lumbrixSDK->exchangePPTAndCameraContainer();
            m_isExchanged = false;
        }
        return;
    }
    cameraView()->setHidden(true);
}

void LumbrixPlaybackViewController::liveModeChange(const QVariant& value) {
    const QVariantMap packet = asMap(value);
    // Only a real change shows the label. A packet without either key reads as 0 and 0, counts as
    // no change and is ignored.
    if (packet.value(QStringLiteral("currentMode")).toInt() == packet.value(QStringLiteral("beforeMode")).toInt())
        return;
    auto* label = new os::Label(os::Rect(0, messageView()->frame().maxY(), 100, 30));
    label->setText(QStringLiteral("切换中..."));
    label->setTextColor(os::white());
    label->setBackgroundColor(os::rgbF(1, 0, 0));
    label->setTextAlignment(os::TextAlignment::Center);
    label->setFont(os::systemFont(14));
    // The tag is the only link to this label: no member keeps it, and playEvent looks it up by tag
    // to remove it once playback runs again.
    label->setTag(kModeChangeLabelTag);
    pptView()->addSubview(label);
}

void LumbrixPlaybackViewController::playEvent(const QVariant&) {
    setPlayButtonPlaying(true);
    videoControlView()->slider()->setUserInteractionEnabled(true);
    if (os::View* label = pptView()->viewWithTag(kModeChangeLabelTag))
        label->removeFromSuperview();
}

void LumbrixPlaybackViewController::vodStart(const QVariant&) { setPlayButtonPlaying(true); }

void LumbrixPlaybackViewController::vodStop(const QVariant&) {
    setPlayButtonPlaying(false);
    post(kVodStop);
}

// Passes the playback position to the chat, question and chapter pages, tags 300 to 302; the album
// page, 303, is left out by the loop's bound. Reads m_scrollView directly instead of through
// scrollView(), so a report that comes early does not create the view. A page not found is
// skipped.
void LumbrixPlaybackViewController::liveDuration(const QVariant& value) {
    // The room reports single precision.
    const double position = double(value.toFloat());
    for (int tag = kTabPageTag; tag < kTabPageTag + AlbumTab; ++tag) {
        os::View* pageView = m_scrollView ? m_scrollView->viewWithTag(tag) : nullptr;
        auto* page = qobject_cast<BaseTableViewController*>(os::ViewController::controllerOfView(pageView));
        if (!page)
            continue;
        // Ties the play bar to one of the pages, so that it is updated once per report and not
        // three times.
        if (tag == kTabPageTag + ChapterTab)
            updateControlBar(position);
        page->refreshUIWithDuration(position);
    }
}

void LumbrixPlaybackViewController::updateControlBar(double position) {
    LumbrixVideoControlView* bar = videoControlView();
    // The slider is left alone while touch() is set, so reports do not pull it from under the
    // finger, and also when it is within 1 of the position, which avoids a stream of tiny
    // animations. The time label is refreshed either way.
    if (!bar->touch() && std::fabs(bar->slider()->value() - position) > 1)
        bar->slider()->setValue(position, true);
    // Each unit is cut down, not rounded. For 3725.6, h is 1, the remaining 125.6 gives m = 2, and
    // 5.6 gives s = 5, so the label shows 01:02:05.
    const long h = long(position / 3600);
    const long m = long((position - double(h) * 3600) / 60);
    const long s = long(position - double(m) * 60 - double(h) * 3600);
    bar->timeLabel()->setText(QString::asprintf("  %02ld:%02ld:%02ld", h, m, s));
}

// Takes the class description from the session: announces kDeleteData ahead of the new album data,
// sets the slider's range from the duration, and shows or hides the album tab. A missing or empty
// album list counts as no album.
void LumbrixPlaybackViewController::liveInfo(const QVariant& value) {
    const QVariantMap info = asMap(value);
    post(kDeleteData);
    messageView()->liveInfo(info);
    videoControlView()->slider()->setMaximumValue(info.value(QStringLiteral("duration")).toDouble());
    os::View* albumButton = btnView()->viewWithTag(kTabButtonTag + AlbumTab);
    if (!asList(info.value(QStringLiteral("album"))).isEmpty()) {
        if (albumButton)
            albumButton->setHidden(false);
        post(kGetPlayAlbum, {{kMess, info}});
        // The event may come more than once, and this test keeps the title from being listed
        // twice. The count also sets the paging width: four titles on a 375-point frame make 1500
        // points.
        if (!btnNames().contains(kAlbumTitle))
            btnNames().append(kAlbumTitle);
        scrollView()->setContentSize(
            os::Size(scrollView()->frame().width() * double(btnNames().size()), scrollView()->contentSize().height));
    } else {
        if (albumButton)
            albumButton->setHidden(true);
        btnNames().removeAll(kAlbumTitle);
    }
}

void LumbrixPlaybackViewController::questionsAppend(const QVariant& value) {
    post(kPlaybackAsk, {{kMess, roomList(value)}});
}

void LumbrixPlaybackViewController::messageAppend(const QVariant& value) {
    post(kPlaybackChat, {{kMess, roomList(value)}});
}

void LumbrixPlaybackViewController::chapterList(const QVariant& value) { post(kChapterList, {{kMess, roomList(value)}}); }

void LumbrixPlaybackViewController::onUIApplicationDidEnterBackgroundNotification(const os::Notification&) {
    setPlayButtonPlaying(true);
}

void LumbrixPlaybackViewController::SDKError(const os::Notification& notification) {
    const int code = notification.userInfo.value(QStringLiteral("code")).toInt();
    const QString message = notification.userInfo.value(QStringLiteral("message")).toString();
    const QString url = notification.userInfo.value(QStringLiteral("url")).toString();
    // Room, access and video errors are shown whatever their url. An offline-data error is shown
    // only for a .php address other than chat.php, so a failed chat.php request stays silent while
    // one for another .php page brings a toast.
    const bool shown = code == LumbrixErrorRoomOrAccess || code == LumbrixErrorVideo ||
                       (code == LumbrixErrorOfflineData && url.contains(QStringLiteral(".php")) &&
                        !url.contains(QStringLiteral("chat.php")));
    if (shown)
        showToast(message);
}

// A class in the download list raises no alert when the status is 0. The lookup goes by the
// playback id, even when the token came from the class description.
void LumbrixPlaybackViewController::networkChanged(qint64 status) {
    if (status == 0 && !downloadManager().containsPlaybackID(m_playbackID))
        UIViewLumbrixActivityIndicator::alert(view(), QStringLiteral("提示"), QStringLiteral("没有网络信号"));
}

void LumbrixPlaybackViewController::showToast(const QString& text) {
    // Centred across the screen, two fifths of the way down: on a 400 by 800 screen the point is
    // (200, 320).
    const os::Rect screen = os::Screen::main().bounds();
    UIViewLumbrixActivityIndicator::toast(view(), text, os::Point(screen.width() / 2, screen.height() * 0.4));
}

LumbrixDownloadManager& LumbrixPlaybackViewController::downloadManager() {
    return LumbrixDownloadManager::shareManager();
}

// Made on first use with its callback already set, so the networkcheck() call in viewDidLoad finds
// the handler in place. The screen owns the detector, and the callback holds only a guarded
// pointer back.
NetworkDetector* LumbrixPlaybackViewController::networkDetector() {
    if (!m_networkDetector) {
        m_networkDetector = std::make_unique<NetworkDetector>();
        QPointer<LumbrixPlaybackViewController> self(this);
        m_networkDetector->setNetworkChangeBlock([self](qint64 status) {
            if (self)
                self->networkChanged(status);
        });
    }
    return m_networkDetector.get();
}
