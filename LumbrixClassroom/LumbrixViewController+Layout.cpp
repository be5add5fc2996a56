// The live-class screen's views, built on first use, and their layout in
// portrait and landscape.
#include "LumbrixClassroom/LumbrixViewController.h"

#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "LumbrixClassroom/RootTableViewController.h"
#include "LumbrixClassroom/UILabel+LumbrixLabel.h"
#include "LumbrixClassroom/UIScrollView+LumbrixScrollView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TextField.h"

#include <QFontMetricsF>
#include <QMutexLocker>


namespace {

// The widest flower hint the label must hold.
const QString& flowerHintSample() {
    // The layout pass measures this text to set the hint label's width. Its three-digit count
    // leaves room for waits of up to 999 seconds. The string is built once, on the first call.
    static const QString sample = QStringLiteral(" 100秒后可获一朵鲜花  ");
    return sample;
}

// The tab bar's titles, in tab order.
const QStringList& tabTitles() {
    // A title's index is also its page number and the offset of its tab from kTabButtonTag, so
    // reordering the list moves the pages' meaning. Index 2, for example, is the page that
    // pageLayout() gives the full height.
    static const QStringList titles = {QStringLiteral("聊天"), QStringLiteral("提问"), QStringLiteral("公告"),
                                       QStringLiteral("私聊")};
    return titles;
}

}  // namespace

// ---- Views built on first use ----

LumbrixMessageView* LumbrixViewController::messageView() {
    if (!m_messageView) {
        // Without a slide area the width is 0; orientationPortrait(bool) sets the real frame
        // later.
        const double width = m_pptView ? m_pptView->frame().width() : 0;
        m_messageView = new LumbrixMessageView(os::Rect(0, 0, width, LumbrixMessageView::kHeight));
        // The handler holds a QPointer rather than a raw this, so a tap delivered after the screen
        // is deleted does nothing. The other handlers in these builders follow the same pattern.
        QPointer<LumbrixViewController> self(this);
        m_messageView->returnButton()->addTarget(
            [self](os::Control& sender) {
                if (self)
                    self->pptsButtonClicked(static_cast<os::Button&>(sender));
            },
            os::ControlEventTouchUpInside);
    }
    return m_messageView;
}

// Built as a 35 wide column near the right edge of the slides, from the bottom of the message bar
// down to the bottom of the slides. Reading that bottom edge builds the message bar if it does not
// exist yet. The height chosen here is kept by later layout passes, which change the position
// alone.
LumbrixFunctionView* LumbrixViewController::functionView() {
    if (!m_functionView) {
        const os::Rect slides = m_pptView ? m_pptView->frame() : os::Rect();
        const double top = messageView()->frame().maxY();
        m_functionView = new LumbrixFunctionView(os::Rect(slides.width() - 60, top, 35, slides.height() - top));
        QPointer<LumbrixViewController> self(this);
        m_functionView->buttonsAddTarget([self](os::Control& sender) {
            if (self)
                self->pptsButtonClicked(static_cast<os::Button&>(sender));
        });
        m_functionView->liveStart(false);
    }
    return m_functionView;
}

LumbrixHornView* LumbrixViewController::hornView() {
    if (!m_hornView) {
        // The bar lies on the lowest kHeight points of the slide area and starts hidden.
        const os::Rect slides = m_pptView ? m_pptView->frame() : os::Rect();
        m_hornView = new LumbrixHornView(
            os::Rect(0, slides.maxY() - LumbrixHornView::kHeight, slides.width(), LumbrixHornView::kHeight));
        m_hornView->setHidden(true);
    }
    return m_hornView;
}

// Builds the tab bar directly under the slides, together with the underline and the cached group
// button. m_btnView is assigned before selectView() is called, because selectView() reads that
// member for the bar's height.
os::View* LumbrixViewController::btnView() {
    if (!m_btnView) {
        const os::Rect slides = m_pptView ? m_pptView->frame() : os::Rect();
        QPointer<LumbrixViewController> self(this);
        m_btnView = UIViewLumbrixView::initBtnViewWithFrame(
            os::Rect(0, slides.maxY(), os::Screen::main().bounds().width(), kTabBarHeight),
            [self](os::Control& sender) {
                if (self)
                    self->btnViewButtonsClicked(static_cast<os::Button&>(sender));
            },
            tabTitles());
        // The tab builder has to supply a button tagged kGroupTabTag, since the result is used
        // without a null check. The pointer is kept for groupBtn(), and the tab stays hidden at
        // first.
        m_groupBtn = qobject_cast<os::Button*>(m_btnView->viewWithTag(kGroupTabTag));
        m_groupBtn->setHidden(true);
        // The first tab starts selected, matching a paging area that starts at offset 0.
        if (auto* chat = qobject_cast<os::Button*>(m_btnView->viewWithTag(kTabButtonTag)))
            chat->setSelected(true);
        m_btnView->addSubview(selectView());
    }
    return m_btnView;
}

// Reads m_btnView directly instead of calling btnView(), which calls this method while it builds
// the bar. If the underline is requested first, it takes the constant height and stays unattached
// until the bar is built.
os::View* LumbrixViewController::selectView() {
    if (!m_selectView) {
        const double barHeight = m_btnView ? m_btnView->frame().height() : kTabBarHeight;
        m_selectView = UIViewLumbrixView::initSelectViewWithFrame(os::Rect(0, barHeight - 3, 60, 3));
    }
    return m_selectView;
}

os::Button* LumbrixViewController::groupBtn() {
    // Called for its side effect: building the bar is what fills m_groupBtn.
    btnView();
    return m_groupBtn;
}

os::Button* LumbrixViewController::barrageButton() {
    if (!m_barrageButton) {
        const os::Rect bar = btnView()->frame();
        // The 38 wide button ends 4.5 points before the bar's right edge and is centred
        // vertically: in a bar 39 high, y is (39 - 19) / 2 = 10.
        m_barrageButton = new os::Button(os::ButtonType::Custom,
                                         os::Rect(bar.width() - 42.5, (bar.height() - 19) / 2, 38, 19));
        // The two images are bound to the normal and selected states, so changing the button's
        // selected flag is enough to swap them.
        m_barrageButton->setImage(os::Image::named(QStringLiteral("openBullet")), os::ControlStateNormal);
        m_barrageButton->setImage(os::Image::named(QStringLiteral("closeBullet")), os::ControlStateSelected);
        QPointer<LumbrixViewController> self(this);
        m_barrageButton->addTarget(
            [self](os::Control& sender) {
                if (self)
                    self->barrageButtonClicked(static_cast<os::Button&>(sender));
            },
            os::ControlEventTouchUpInside);
    }
    return m_barrageButton;
}

LumbrixNetworkStatusView* LumbrixViewController::networkStatusView() {
    if (!m_networkStatusView) {
        const os::Rect bar = btnView()->frame();
        // The 40 is the portrait value of m_extraValue, so this frame agrees with what
        // badgeLayout() computes in portrait. The badge is not attached here; badgeLayout() picks
        // its parent.
        m_networkStatusView = new LumbrixNetworkStatusView(
            os::Rect(bar.maxX() - kBadgeFolded - 5 - 40, 2, kBadgeFolded, 31));
        QPointer<LumbrixViewController> self(this);
        m_networkStatusView->networkStatusButton()->addTarget(
            [self](os::Control&) {
                if (self)
                    self->networkStatusButtonClicked();
            },
            os::ControlEventTouchUpInside);
        m_networkStatusView->setHidden(true);
    }
    return m_networkStatusView;
}

os::ScrollView* LumbrixViewController::scrollView() {
    if (!m_scrollView) {
        const os::Rect screen = os::Screen::main().bounds();
        // The paging area begins below the slides and the tab bar and takes the rest of the screen
        // height.
        const double top = (m_pptView ? m_pptView->frame().maxY() : 0) + kTabBarHeight;
        m_scrollView = UIScrollViewLumbrixScrollView::initScrollViewWithTarget(
            this, os::Rect(0, top, screen.width(), screen.height() - top));
    }
    return m_scrollView;
}

os::View* LumbrixViewController::shadowView() {
    // The shadow covers exactly the paging area, which is built first if needed.
    if (!m_shadowView)
        m_shadowView = UIViewLumbrixView::initShadowViewWithFrame(scrollView()->frame());
    return m_shadowView;
}

LumbrixTextfieldView* LumbrixViewController::chatTFView() {
    if (!m_chatTFView) {
        // The bar's y counts from the top of the paging area, not of the screen, and x 0 puts it
        // on the first page.
        const os::Rect area = scrollView()->frame();
        m_chatTFView = new LumbrixTextfieldView(
            os::Rect(0, area.height() - kInputBarHeight, area.width(), kInputBarHeight));
        setUpChatBar(m_chatTFView);
    }
    return m_chatTFView;
}

LumbrixTextfieldView* LumbrixViewController::askTFView() {
    if (!m_askTFView) {
        const os::Rect area = scrollView()->frame();
        // An x of one screen width puts this bar on the second page, the question page. The layout
        // pass later uses the paging area's own width instead, which differs in landscape.
        m_askTFView = new LumbrixTextfieldView(os::Rect(os::Screen::main().bounds().width(),
                                                        area.height() - kInputBarHeight, area.width(),
                                                        kInputBarHeight));
        setUpAskBar(m_askTFView);
    }
    return m_askTFView;
}

LumbrixTextfieldView* LumbrixViewController::longTFView() {
    if (!m_longTFView) {
        // Unlike the chat and question bars, this one is placed with area.maxY(), in the
        // coordinates of the screen's own view, so it does not travel with the pages. It stays
        // hidden until landscape needs it.
        const os::Rect area = scrollView()->frame();
        m_longTFView = new LumbrixTextfieldView(
            os::Rect(0, area.maxY() - kInputBarHeight, os::Screen::main().bounds().width(), kInputBarHeight));
        setUpLongBar(m_longTFView);
        m_longTFView->setHidden(true);
    }
    return m_longTFView;
}

os::View* LumbrixViewController::expressionsView() {
    // The first panel takes its starting frame from the chat bar, so that bar is built before it.
    if (!m_expressionsView)
        m_expressionsView = UIViewLumbrixView::initExpressionViewWithFrame(chatTFView()->frame(), expressionAction());
    return m_expressionsView;
}

os::View* LumbrixViewController::expressionsView2() {
    if (!m_expressionsView2)
        m_expressionsView2 = UIViewLumbrixView::initExpressionViewWithFrame(
            m_pptView ? m_pptView->frame() : os::Rect(), expressionAction());
    return m_expressionsView2;
}

os::Label* LumbrixViewController::flowerTipsLabel() {
    // The label starts with no width, at the bottom edge of the paging area. The layout pass and
    // countdown() give it a measured width.
    if (!m_flowerTipsLabel)
        m_flowerTipsLabel = UILabelLumbrixLabel::initFlowerTipsLabelWithFrame(
            os::Rect(0, scrollView()->frame().height(), 0, 25));
    return m_flowerTipsLabel;
}

os::Label* LumbrixViewController::tipsLabel() {
    if (!m_tipsLabel) {
        m_tipsLabel = new os::Label(os::Rect(0, messageView()->frame().maxY(), 100, 30));
        m_tipsLabel->setTextColor(os::white());
        m_tipsLabel->setBackgroundColor(os::rgb(255, 0, 0));
        m_tipsLabel->setTextAlignment(os::TextAlignment::Center);
        m_tipsLabel->setFont(os::systemFont(14));
    }
    return m_tipsLabel;
}

os::View* LumbrixViewController::coverView() {
    if (!m_coverView) {
        m_coverView = new os::View(view()->frame());
        m_coverView->setBackgroundColor(os::white());
        // Both pointers are guarded because the attach step may run later from the main queue,
        // when the screen or the cover could already be gone.
        QPointer<os::View> cover = m_coverView;
        QPointer<LumbrixViewController> self(this);
        auto attach = [self, cover] {
            if (!self || !cover)
                return;
            cover->setHidden(true);
            self->view()->addSubview(cover);
        };
        // Attaching touches the view tree, so it runs on the main thread. On that thread the cover
        // is hidden and attached before this method returns; from another thread the caller may
        // receive a cover that has no parent yet.
        if (os::isMainThread())
            attach();
        else
            os::dispatchMain(attach);
    }
    return m_coverView;
}

// ---- The layout pass ----

void LumbrixViewController::orientationPortrait(bool portrait) {
    // Frames are derived from one another from here on: slides first, then the tab bar, the paging
    // area and the input bars, so the order of the steps matters. The flag is set before any view
    // changes, so code reached during the pass sees the new orientation. The view's own frame must
    // already have its new size.
    m_isOrientationLandscape = !portrait;
    const os::Rect root = view()->bounds();
    const os::Rect screen = os::Screen::main().bounds();

    // Portrait gives the slides the full width at 4:3, so a width of 400 yields 400 x 300.
    // Landscape gives them seven tenths of the width and the full height: at 800 x 400 they take
    // 560 x 400 and leave a column of 240.
    m_pptView->setFrame(portrait ? os::Rect(0, 0, root.width(), root.width() * 3 / 4)
                                 : os::Rect(0, 0, root.width() * 7 / 10, root.height()));
    const os::Rect slides = m_pptView->frame();
    messageView()->setFrame(os::Rect(0, 0, slides.width(), LumbrixMessageView::kHeight));
    const os::Rect tools = functionView()->frame();
    functionView()->setFrame(os::Rect(portrait ? slides.width() - 60 : 10, messageView()->frame().maxY(), 35,
                                      tools.height()));
    hornView()->setFrame(
        os::Rect(0, slides.maxY() - LumbrixHornView::kHeight, slides.width(), LumbrixHornView::kHeight));
    hornView()->rollLabelAddAnimation();

    // In landscape the bar heads the column right of the slides; for the 800 wide view it starts
    // at x 560 and is 240 wide.
    btnView()->setFrame(portrait ? os::Rect(0, slides.maxY(), root.width(), kTabBarHeight)
                                 : os::Rect(slides.maxX(), 0, root.width() - slides.maxX(), kTabBarHeight));
    layoutTabs();

    cameraLayout(portrait);

    const os::Rect area = portrait ? os::Rect(0, slides.maxY() + kTabBarHeight, screen.width(),
                                              screen.height() - slides.maxY() - kTabBarHeight)
                                   : os::Rect(slides.maxX(), btnView()->frame().maxY(), root.width() - slides.maxX(),
                                              root.height() - btnView()->frame().height());
    scrollView()->setFrame(area);
    // One area width per page, so page i starts at i * width. With four pages of 240 the content
    // is 960 wide.
    scrollView()->setContentSize(os::Size{area.width() * double(m_tableViewNum), area.height()});
    // The page width may just have changed, which would leave an old offset between two pages, so
    // each pass returns to the first page.
    scrollView()->setContentOffset(os::Point{0, 0});
    // Comes after the paging area's frame is set, because the pages are sized from it.
    pageLayout();
    shadowView()->setFrame(area);

    chatTFView()->setFrame(os::Rect(0, area.height() - kInputBarHeight, area.width(), kInputBarHeight));
    // A layout pass clears all three input fields, so unsent text does not survive a switch of
    // orientation.
    chatTFView()->myTextField()->setText(QString());
    askTFView()->setFrame(os::Rect(area.width(), area.height() - kInputBarHeight, area.width(), kInputBarHeight));
    askTFView()->myTextField()->setText(QString());
    chatTFView()->showSendButton(false);
    askTFView()->askTFFrameChanged();

    const os::Rect chatBar = chatTFView()->frame();
    // The panel sits above the chat bar and overlaps it by 5: with the bar at y 300 and a panel
    // 150 high, y is 155 and the bottom edge is at 305.
    os::Rect panel = expressionsView()->frame();
    expressionsView()->setFrame(
        os::Rect(chatBar.minX(), chatBar.minY() - panel.height() + 5, panel.width(), panel.height()));
    panel = expressionsView2()->frame();
    expressionsView2()->setFrame(
        os::Rect(slides.maxX(), chatBar.minY() - panel.height() + 5 + 33, panel.width(), panel.height()));

    // The wide bar takes the bottom of the landscape column and is hidden in portrait, where the
    // chat bar serves instead.
    longTFView()->setFrame(os::Rect(slides.maxX(), area.maxY() - kInputBarHeight, area.width(), kInputBarHeight));
    longTFView()->myTextField()->setText(QString());
    longTFView()->setHidden(portrait);
    longTFView()->showSendButton(false);

    coverView()->setFrame(os::Rect(0, 0, root.width(), root.height()));
    popupLayout(portrait);

    // The label is sized from the sample, not from its current text, and ends 10 points before the
    // right edge: an area 375 wide and a text 130 wide give x 235.
    const QFontMetricsF metrics(os::systemFont(12));
    const QRectF hint = metrics.boundingRect(QRectF(0, 0, screen.width() - 10, 25), Qt::TextSingleLine,
                                             flowerHintSample());
    const double tw = hint.width();
    flowerTipsLabel()->setFrame(os::Rect(area.width() - tw - 10, area.height() - 75, tw, hint.height()));
    const QList<os::View*> hintParts = flowerTipsLabel()->subviews();
    // The label's first subview hangs just below it, its left edge 25 points in from the label's
    // right end. countdown() repeats this placement when it resizes the label.
    if (!hintParts.isEmpty()) {
        const os::Rect label = flowerTipsLabel()->frame();
        hintParts.first()->setFrame(os::Rect(label.width() - 25, label.height(), 10, 5));
    }

    // badgeLayout() reads this value, so it has to be set first.
    m_extraValue = portrait ? 40 : 10;
    badgeLayout(portrait);
    m_savedPPTFrame = m_pptView->frame();
}

void LumbrixViewController::layoutTabs() {
    const os::Rect bar = btnView()->frame();
    // Tabs are 60 wide unless the bar is narrower than 240; then they share the width. A bar of
    // 200 with four tabs gives 50 each.
    const double b = bar.width() < 240 ? bar.width() / double(m_tableViewNum) : 60;
    for (int i = 0; i < m_tableViewNum; ++i) {
        os::View* button = btnView()->viewWithTag(kTabButtonTag + i);
        if (!button)
            continue;
        const os::Rect frame = button->frame();
        button->setFrame(os::Rect(i * b, frame.minY(), b, frame.height()));
        // The dot shifts with the tab's width: x is 50 for a 60 wide tab and 40.5 for a 50 wide
        // one. The comparison with the button keeps a tag search that returns its own receiver
        // from resizing the tab itself.
        if (os::View* dot = button->viewWithTag(kTabDotTag + i); dot && dot != button)
            dot->setFrame(os::Rect(b - 7 - 3 * b / 60, 7, 6, 6));
    }
    // Just the width follows the tabs here; scrollViewDidScroll() moves the underline sideways.
    const os::Rect underline = selectView()->frame();
    selectView()->setFrame(os::Rect(underline.minX(), underline.minY(), b, underline.height()));
}

void LumbrixViewController::cameraLayout(bool portrait) {
    if (!m_cameraView)
        return;
    // The transform is reset before the frame is set, because a frame assigned under a rotation or
    // scale describes the transformed box and would give the view the wrong size.
    m_cameraView->setTransform(QTransform());
    m_cameraView->setFrame(cameraFrame(portrait));
}

void LumbrixViewController::pageLayout() {
    const os::Rect area = scrollView()->frame();
    for (int i = 0; i < m_tableViewNum; ++i) {
        os::View* pageView = scrollView()->viewWithTag(kPageTag + i);
        if (!pageView || pageView == scrollView())
            continue;
        // Page 2 has no input bar, so it takes the whole height; the other pages stop above the
        // bar.
        const double height = i == 2 ? area.height() : area.height() - kInputBarHeight;
        pageView->setFrame(os::Rect(i * area.width(), 0, area.width(), height));
        if (auto* list = qobject_cast<RootTableViewController*>(os::ViewController::controllerOfView(pageView))) {
            // Cell heights depend on the new width, so they are recalculated before the reload
            // asks for them. Pages run by another kind of controller are just resized.
            list->recalculateCellHeight();
            list->tableView()->reloadData();
        }
    }
}

void LumbrixViewController::popupLayout(bool portrait) {
    const os::Rect bounds = view()->bounds();
    m_votes.layOut(bounds);
    m_lines.layOut(bounds, portrait);
}

void LumbrixViewController::badgeLayout(bool portrait) {
    LumbrixNetworkStatusView* badge = networkStatusView();
    const os::Rect bar = btnView()->frame();
    // In portrait the badge lives in the tab bar, 2 points from its top. In landscape it moves to
    // the screen's view, near the chat bar's top edge, so that bar must be laid out first.
    const double y = portrait ? 2 : chatTFView()->frame().minY() - 5;
    // Adding a view to a new parent takes it out of the old one, so no explicit removal is needed.
    if (portrait)
        btnView()->addSubview(badge);
    else
        view()->addSubview(badge);
    // The folded badge's right edge is bar.maxX() - 5 - m_extraValue: 355 for a portrait bar
    // ending at 400, and 785 for a landscape one ending at 800.
    badge->setFrame(os::Rect(bar.maxX() - kBadgeFolded - 5 - m_extraValue, y, kBadgeFolded, 31));
    badge->networkStatusButton()->setCornerRadius(portrait ? 5 : 15);
}

// ---- Orientation switches ----

void LumbrixViewController::orientationPortrait() {
    // The lock is held through the whole layout pass, so two switches on different threads cannot
    // mix their frames.
    QMutexLocker locker(&m_lock);
    os::StatusBar& bar = os::StatusBar::shared();
    // Stores the orientation in force before the switch, as it is read ahead of the turn.
    m_orientation = qint64(bar.orientation());
    // The status bar turns the window and the main screen with it.
    if (bar.orientation() != os::DeviceOrientation::Portrait)
        bar.setOrientation(os::DeviceOrientation::Portrait, true);
    setStatusBarHidden(true);
    // The bounds are read after the turn, since they change with it. The view takes the new size
    // before the layout pass, which works from the view's bounds.
    const os::Rect screen = os::Screen::main().bounds();
    view()->setFrame(os::Rect(view()->frame().origin, screen.size));
    os::DeviceOrientationSource::current().setOrientation(os::DeviceOrientation::Portrait);
    orientationPortrait(true);
}

void LumbrixViewController::orientationLandscape() {
    QMutexLocker locker(&m_lock);
    os::StatusBar& bar = os::StatusBar::shared();
    m_orientation = qint64(bar.orientation());
    // The turn is made from portrait alone; a status bar already in a landscape orientation keeps
    // it, while the view is still resized and laid out.
    if (bar.orientation() == os::DeviceOrientation::Portrait) {
        bar.setOrientation(os::DeviceOrientation::LandscapeLeft, false);
        setStatusBarHidden(true);
    }
    const os::Rect screen = os::Screen::main().bounds();
    view()->setFrame(os::Rect(view()->frame().origin, screen.size));
    os::DeviceOrientationSource::current().setOrientation(os::DeviceOrientation::LandscapeLeft);
    orientationPortrait(false);
}

// ---- Tab bar ----

void LumbrixViewController::btnViewButtonsClicked(os::Button& button) {
    // All tabs are cleared before the tapped one is selected, so that one stays selected alone.
    for (int i = 0; i < m_tableViewNum; ++i) {
        if (auto* tab = qobject_cast<os::Button*>(btnView()->viewWithTag(kTabButtonTag + i)))
            tab->setSelected(false);
    }
    button.setSelected(true);
    // The dot is looked up 100 above the tab's own tag, so the two tag ranges have to keep that
    // distance.
    if (os::View* dot = button.viewWithTag(button.tag() + 100); dot && dot != &button)
        dot->setHidden(true);
    // The tab's tag gives the page: the third tab with pages 240 wide jumps to offset 480, without
    // animation.
    scrollView()->setContentOffset(
        os::Point{scrollView()->frame().width() * double(button.tag() - kTabButtonTag), 0}, false);
    // The third page has no input bar, so an open keyboard is closed.
    if (button.tag() == kTabButtonTag + 2)
        os::Keyboard::endEditing(view());
}

// ---- Network badge ----

void LumbrixViewController::networkStatusButtonClicked() { networkStatusView()->toggleOpen(); }
