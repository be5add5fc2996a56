/*
 * Plays a recorded class. Loading the view builds the video with its toolbar, then logs in by
 * adding the class to a downloader; the result leads to a stored item, which a new player plays
 * with a document view below the video. The player's reports drive the slider, time label, title
 * and toolbar, while the button and slider send pause, resume and seek to the player. One flag
 * holds position reports off the slider during a drag, and another makes play start over once the
 * lecture has ended.
 */
#include "Controllers/Live/TLHVPVodController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLTools.h"
#include "halvic/sdk/vod/VodDownLoader.h"
#include "halvic/sdk/vod/VodManage.h"
#include "halvic/sdk/vod/VodPlayer.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"
#include "os/foundation/Locale.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/Slider.h"
#include "os/ui/TapGestureRecognizer.h"

#include <cmath>
#include <numbers>

namespace {

constexpr qint64 kVodDocFitMode = 2;
constexpr double kVodToolbarHeight = 40;
constexpr double kVodButtonSize = 40;
constexpr double kVodTimeWidth = 110;
constexpr double kVodRotationSeconds = 0.2;

QString vodParam(const QVariantMap& params, const char* key) { return params.value(QString::fromLatin1(key)).toString(); }

// Integer division drops the part of a second: 61999 ms is passed on as 61.
QString vodDuration(int64_t ms) { return TLTools::durationStringWithSeconds(long(ms / 1000)); }

}  // namespace

// The download manager's delegate: the login's result goes to the screen.
class TLHVPVodController::DownloadEvents : public VodDownLoadDelegate {
public:
    explicit DownloadEvents(TLHVPVodController& screen) : screen_(screen) {}
    // Every other download event is declined, so the login's result is the only one the screen
    // handles.
    bool respondsTo(Method method) const override { return method == Method::onAddItemResult; }
    void onAddItemResult(int code, const std::optional<downItem>& voditem) override
    {
        screen_.onAddItemResult(code, voditem);
    }

private:
    TLHVPVodController& screen_;
};

TLHVPVodController::TLHVPVodController(const QVariantMap& vodParams)
    : m_vodParams(vodParams), m_downloadEvents(std::make_unique<DownloadEvents>(*this))
{
}

TLHVPVodController::~TLHVPVodController()
{
    // Cuts the link before the members are destroyed, so a late login result cannot reach a screen
    // that is half gone.
    if (m_vodDownloader)
        m_vodDownloader->setDelegate(nullptr);
    if (m_vodPlayer)
        m_vodPlayer->stop();
}

void TLHVPVodController::setLocalizedTitle(const char* title)
{
    setTitle(os::locale::localizedString(QString::fromUtf8(title)));
}

void TLHVPVodController::viewDidLoad()
{
    os::ViewController::viewDidLoad();
    // The interface comes before the login, because the result handler uses the video view and the
    // player's reports use the toolbar's controls.
    buildInterface();
    joinVod();
}

void TLHVPVodController::buildInterface()
{
    os::View* root = view();
    root->setBackgroundColor(Qt::white);
    const double width = root->bounds().width();
    m_videoView = new VodGLView(os::Rect(0, 0, width, width * 3 / 4));
    m_videoView->setBackgroundColor(Qt::black);
    root->addSubview(m_videoView);

    const double videoHeight = m_videoView->frame().height();
    // The toolbar is a subview of the video and lies along its bottom edge: for a width of 400 the
    // video is 300 high and the bar starts at 260.
    m_toolbar = new os::View(os::Rect(0, videoHeight - kVodToolbarHeight, width, kVodToolbarHeight));
    m_toolbar->setBackgroundColor(QColor(0, 0, 0, 128));
    m_videoView->addSubview(m_toolbar);

    m_pauseButton = new os::Button(os::Rect(0, 0, kVodButtonSize, kVodButtonSize));
    m_pauseButton->setImage(os::Image::named(QStringLiteral("HVPVodPause")));
    // Selected means paused, and the image then offers to play. The click handler and onStop both
    // rely on this meaning.
    m_pauseButton->setImage(os::Image::named(QStringLiteral("HVPVodPlay")), os::ControlStateSelected);
    m_pauseButton->addTarget([this](os::Control& sender) { pauseButtonClick(static_cast<os::Button&>(sender)); },
                             os::ControlEventTouchUpInside);
    m_toolbar->addSubview(m_pauseButton);

    m_progressTimeLabel = new os::Label(os::Rect(width - kVodTimeWidth, 0, kVodTimeWidth, kVodToolbarHeight));
    m_progressTimeLabel->setFont(os::systemFont(12));
    m_progressTimeLabel->setTextColor(Qt::white);
    m_progressTimeLabel->setText(QStringLiteral("00:00/00:00"));
    m_toolbar->addSubview(m_progressTimeLabel);

    // The slider takes what the button and the label leave, less a gap of 8: for a width of 400
    // that is 400 - 40 - 110 - 8 = 242.
    m_playerProgress = new os::Slider(os::Rect(kVodButtonSize, 0, width - kVodButtonSize - kVodTimeWidth - 8, kVodToolbarHeight));
    m_playerProgress->setMinimumValue(0);
    // The range stays empty until onInit reports the length of the lecture.
    m_playerProgress->setMaximumValue(0);
    // The drag begins at the touch; the chosen position is where it ends.
    m_playerProgress->addTarget([this](os::Control& sender) { doHold(static_cast<os::Slider&>(sender)); },
                                os::ControlEventTouchDown);
    // Releases outside the slider count as well; otherwise a drag that ends beside it would send
    // no seek and m_isDragging would stay set.
    m_playerProgress->addTarget([this](os::Control& sender) { doSeek(static_cast<os::Slider&>(sender)); },
                                os::ControlEventTouchUpInside | os::ControlEventTouchUpOutside);
    m_toolbar->addSubview(m_playerProgress);
}

void TLHVPVodController::joinVod()
{
    TLHUDView::showLoading();
    m_vodDownloader = std::make_unique<VodDownLoader>(m_downloadEvents.get());
    const QString serviceType = vodParam(m_vodParams, "serviceType");
    const QString roomNumber = vodParam(m_vodParams, "roomNumber");
    // The room number is passed a second time only for the "webcast" service; other services get
    // an empty string there. The outcome arrives in onAddItemResult.
    m_vodDownloader->addItem(vodParam(m_vodParams, "domain"), roomNumber, vodParam(m_vodParams, "loginAccount"),
                             vodParam(m_vodParams, "vodPwd"), vodParam(m_vodParams, "loginPwd"),
                             serviceType == QLatin1String("webcast") ? roomNumber : QString(), 0, serviceType, true,
                             vodParam(m_vodParams, "k"), 0);
}

void TLHVPVodController::onAddItemResult(int code, const std::optional<downItem>& voditem)
{
    // Only 1 is success. Any other code shows the failure and then pops the screen, through a
    // QPointer because the message may outlast it.
    if (code != 1) {
        QPointer<TLHVPVodController> self(this);
        TLHUDView::sharedInstance()->showErrorMessage(os::locale::localizedString(QStringLiteral("点播失败")), [self] {
            if (self && self->navigationController())
                self->navigationController()->popViewControllerAnimated(true);
        });
        return;
    }
    setLocalizedTitle("播放中");
    TLHUDView::dismiss();
    // The result serves only for its download id; the item that gets played is the one the shared
    // manager finds under that id.
    const auto item =
        VodManage::shareManage().findDownItem(voditem ? std::optional<QString>(voditem->strDownloadID) : std::nullopt);
    if (!item)
        return;
    // Kept as a member so that a replay after the end can start without another login.
    m_playItem = *item;
    startPlaying();

    // The recognizers are added once; a second pair would make each tap act twice, and the toolbar
    // would hide and show again at once.
    if (!m_singleTap) {
        auto* single = new os::TapGestureRecognizer([this](os::GestureRecognizer&) { showVideoToolbar(); });
        auto* twice = new os::TapGestureRecognizer([this](os::GestureRecognizer&) { totationVideoView(); });
        twice->setNumberOfTapsRequired(2);
        // The single tap does not wait for the double one: both see the taps.
        const auto together = [](os::GestureRecognizer&, os::GestureRecognizer&) { return true; };
        single->setShouldRecognizeSimultaneously(together);
        twice->setShouldRecognizeSimultaneously(together);
        m_videoView->addGestureRecognizer(single);
        m_videoView->addGestureRecognizer(twice);
        m_singleTap = single;
        m_doubleTap = twice;
    }
}

void TLHVPVodController::startPlaying()
{
    if (!m_playItem)
        return;
    // Also runs for a replay, so a player left from the last run is stopped before a new one takes
    // its place.
    if (m_vodPlayer) {
        m_vodPlayer->stop();
        m_vodPlayer.reset();
    }
    // Read before it is cleared below: only a replay has to bring the slider and the label back to
    // zero.
    if (m_ended)
        showTime(0);
    m_ended = false;
    m_vodPlayer = std::make_unique<VodPlayer>();
    m_vodPlayer->setDelegate(this);
    m_vodPlayer->setPlayItem(*m_playItem);
    m_vodPlayer->setHVDocModeType(kVodDocFitMode);
    m_vodPlayer->setMVideoView(m_videoView);

    os::View* root = view();
    const double videoHeight = m_videoView->frame().height();
    // Each start gets a new document view. On the first one the pointer is null, and deleting null
    // does nothing.
    delete m_docView.data();
    m_docView = new HVVodDocView(
        os::Rect(0, videoHeight, root->bounds().width(), root->bounds().height() - videoHeight));
    m_vodPlayer->setDocSwfView(m_docView);
    m_docView->setHVDocModeType(kVodDocFitMode);
    root->addSubview(m_docView);

    // Comes last, so the delegate, the item and both views are in place before the first report or
    // frame.
    m_vodPlayer->OnlinePlay(false, false);
}

void TLHVPVodController::pauseButtonClick(os::Button& button)
{
    // The state before the tap decides: selected meant paused, so the tap plays; otherwise it
    // pauses.
    const bool wasSelected = button.selected();
    button.setSelected(!wasSelected);
    if (wasSelected)
        doPlay();
    else
        doPause();
}

void TLHVPVodController::doPlay()
{
    setLocalizedTitle("播放中");
    // The core's player ends with its lecture: play at the end starts the
    // lecture again from its beginning.
    if (m_ended) {
        startPlaying();
        return;
    }
    if (m_vodPlayer)
        m_vodPlayer->resume();
}

void TLHVPVodController::doPause()
{
    // The player may not exist yet, since the button is on screen before the login has answered.
    if (m_vodPlayer)
        m_vodPlayer->pause();
    setLocalizedTitle("暂停");
}

// From here until onSeek, position reports leave the slider alone, so it does not jump away from
// the finger.
void TLHVPVodController::doHold(os::Slider&) { m_isDragging = true; }

// The flag is not cleared here but in onSeek, so an old position reported before the seek is done
// cannot pull the slider back.
void TLHVPVodController::doSeek(os::Slider& slider)
{
    // A seek moves the lecture, not its state: paused, it stays paused and
    // the button keeps saying so.
    if (m_vodPlayer)
        m_vodPlayer->seekTo(int32_t(slider.value()));
}

void TLHVPVodController::showVideoToolbar()
{
    m_videoView->bringSubviewToFront(m_toolbar);
    m_toolbar->setHidden(!m_toolbar->hidden());
}

void TLHVPVodController::totationVideoView()
{
    // Sizes come from the screen and not from the view, whose own frame is changed by each turn.
    const os::Rect screen = os::Screen::main().bounds();
    const double width = screen.width(), height = screen.height();
    // m_hasOrientation is true while the screen is in landscape, so each call switches to the
    // other layout.
    const bool toLandscape = !m_hasOrientation;
    m_hasOrientation = toLandscape;
    // The bars first: the navigation controller lays its screen out again
    // when its bar shows or hides, and the frames below must stand after.
    m_toolbar->setHidden(toLandscape);
    if (auto* app = os::Application::shared())
        app->setStatusBarHidden(toLandscape);
    if (navigationController())
        navigationController()->setNavigationBarHidden(toLandscape);
    QPointer<TLHVPVodController> self(this);
    os::animate(kVodRotationSeconds, [self, width, height, toLandscape] {
        if (!self)
            return;
        os::View* v = self->view();
        if (toLandscape) {
            v->setTransform(os::View::rotation(std::numbers::pi / 2));
            // Landscape swaps the sides: a screen 400 by 800 gives a frame 800 wide and 400 high,
            // and the video fills it.
            const os::Rect landscape(0, 0, std::floor(height), std::floor(width));
            v->setFrame(landscape);
            self->m_videoView->setFrame(landscape);
        } else {
            // The rotation is removed before the portrait frame is set; the video then returns to
            // 4:3 of the view's width, 400 by 300 for a width of 400.
            v->setTransform(QTransform());
            v->setFrame(os::Rect(0, 0, width, height));
            const double w = v->bounds().width();
            self->m_videoView->setFrame(os::Rect(0, 0, w, w * 3 / 4));
        }
        // The video takes the whole frame in landscape, so the document is hidden and comes back
        // with portrait. It does not exist before the first start.
        if (self->m_docView)
            self->m_docView->setHidden(toLandscape);
    });
}

// -- Player reports ------------------------------------------------------------

bool TLHVPVodController::respondsTo(Method method) const
{
    // Keep this list in step with the handlers below: a report without a case is declined even if
    // its handler exists.
    switch (method) {
    case Method::onInit:
    case Method::onVideoStart:
    case Method::onPosition:
    case Method::onSeek:
    case Method::onStop:
        return true;
    default:
        return false;
    }
}

void TLHVPVodController::onInit(int32_t result, bool, int32_t durationMs, const QVariantList&)
{
    // The slider counts in milliseconds, so its value goes to seekTo, and reported positions come
    // back to it, without scaling.
    m_playerProgress->setMaximumValue(durationMs);
    m_playerProgress->setMinimumValue(0);
    m_progressTimeLabel->setText(QStringLiteral("00:00/%1").arg(vodDuration(durationMs)));
    m_progressTimeLabel->sizeToFit();
    // Any result but 0 is a failure. Unlike a failed login, it leaves the screen open.
    if (result != 0) {
        // The lecture will not play: say so instead of "playing".
        setLocalizedTitle("点播失败");
        TLHUDView::sharedInstance()->showErrorMessage(os::locale::localizedString(QStringLiteral("点播失败")));
    }
}

void TLHVPVodController::onVideoStart()
{
    // The core draws a frame after its stop too: the ended lecture keeps its
    // bar, whose button plays it again.
    if (!m_ended)
        m_toolbar->setHidden(true);
}

void TLHVPVodController::showTime(int32_t positionMs)
{
    // The total is read back from the slider's maximum, which onInit set. At 65000 of 600000 ms
    // the label is made from 65 and 600 seconds.
    m_playerProgress->setValue(positionMs, true);
    m_progressTimeLabel->setText(QStringLiteral("%1/%2").arg(vodDuration(positionMs),
                                                             vodDuration(int64_t(m_playerProgress->maximumValue()))));
    m_progressTimeLabel->sizeToFit();
}

void TLHVPVodController::onPosition(int32_t ms)
{
    // During a drag the slider shows the finger's position, so the player's own is skipped.
    if (!m_isDragging)
        showTime(ms);
}

void TLHVPVodController::onSeek(int32_t ms)
{
    // The player has taken the new position, so its regular reports may move the slider again.
    m_isDragging = false;
    showTime(ms);
}

void TLHVPVodController::onStop()
{
    // onVideoStart reads this to keep the toolbar visible, and doPlay to start a new player
    // instead of resuming the finished one.
    m_ended = true;
    setLocalizedTitle("播放结束");
    // Nothing plays any more: the button offers to play again.
    m_pauseButton->setSelected(true);
    m_toolbar->setHidden(false);
}

void TLHVPVodController::viewDidDisappear(bool animated)
{
    os::ViewController::viewDidDisappear(animated);
    // Drops a login that is still running, so its result cannot start playback on a screen no
    // longer shown.
    if (m_vodDownloader) {
        m_vodDownloader->setDelegate(nullptr);
        m_vodDownloader.reset();
    }
    if (m_vodPlayer) {
        m_vodPlayer->stop();
        // With the pointer null, doPause and doSeek send nothing more, and the destructor has no
        // player left to stop.
        m_vodPlayer.reset();
    }
}

bool TLHVPVodController::pictureShown() const {
    // The view alone is not enough: it exists from the start, but its image stays null until a
    // picture is there.
    return m_videoView && !m_videoView->movieASImageView()->image().isNull();
}

bool TLHVPVodController::pageShown() const {
    // Type 0 counts as no page and type 2 as shown without a further check; any other type needs
    // an image in the document view.
    if (!m_vodPlayer || m_vodPlayer->docType() == 0)
        return false;
    if (m_vodPlayer->docType() == 2)
        return true;
    return m_vodPlayer->msDocView() && !m_vodPlayer->msDocView()->image().isNull();
}
