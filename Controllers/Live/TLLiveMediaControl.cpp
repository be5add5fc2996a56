/*
 * Builds and lays out the controls shown over the class video and turns taps on them into the
 * blocks supplied by the classroom. The title, the buttons and their shades sit on one overlay
 * panel, so showing or hiding that panel handles them together, along with the status bar. A
 * single timer handle drives the delayed hide: showing cancels the pending one, and showAndFade
 * then starts a new one. Switching full screen recomputes the control's own frame and lays the
 * bars out again.
 */
#include "Controllers/Live/TLLiveMediaControl.h"

#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/GradientLayer.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTopBarHeight = 44;
constexpr double kBottomBarHeight = 40;

// The two points differ only in y, so the colours run vertically, from `from` at the start to `to`
// at the end.
os::GradientLayer* shade(const QColor& from, const QColor& to) {
    auto* layer = new os::GradientLayer();
    layer->setColors({from, to});
    layer->setStartPoint({0, 0});
    layer->setEndPoint({0, 1});
    return layer;
}

os::Button* barButton(const QString& image) {
    auto* button = new os::Button();
    button->setImage(os::Image::named(image));
    return button;
}

}  // namespace

TLLiveMediaControl::TLLiveMediaControl(const os::Rect& frame) : os::View(frame) {
    addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) {
        if (m_actions.mediaControl)
            m_actions.mediaControl();
    }));

    m_overlayPanel = new os::View();
    // The panel spans the whole control but has its own tap action, so the classroom can tell a
    // tap on the shown controls from one on the bare video.
    m_overlayPanel->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) {
        if (m_actions.overlay)
            m_actions.overlay();
    }));
    addSubview(m_overlayPanel);

    m_topPanel = new os::View();
    m_topLayer = shade(os::black(0.5), os::black(0));
    m_topPanel->addSubview(m_topLayer);
    m_backButton = barButton(QStringLiteral("liveBack"));
    m_titleLabel = new os::Label();
    m_titleLabel->setFont(os::systemFont(15));
    m_titleLabel->setTextColor(os::white());
    m_noticeButton = barButton(QStringLiteral("liveNoticeButton"));
    for (os::View* view : {static_cast<os::View*>(m_backButton), static_cast<os::View*>(m_titleLabel),
                           static_cast<os::View*>(m_noticeButton)})
        m_topPanel->addSubview(view);
    m_overlayPanel->addSubview(m_topPanel);

    m_bottomView = new os::View();
    m_bottomLayer = shade(os::black(0), os::black(0.5));
    m_bottomView->addSubview(m_bottomLayer);
    m_fullscreenButton = barButton(QStringLiteral("Fullscreen"));
    m_bottomView->addSubview(m_fullscreenButton);
    m_overlayPanel->addSubview(m_bottomView);

    // Captures the address of the member block, not a copy. The blocks are still empty here, and
    // those given later through setActions are found at the same address when a button is tapped.
    const auto wire = [](os::Button* button, const std::function<void()>* action) {
        button->addTarget([action](os::Control&) {
            if (*action)
                (*action)();
        }, os::ControlEventTouchUpInside);
    };
    wire(m_backButton, &m_actions.back);
    wire(m_noticeButton, &m_actions.notice);
    wire(m_fullscreenButton, &m_actions.fullScreen);
}

// The timer's block holds a plain `this`, so a pending hide must not outlive the control.
TLLiveMediaControl::~TLLiveMediaControl() { cancelDelayedHide(); }

// The title fills the space between the two top buttons. At a width of 375 it runs from 52 to 323
// and the notice button starts at 327. Below a width of 104 the title's width is held at 0 instead
// of going negative.
void TLLiveMediaControl::layoutSubviews() {
    const os::Rect area = bounds();
    m_overlayPanel->setFrame(area);
    m_topPanel->setFrame(os::Rect(0, 0, area.width(), kTopBarHeight));
    m_backButton->setFrame(os::Rect(4, 0, 44, kTopBarHeight));
    m_noticeButton->setFrame(os::Rect(area.width() - 48, 0, 44, kTopBarHeight));
    m_titleLabel->setFrame(os::Rect(52, 0, std::max(0.0, area.width() - 104), kTopBarHeight));
    m_bottomView->setFrame(os::Rect(0, area.height() - kBottomBarHeight, area.width(), kBottomBarHeight));
    m_fullscreenButton->setFrame(os::Rect(area.width() - 44, 0, 40, kBottomBarHeight));
    fitShades();
}

void TLLiveMediaControl::fitShades() {
    m_topLayer->setFrame(m_topPanel->bounds());
    m_bottomLayer->setFrame(m_bottomView->bounds());
}

// Cancels a hide that is already pending, so controls shown this way stay until hide is called.
void TLLiveMediaControl::showNoFade() {
    m_overlayPanel->setHidden(false);
    cancelDelayedHide();
    os::StatusBar::shared().setHidden(false);
}

// Going through showNoFade first drops the earlier timer, so repeated calls restart the five
// seconds instead of piling up hides.
void TLLiveMediaControl::showAndFade() {
    showNoFade();
    m_hideTimer = os::Timer::schedule(os::seconds(kFadeSeconds), {}, false, [this] { hide(); });
}

// Called directly and by the timer. Clearing the handle makes isHidePending report false again in
// both cases.
void TLLiveMediaControl::hide() {
    m_overlayPanel->setHidden(true);
    cancelDelayedHide();
    os::StatusBar::shared().setHidden(true);
}

void TLLiveMediaControl::cancelDelayedHide() {
    if (m_hideTimer)
        m_hideTimer->cancel();
    m_hideTimer.reset();
}

// The screen's bounds may be given in either orientation, so the longer and shorter sides are
// worked out here instead of trusting width and height. For a 375 x 667 screen, full screen gives
// 667 x 375, while the portrait area is 375 wide and 375 * 9 / 16 = 210.9375 high.
void TLLiveMediaControl::fullscreen(bool fullscreen, bool byTap) {
    const os::Rect screen = os::Screen::main().bounds();
    const double x = screen.x();
    const double y = screen.y();
    const double w = screen.width();
    const double h = screen.height();
    // Only a tap turns the device; otherwise just the layout changes.
    if (byTap)
        os::DeviceOrientationSource::current().setOrientation(fullscreen ? os::DeviceOrientation(3)
                                                                          : os::DeviceOrientation::Portrait);
    if (fullscreen) {
        const double shorter = w < h ? std::trunc(w) : h;
        setFrame(os::Rect(x, y, std::max(w, h), shorter));
        m_fullscreenButton->setImage(os::Image::named(QStringLiteral("exitFullscreen")));
    } else {
        const double width = w > h ? std::trunc(h) : std::trunc(w);
        setFrame(os::Rect(x, y, width, std::max(w, h)));
        m_fullscreenButton->setImage(os::Image::named(QStringLiteral("Fullscreen")));
        // This is the frame that remains in portrait: the 16:9 area at the origin, replacing the
        // full-height one set above.
        setFrame(os::Rect(0, 0, width, width * 9 / 16));
    }
    m_noticeButton->setHidden(fullscreen);
    // Called directly so that the bars and shades fit the new frame by the time this returns.
    layoutSubviews();
}

void TLLiveMediaControl::setTitle(const QString& title) { m_titleLabel->setText(title); }

// Null once the player has been deleted, since the control only watches it and does not own it.
os::MediaPlayer* TLLiveMediaControl::delegatePlayer() const { return m_delegatePlayer.data(); }

void TLLiveMediaControl::setDelegatePlayer(os::MediaPlayer* player) { m_delegatePlayer = player; }
