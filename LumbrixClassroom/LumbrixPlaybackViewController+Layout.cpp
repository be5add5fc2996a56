// The recorded-class screen's view tree and geometry: the views as they are
// made, the tab pages, the portrait and landscape layouts and the shift out
// of the keyboard's way.
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"

#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/AlbumViewController.h"
#include "LumbrixClassroom/ChapterViewController.h"
#include "LumbrixClassroom/ChatViewController.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "LumbrixClassroom/QuestionViewController.h"
#include "LumbrixClassroom/UIButton+LumbrixButton.h"
#include "LumbrixClassroom/UIScrollView+LumbrixScrollView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/Slider.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TableView.h"

namespace {

constexpr double kTabBarHeight = 35;
constexpr double kTabWidth = 60;
constexpr double kTitleBarHeight = 50;
constexpr double kControlBarHeight = LumbrixVideoControlView::kHeight;
// Slide areas narrower than this get the wide function column of small phones.
constexpr double kNarrowSlides = 330;

// Read anew on each call, because the bounds change when the window turns.
os::Rect screenBounds() { return os::Screen::main().bounds(); }
bool isPad() { return os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad; }

}  // namespace

// The accessors from here on make their view at first use and return the same one afterwards.
// Their first frames derive from this slide area, so asking for one of them makes this view too.
// The shape is 4:3: a width of 375 gives a height of 281.25.
os::View* LumbrixPlaybackViewController::pptView() {
    if (!m_pptView)
        m_pptView = new os::View(os::Rect(0, 0, screenBounds().width(), view()->frame().width() * 3 / 4));
    return m_pptView;
}

os::View* LumbrixPlaybackViewController::cameraView() {
    if (!m_cameraView) {
        const double W = screenBounds().width();
        const double top = pptView()->frame().maxY() + kTabBarHeight;
        // Sits at the right edge below the tab bar. On a pad it takes 30 percent of the width at
        // 4:3, so a screen 768 wide gives 230.4 by 172.8; elsewhere the size is fixed.
        m_cameraView = new os::View(isPad() ? os::Rect(0.7 * W, top, 0.3 * W, 0.3 * W * 3 / 4)
                                            : os::Rect(W - 150, top, 150, 112));
        // Starts hidden, and while it stays so the exchange button does nothing.
        m_cameraView->setHidden(true);
    }
    return m_cameraView;
}

LumbrixPlaybackMessageView* LumbrixPlaybackViewController::messageView() {
    if (!m_messageView) {
        m_messageView = new LumbrixPlaybackMessageView();
        m_messageView->setFrame(os::Rect(0, 0, pptView()->frame().width(), kTitleBarHeight));
    }
    return m_messageView;
}

LumbrixFunctionView* LumbrixPlaybackViewController::functionView() {
    if (!m_functionView) {
        const os::Rect ppt = pptView()->frame();
        const double top = messageView()->frame().maxY();
        // Fills the height between the title bar and the bottom 35 points: slides 281.25 high
        // leave 281.25 - 50 - 35 = 196.25.
        m_functionView = new LumbrixFunctionView(os::Rect(ppt.width() - 103, top, 78, ppt.height() - top - 35));
        // The same narrow test and spacings are repeated in orientationPortrait(bool); a change to
        // one has to be made in the other, or the buttons would jump at the first turn.
        const bool narrow = ppt.width() < kNarrowSlides;
        m_functionView->setTopSpaceToExchangeBtn(narrow ? -35 : 8);
        m_functionView->setTrailingSpaceToContainer(narrow ? 43 : 0);
    }
    return m_functionView;
}

LumbrixVideoControlView* LumbrixPlaybackViewController::videoControlView() {
    if (!m_videoControlView) {
        const os::Rect ppt = pptView()->frame();
        m_videoControlView =
            new LumbrixVideoControlView(os::Rect(0, ppt.height() - kControlBarHeight, ppt.width(), kControlBarHeight));
    }
    return m_videoControlView;
}

// Takes what is left below the tab bar: on a screen of 375 by 667 it starts at 281.25 + 35 =
// 316.25 and is 350.75 high.
os::ScrollView* LumbrixPlaybackViewController::scrollView() {
    if (!m_scrollView) {
        const os::Rect ppt = pptView()->frame();
        const double top = ppt.maxY() + kTabBarHeight;
        m_scrollView = UIScrollViewLumbrixScrollView::initScrollViewWithTarget(
            this, os::Rect(0, top, screenBounds().width(), screenBounds().height() - top));
    }
    return m_scrollView;
}

os::View* LumbrixPlaybackViewController::shadowView() {
    // Shares the pager's frame, so the pager is made first if need be; orientationPortrait(bool)
    // keeps the two equal later.
    if (!m_shadowView)
        m_shadowView = UIViewLumbrixView::initShadowViewWithFrame(scrollView()->frame());
    return m_shadowView;
}

// The buttons are found again by kTabButtonTag plus their index, which is also the index of the
// page they open.
os::View* LumbrixPlaybackViewController::btnView() {
    if (!m_btnView) {
        QPointer<LumbrixPlaybackViewController> self(this);
        m_btnView = UIViewLumbrixView::initBtnViewWithFrame(
            os::Rect(0, pptView()->frame().maxY(), screenBounds().width(), kTabBarHeight),
            [self](os::Control& sender) {
                if (self)
                    self->btnViewButtonsClicked(sender);
            },
            btnNames());
    }
    return m_btnView;
}

os::View* LumbrixPlaybackViewController::selectView() {
    if (!m_selectView) {
        // The underline is as wide as a tab button, with kTabWidth as the fallback when no button
        // carries the tag.
        os::View* chapters = btnView()->viewWithTag(kTabButtonTag + ChapterTab);
        const double height = btnView()->frame().height();
        m_selectView = UIViewLumbrixView::initSelectViewWithFrame(
            os::Rect(0, height - 3, chapters ? chapters->frame().width() : kTabWidth, 3));
    }
    return m_selectView;
}

// May return null: no button is made for a class already in the download list, so callers must
// check.
os::Button* LumbrixPlaybackViewController::downloadBtn() {
    if (!m_downloadBtn && !downloadManager().containsPlaybackID(m_playbackID)) {
        const os::Rect bar = btnView()->frame();
        QPointer<LumbrixPlaybackViewController> self(this);
        m_downloadBtn = UIButtonLumbrixButton::initDownloadBtnWithFrame(
            os::Rect(bar.maxX() - 60, 0, 60, bar.height()), [self](os::Control& sender) {
                if (self)
                    self->downloadBtnClicked(sender);
            });
    }
    return m_downloadBtn;
}

// The order of the names is the order of the tabs and has to match m_pages. Their count also sets
// the tab width, the pager's content width and the scroll limit.
QStringList& LumbrixPlaybackViewController::btnNames() {
    if (!m_btnNames)
        m_btnNames = QStringList{QStringLiteral("聊天"), QStringLiteral("提问"), QStringLiteral("章节"),
                                 QStringLiteral("专辑")};
    return *m_btnNames;
}

// Gives null for an index outside the pages, as before createScrollView has filled them.
BaseTableViewController* LumbrixPlaybackViewController::tabPage(int index) const {
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).data() : nullptr;
}

// Puts the view tree together and connects the controls. The order of the addSubview calls is the
// stacking order: later views lie above earlier ones.
void LumbrixPlaybackViewController::createUI() {
    os::View* ppt = pptView();
    ppt->addSubview(messageView());
    ppt->addSubview(functionView());
    ppt->addSubview(videoControlView());
    QPointer<LumbrixPlaybackViewController> self(this);
    // Shared by the return button and the function buttons; pptsButtonClicked tells them apart.
    const os::Control::Action buttons = [self](os::Control& sender) {
        if (self)
            self->pptsButtonClicked(sender);
    };
    messageView()->returnBtn()->addTarget(buttons, os::ControlEventTouchUpInside);
    functionView()->buttonsAddTarget(buttons);
    videoControlView()->playBtn()->addTarget(
        [self](os::Control& sender) {
            if (self)
                self->playBtnClicked(sender);
        },
        os::ControlEventTouchUpInside);
    // The slider reports seconds, which go to the SDK as the new playing position.
    videoControlView()->setSliderValueBlock([self](double seconds) {
        if (self && self->m_lumbrixSDK)
            self->m_lumbrixSDK->setPlayDuration(seconds);
    });

    // Beneath the pager, whose frame it shares.
    view()->addSubview(shadowView());
    view()->addSubview(scrollView());
    // This looks up tab buttons and so makes the tab bar, although the bar joins the view tree one
    // step later.
    createScrollView();
    view()->addSubview(btnView());
    btnView()->addSubview(selectView());
    if (os::Button* download = downloadBtn())
        btnView()->addSubview(download);
    // Last, so that the camera floats above everything.
    view()->addSubview(cameraView());
}

// Creates the four tab pages, lays them side by side in the pager and opens the chapters.
void LumbrixPlaybackViewController::createScrollView() {
    os::ScrollView* pager = scrollView();
    const os::Rect sv = pager->frame();
    // The positions must agree with btnNames and with the tab constants used as indexes below.
    m_pages = {new ChatViewController, new QuestionViewController, new ChapterViewController,
               new AlbumViewController};
    // The loops over tab buttons and pages elsewhere run up to this count, and do nothing while it
    // is zero.
    m_tableViewNum = m_pages.size();
    for (int i = 0; i < m_pages.size(); ++i) {
        BaseTableViewController* page = m_pages.at(i);
        // Containment needs this order: the page becomes a child first, then its view is added,
        // and didMoveToParentViewController closes the step.
        addChildViewController(page);
        // In a pager 375 wide the pages start at 0, 375, 750 and 1125.
        page->view()->setFrame(os::Rect(i * sv.width(), 0, sv.width(), sv.height()));
        page->view()->setTag(kTabPageTag + i);
        pager->addSubview(page->view());
        page->didMoveToParentViewController(this);
    }
    QPointer<LumbrixPlaybackViewController> self(this);
    // Choosing a chapter also switches the play button to its playing state, so a class that was
    // paused does not keep the wrong icon after the jump.
    m_pages.at(ChapterTab)->setDurationBlock = [self](float seconds) {
        if (!self)
            return;
        self->setPlayButtonPlaying(true);
        if (self->m_lumbrixSDK)
            self->m_lumbrixSDK->setPlayDuration(seconds);
    };
    // Choosing an album entry hands its access token to the SDK and sets the slider back to zero,
    // as the old position means nothing in another recording.
    m_pages.at(AlbumTab)->setAlbumBlock = [self](const QString& accessToken) {
        if (!self)
            return;
        if (self->m_lumbrixSDK)
            self->m_lumbrixSDK->configureAccessToken(accessToken, QString());
        self->videoControlView()->slider()->setValue(0);
    };
    // The album page stays out of reach until an album arrives.
    pager->setContentSize(os::Size(sv.width() * 3, sv.height()));
    pager->setContentOffset(os::Point(sv.width() * double(ChapterTab), 0));
    if (auto* chapters = qobject_cast<os::Control*>(btnView()->viewWithTag(kTabButtonTag + ChapterTab)))
        chapters->setSelected(true);
    // The tab button is hidden as well, since a tap on it would scroll by offset to the page
    // beyond the content size.
    if (os::View* album = btnView()->viewWithTag(kTabButtonTag + AlbumTab))
        album->setHidden(true);
}

// Follows the status bar, so the bar has to be turned before the system asks. Any orientation but
// LandscapeRight counts as portrait.
unsigned LumbrixPlaybackViewController::supportedInterfaceOrientations() const {
    return os::StatusBar::shared().orientation() == os::DeviceOrientation::LandscapeRight
               ? os::InterfaceOrientationMaskLandscapeRight
               : os::InterfaceOrientationMaskPortrait;
}

// The window turns with the status bar (and the screen's bounds with it),
// so the screen's view needs no rotation of its own.
void LumbrixPlaybackViewController::orientationPortrait() {
    os::StatusBar& bar = os::StatusBar::shared();
    // The turn comes before the bounds are read below; in the other order the view would get the
    // landscape size.
    if (bar.orientation() != os::DeviceOrientation::Portrait)
        bar.setOrientation(os::DeviceOrientation::Portrait, true);
    bar.setHidden(true);
    const os::Rect screen = screenBounds();
    // Resized before the layout call, which measures the view's bounds.
    view()->setFrame(os::Rect(view()->frame().origin, screen.size));
    orientationPortrait(true);
}

void LumbrixPlaybackViewController::orientationLandscape() {
    os::StatusBar& bar = os::StatusBar::shared();
    // A screen that is already landscape keeps its side and is just laid out again.
    if (bar.orientation() == os::DeviceOrientation::Portrait) {
        bar.setHidden(true);
        bar.setOrientation(os::DeviceOrientation::LandscapeRight, true);
    }
    const os::Rect screen = screenBounds();
    view()->setFrame(os::Rect(view()->frame().origin, screen.size));
    orientationPortrait(false);
}

// Places all views for one orientation, working from the slide area outwards: overlays, tab bar,
// camera, pager, pages. Each part uses the frames set before it, so the order matters. The view
// must already have its new size.
void LumbrixPlaybackViewController::orientationPortrait(bool portrait) {
    const double W = screenBounds().width();
    const double H = screenBounds().height();
    const double Vw = view()->bounds().width();
    const double Vh = view()->bounds().height();

    os::View* ppt = pptView();
    // Portrait gives the slides the full width at 4:3. Landscape gives them 70 percent of the
    // width and the full height: a view of 667 by 375 has slides 466.9 wide and leaves 200.1 for
    // the tabs and pages.
    ppt->setFrame(portrait ? os::Rect(0, 0, Vw, Vw * 3 / 4) : os::Rect(0, 0, Vw * 7 / 10, Vh));
    const os::Rect pf = ppt->frame();
    messageView()->setFrame(os::Rect(0, 0, pf.width(), kTitleBarHeight));
    const os::Rect msg = messageView()->frame();

    const bool narrow = pf.width() < kNarrowSlides;
    const double columnWidth = narrow ? 78 : 35;
    // The column ends 25 points before the right edge in both portrait cases: slides 320 wide put
    // it at 217 with a width of 78, slides 375 wide at 315 with a width of 35. In landscape it
    // moves to the left side, where this offset is not used.
    const double rightOffset = narrow ? 103 : 60;
    functionView()->setTopSpaceToExchangeBtn(narrow ? -35 : 8);
    functionView()->setTrailingSpaceToContainer(narrow ? 43 : 0);
    const double columnHeight = pf.height() - msg.height() - kControlBarHeight;
    functionView()->setFrame(portrait ? os::Rect(pf.width() - rightOffset, msg.maxY(), columnWidth, columnHeight)
                                      : os::Rect(10, msg.maxY(), columnWidth, columnHeight));
    videoControlView()->setFrame(os::Rect(0, pf.height() - kControlBarHeight, pf.width(), kControlBarHeight));

    btnView()->setFrame(portrait ? os::Rect(0, pf.maxY(), Vw, kTabBarHeight)
                                 : os::Rect(pf.maxX(), 0, Vw - pf.maxX(), kTabBarHeight));
    const os::Rect btn = btnView()->frame();
    const qsizetype n = btnNames().size();
    // Tabs are 60 wide unless they would not fit: four need 240, so a landscape bar of 200.1 gives
    // each about 50, while a portrait bar of 375 keeps 60.
    const double tabWidth = btn.width() < double(n) * kTabWidth ? btn.width() / double(n) : kTabWidth;
    for (qsizetype i = 0; i < n; ++i) {
        if (os::View* button = btnView()->viewWithTag(kTabButtonTag + int(i)))
            button->setFrame(os::Rect(double(i) * tabWidth, 0, tabWidth, kTabBarHeight));
    }
    const os::Rect underline = selectView()->frame();
    // Adapts the width alone; the position comes from scrollViewDidScroll.
    selectView()->setFrame(os::Rect(underline.origin, os::Size(tabWidth, underline.height())));

    os::View* camera = cameraView();
    // The pinch scale is cleared before the camera is placed, so that its edges meet the computed
    // ones. A dragged camera also returns to its corner: right below the tab bar in portrait, top
    // right of the slides in landscape.
    camera->setTransform(QTransform());
    const os::Size cam = camera->frame().size;
    camera->setFrame(portrait ? os::Rect(W - cam.width, pf.maxY() + kTabBarHeight, cam.width, cam.height)
                              : os::Rect(pf.maxX() - cam.width, pf.minY(), cam.width, cam.height));

    os::ScrollView* pager = scrollView();
    // In landscape the pager fills the column beside the slides, below the tab bar: 375 - 35 = 340
    // high in a view 375 high.
    pager->setFrame(portrait ? os::Rect(0, pf.maxY() + kTabBarHeight, W, H - pf.maxY() - kTabBarHeight)
                             : os::Rect(pf.maxX(), btn.maxY(), Vw - pf.maxX(), Vh - btn.height()));
    const os::Rect sv = pager->frame();
    pager->setContentSize(os::Size(sv.width() * double(n), sv.height()));
    // The old offset was measured in pages of the old width and would stop between two pages. The
    // pager goes to the third page, the chapters, whichever was open before.
    pager->setContentOffset(os::Point(2 * sv.width(), 0));

    for (qint64 i = 0; i < m_tableViewNum; ++i) {
        os::View* pageView = pager->viewWithTag(kTabPageTag + int(i));
        auto* page = qobject_cast<BaseTableViewController*>(os::ViewController::controllerOfView(pageView));
        if (!page)
            continue;
        // Set before the rows are measured or reloaded, so that work already sees the new
        // orientation.
        page->rotated = !portrait;
        pageView->setFrame(os::Rect(double(i) * sv.width(), 0, sv.width(), sv.height()));
        // Chat and question pages recompute their row heights for the new width; the other two
        // just reload their tables.
        if (i == ChatTab || i == QuestionTab)
            page->recalculateCellHeight();
        else
            page->tableView()->reloadData();
    }
    // Reads the member and not downloadBtn(), which would make a button as a side effect of the
    // layout.
    if (isPad() && m_downloadBtn)
        m_downloadBtn->setFrame(os::Rect(btn.width() - 60, 0, 60, btn.height()));
    shadowView()->setFrame(sv);
    // The gestures compare with this frame and restore it. Left at the old value, a tap would take
    // slides resized by the turn for full-screen ones and ignore it.
    m_originPPTFrame = pf;
}

// Moves the screen's direct subviews up by the given distance. The translation replaces the
// earlier one instead of adding to it: two calls with 250 lift by 250, not 500, and 0 puts the
// views back.
void LumbrixPlaybackViewController::liftSubviews(double lift) {
    QPointer<os::View> root(view());
    os::animate(0.1, [root, lift] {
        if (!root)
            return;
        for (os::View* subview : root->subviews())
            subview->setTransform(QTransform::fromTranslate(0, -lift));
    });
}

void LumbrixPlaybackViewController::keyBoardDidShow(const os::Notification& notification) {
    const std::optional<os::KeyboardChange> change = os::Keyboard::change(notification.userInfo);
    // A notification without keyboard data moves nothing. Otherwise the lift is the keyboard's
    // whole final height, so a change of height while it is open simply sets a new distance.
    if (change)
        liftSubviews(change->endFrame.height());
}

void LumbrixPlaybackViewController::keyBoardDidHide(const os::Notification&) { liftSubviews(0); }
