/*
 * Builds the views of a live class on demand and places them for portrait or landscape. Getters
 * create a view at the first call and keep it in a guarded pointer; many read another getter's
 * frame, so one call can build a chain of views. createContainers() has to come before a layout
 * pass, and so does setPageCount(), because layOut() uses the slide area and the page count
 * unchecked. turn() switches the status bar and the root view, then runs layOut(), which sets the
 * slide frame first and derives the tab bar, paged area, input bars, panels and badge from it. Tab
 * and badge taps are handled here; other buttons go out through the hooks.
 */
#include "LumbrixClassroom/LumbrixClassLayout.h"

#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/RootTableViewController.h"
#include "LumbrixClassroom/UILabel+LumbrixLabel.h"
#include "LumbrixClassroom/UIScrollView+LumbrixScrollView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TableView.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

#include <QFontMetricsF>
#include <QMutexLocker>

namespace {

// The widest flower hint the label must hold.
const QString& layoutFlowerHintSample() {
    // The spaces count too: the text is measured as it stands to get the label's width.
    static const QString sample = QStringLiteral(" 100秒后可获一朵鲜花  ");
    return sample;
}

// The tab bar's titles, in tab order.
const QStringList& layoutTabTitles() {
    // The position of a title has to match its button's offset from kTabButtonTag: the fourth is
    // looked up as kGroupTabTag, 100 + 3 = 103.
    static const QStringList titles = {QStringLiteral("聊天"), QStringLiteral("提问"), QStringLiteral("公告"),
                                       QStringLiteral("私聊")};
    return titles;
}

// Zero-based, like the loops over the pages: this page is the view tagged 302 and its tab the
// button tagged 102.
constexpr int kLayoutNoticePage = 2;

}  // namespace

// Nothing is built here. layOutPopups is the one hook tested before use, so the host must fill in
// the others. The delegate is a plain pointer and must still be valid when pages() first runs.
LumbrixClassLayout::LumbrixClassLayout(os::ViewController* host, os::ScrollViewDelegate* pagesDelegate, Hooks hooks)
    : m_host(host), m_pagesDelegate(pagesDelegate), m_hooks(std::move(hooks)) {}

LumbrixClassLayout::~LumbrixClassLayout() {
    // Guarded: deleting one may delete another inside it.
    QList<QPointer<os::View>> built;
    // Views not built yet go in as null and are skipped below. The group tab is left out because
    // it is found inside the tab bar.
    for (os::View* view : {static_cast<os::View*>(m_messageView), static_cast<os::View*>(m_functionView),
                           static_cast<os::View*>(m_hornView), static_cast<os::View*>(m_badge), m_tabBar.data(),
                           m_underline.data(), static_cast<os::View*>(m_barrageButton),
                           static_cast<os::View*>(m_chatBar), static_cast<os::View*>(m_askBar),
                           static_cast<os::View*>(m_wideBar), static_cast<os::View*>(m_pages), m_shadow.data(),
                           m_chatPanel.data(), m_widePanel.data(), static_cast<os::View*>(m_flowerHint),
                           static_cast<os::View*>(m_tips), m_cover.data()})
        built.append(view);
    for (const QPointer<os::View>& view : built) {
        // A view with a parent is left to that parent. If deleting the tab bar takes the underline
        // with it, the guarded pointer reads null by the time its turn comes.
        if (view && !view->parent())
            delete view.data();
    }
}

os::View* LumbrixClassLayout::root() const { return m_host ? m_host->view() : nullptr; }

// Without a slide area this is an empty rectangle, so views built that early start with zero sizes
// until layOut() places them.
os::Rect LumbrixClassLayout::slidesFrame() const { return m_slides ? m_slides->frame() : os::Rect(); }

// The action holds a guarded pointer, which turns null when this object is destroyed, so a tap on
// a button that outlives the layout does nothing.
os::Control::Action LumbrixClassLayout::whileAlive(std::function<void(LumbrixClassLayout&, os::Control&)> work) {
    QPointer<LumbrixClassLayout> self(this);
    return [self, work = std::move(work)](os::Control& sender) {
        if (self)
            work(*self, sender);
    };
}

// ---- The slide area and the camera window ----

void LumbrixClassLayout::createContainers() {
    // A 4:3 area: a root view 375 wide gives a height of 281.25. The root view must exist by now,
    // as it is used unchecked.
    if (!m_slides) {
        m_slides = new os::View(os::Rect(0, 0, os::Screen::main().bounds().width(), root()->frame().width() * 3 / 4));
        root()->addSubview(m_slides);
    }
    // Made after the slide area because cameraFrame() places it by the slides' edges. It is not
    // added to a view here.
    if (!m_camera) {
        m_camera = new os::View(cameraFrame(true));
        m_camera->setHidden(true);
    }
}

// Drops the pointers without deleting the views. The next createContainers() then finds both empty
// and makes new ones.
void LumbrixClassLayout::forgetContainers() {
    m_slides = nullptr;
    m_camera = nullptr;
}

os::Rect LumbrixClassLayout::cameraFrame(bool portrait) const {
    const double width = os::Screen::main().bounds().width();
    const bool pad = os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad;
    const os::Rect slides = slidesFrame();
    // The starting size, used until the window has a superview: 150 x 112, or on a pad 30 % of the
    // screen width at 4:3, so 768 gives 230.4 x 172.8.
    os::Size size = pad ? os::Size{width * 0.3, width * 0.3 * 3 / 4} : os::Size{150, 112};
    if (m_camera && m_camera->superview())
        size = m_camera->frame().size;
    // Landscape puts it in the top right corner of the slides, inside their area.
    if (!portrait)
        return os::Rect(slides.maxX() - size.width, slides.minY(), size.width, size.height);
    // Portrait puts it just below the tab bar at the right. On a phone 375 wide with slides 281.25
    // high, x is 225 and y is 281.25 + 35 = 316.25.
    return os::Rect(pad ? width * 0.7 : width - 150, slides.maxY() + kTabBarHeight, size.width, size.height);
}

// ---- Views built on first use ----

LumbrixMessageView* LumbrixClassLayout::messageView() {
    if (!m_messageView) {
        m_messageView = new LumbrixMessageView(os::Rect(0, 0, slidesFrame().width(), LumbrixMessageView::kHeight));
        m_messageView->returnButton()->addTarget(
            whileAlive([](LumbrixClassLayout& self, os::Control& sender) {
                self.m_hooks.slideButton(static_cast<os::Button&>(sender));
            }),
            os::ControlEventTouchUpInside);
    }
    return m_messageView;
}

LumbrixFunctionView* LumbrixClassLayout::functionView() {
    if (!m_functionView) {
        const os::Rect slides = slidesFrame();
        // Asking for the room bar's lower edge builds that bar if needed. The toolbar starts there
        // and runs to the bottom of the slides; layOut() later keeps whatever height the toolbar
        // has.
        const double top = messageView()->frame().maxY();
        m_functionView = new LumbrixFunctionView(os::Rect(slides.width() - 60, top, 35, slides.height() - top));
        m_functionView->buttonsAddTarget(whileAlive([](LumbrixClassLayout& self, os::Control& sender) {
            self.m_hooks.slideButton(static_cast<os::Button&>(sender));
        }));
        m_functionView->liveStart(false);
    }
    return m_functionView;
}

LumbrixHornView* LumbrixClassLayout::hornView() {
    if (!m_hornView) {
        const os::Rect slides = slidesFrame();
        m_hornView = new LumbrixHornView(
            os::Rect(0, slides.maxY() - LumbrixHornView::kHeight, slides.width(), LumbrixHornView::kHeight));
        m_hornView->setHidden(true);
    }
    return m_hornView;
}

os::View* LumbrixClassLayout::tabBar() {
    if (!m_tabBar) {
        m_tabBar = UIViewLumbrixView::initBtnViewWithFrame(
            os::Rect(0, slidesFrame().maxY(), os::Screen::main().bounds().width(), kTabBarHeight),
            whileAlive([](LumbrixClassLayout& self, os::Control& sender) {
                self.tabTapped(static_cast<os::Button&>(sender));
            }),
            layoutTabTitles());
        // Kept apart so groupTab() can return it without a search. The button must exist under
        // this tag, since the next line uses it unchecked. It starts hidden.
        m_groupTab = qobject_cast<os::Button*>(m_tabBar->viewWithTag(kGroupTabTag));
        m_groupTab->setHidden(true);
        if (auto* chat = qobject_cast<os::Button*>(m_tabBar->viewWithTag(kTabButtonTag)))
            chat->setSelected(true);
        // Has to follow the assignment of m_tabBar, because underline() takes its vertical place
        // from the bar's height.
        m_tabBar->addSubview(underline());
    }
    return m_tabBar;
}

os::View* LumbrixClassLayout::underline() {
    if (!m_underline) {
        // Reads the member instead of calling tabBar(), so the line can be built on its own. With
        // no bar yet the default height of 35 applies, which puts the line at y = 32.
        const double barHeight = m_tabBar ? m_tabBar->frame().height() : kTabBarHeight;
        m_underline = UIViewLumbrixView::initSelectViewWithFrame(os::Rect(0, barHeight - 3, 60, 3));
    }
    return m_underline;
}

os::Button* LumbrixClassLayout::groupTab() {
    // Called for its side effect: building the bar is what fills m_groupTab.
    tabBar();
    return m_groupTab;
}

os::Button* LumbrixClassLayout::barrageButton() {
    if (!m_barrageButton) {
        const os::Rect bar = tabBar()->frame();
        // Centred in the bar's height, (35 - 19) / 2 = 8 from the top, and ending 4.5 short of its
        // right end.
        m_barrageButton = new os::Button(os::ButtonType::Custom,
                                         os::Rect(bar.width() - 42.5, (bar.height() - 19) / 2, 38, 19));
        m_barrageButton->setImage(os::Image::named(QStringLiteral("openBullet")), os::ControlStateNormal);
        // The selected state means the comments are off; barrageSwitchedOff() reads that same
        // state, so the two must stay in step.
        m_barrageButton->setImage(os::Image::named(QStringLiteral("closeBullet")), os::ControlStateSelected);
        m_barrageButton->addTarget(whileAlive([](LumbrixClassLayout& self, os::Control& sender) {
                                       self.m_hooks.barrageSwitch(static_cast<os::Button&>(sender));
                                   }),
                                   os::ControlEventTouchUpInside);
    }
    return m_barrageButton;
}

bool LumbrixClassLayout::barrageSwitchedOff() const { return m_barrageButton && m_barrageButton->selected(); }

LumbrixNetworkStatusView* LumbrixClassLayout::networkStatusView() {
    if (!m_badge) {
        const os::Rect bar = tabBar()->frame();
        // The 40 equals the extra distance layOut() uses in portrait; badgeLayout() replaces this
        // frame on each pass.
        m_badge = new LumbrixNetworkStatusView(os::Rect(bar.maxX() - kBadgeFolded - 5 - 40, 2, kBadgeFolded, 31));
        m_badge->networkStatusButton()->addTarget(
            whileAlive([](LumbrixClassLayout& self, os::Control&) { self.badgeTapped(); }),
            os::ControlEventTouchUpInside);
        m_badge->setHidden(true);
    }
    return m_badge;
}

os::ScrollView* LumbrixClassLayout::pages() {
    if (!m_pages) {
        const os::Rect screen = os::Screen::main().bounds();
        // Checks the slide area itself, so pages built before it start right below a tab bar at
        // the top, at y = 35.
        const double top = (m_slides ? m_slides->frame().maxY() : 0) + kTabBarHeight;
        m_pages = UIScrollViewLumbrixScrollView::initScrollViewWithTarget(
            m_pagesDelegate, os::Rect(0, top, screen.width(), screen.height() - top));
    }
    return m_pages;
}

os::View* LumbrixClassLayout::shadowView() {
    if (!m_shadow)
        m_shadow = UIViewLumbrixView::initShadowViewWithFrame(pages()->frame());
    return m_shadow;
}

LumbrixTextfieldView* LumbrixClassLayout::chatBar() {
    if (!m_chatBar) {
        const os::Rect area = pages()->frame();
        m_chatBar = new LumbrixTextfieldView(os::Rect(0, area.height() - kInputBarHeight, area.width(), kInputBarHeight));
        // The member is already set when the hook runs, so a set-up that asks for chatBar() again
        // gets this bar and does not build a second one. The other two bars follow the same order.
        m_hooks.setUpChatBar(m_chatBar);
    }
    return m_chatBar;
}

LumbrixTextfieldView* LumbrixClassLayout::askBar() {
    if (!m_askBar) {
        const os::Rect area = pages()->frame();
        // Placed one screen width to the right, on the second page of the paged area. layOut()
        // uses the area's own width for this, which is narrower in landscape.
        m_askBar = new LumbrixTextfieldView(os::Rect(os::Screen::main().bounds().width(),
                                                     area.height() - kInputBarHeight, area.width(), kInputBarHeight));
        m_hooks.setUpAskBar(m_askBar);
    }
    return m_askBar;
}

LumbrixTextfieldView* LumbrixClassLayout::wideBar() {
    if (!m_wideBar) {
        const os::Rect area = pages()->frame();
        // Uses the lower edge of the paged area and not its height, so unlike the chat bar this
        // frame is in the coordinates that hold the paged area.
        m_wideBar = new LumbrixTextfieldView(
            os::Rect(0, area.maxY() - kInputBarHeight, os::Screen::main().bounds().width(), kInputBarHeight));
        m_hooks.setUpWideBar(m_wideBar);
        m_wideBar->setHidden(true);
    }
    return m_wideBar;
}

os::View* LumbrixClassLayout::chatPanel() {
    if (!m_chatPanel)
        m_chatPanel = UIViewLumbrixView::initExpressionViewWithFrame(chatBar()->frame(), m_hooks.emojiAction());
    return m_chatPanel;
}

os::View* LumbrixClassLayout::widePanel() {
    if (!m_widePanel)
        m_widePanel = UIViewLumbrixView::initExpressionViewWithFrame(slidesFrame(), m_hooks.emojiAction());
    return m_widePanel;
}

os::Label* LumbrixClassLayout::flowerHint() {
    // The width starts at zero; layOutFlowerHint() gives the label its real size and place.
    if (!m_flowerHint)
        m_flowerHint = UILabelLumbrixLabel::initFlowerTipsLabelWithFrame(os::Rect(0, pages()->frame().height(), 0, 25));
    return m_flowerHint;
}

os::Label* LumbrixClassLayout::tipsLabel() {
    if (!m_tips) {
        m_tips = new os::Label(os::Rect(0, messageView()->frame().maxY(), 100, 30));
        m_tips->setTextColor(os::white());
        m_tips->setBackgroundColor(os::rgb(255, 0, 0));
        m_tips->setTextAlignment(os::TextAlignment::Center);
        m_tips->setFont(os::systemFont(14));
    }
    return m_tips;
}

void LumbrixClassLayout::removeTips() {
    if (!m_tips)
        return;
    m_tips->removeFromSuperview();
    // Deletion waits for the event loop, so code still using the label in this call is not cut
    // off. Clearing the pointer at once lets tipsLabel() build a new one straight away.
    m_tips->deleteLater();
    m_tips = nullptr;
}

os::View* LumbrixClassLayout::coverView() {
    if (!m_cover) {
        m_cover = new os::View(root()->frame());
        m_cover->setBackgroundColor(os::white());
        QPointer<os::View> cover = m_cover;
        QPointer<LumbrixClassLayout> self(this);
        // May run later from the main queue, when the layout, the cover or the root view could be
        // gone, hence the three checks. A caller on another thread can get the cover back before
        // it is attached.
        auto attach = [self, cover] {
            if (!self || !cover || !self->root())
                return;
            cover->setHidden(true);
            self->root()->addSubview(cover);
        };
        if (os::isMainThread())
            attach();
        else
            os::dispatchMain(attach);
    }
    return m_cover;
}

// ---- The layout pass ----

void LumbrixClassLayout::layOut(bool portrait) {
    m_landscape = !portrait;
    const os::Rect bounds = root()->bounds();
    const os::Rect screen = os::Screen::main().bounds();

    // Everything below is derived from this frame, so it comes first. A root view of 812 x 375 in
    // landscape gives slides 568.4 wide and leaves 243.6 for the tab bar and lists.
    m_slides->setFrame(portrait ? os::Rect(0, 0, bounds.width(), bounds.width() * 3 / 4)
                                : os::Rect(0, 0, bounds.width() * 7 / 10, bounds.height()));
    const os::Rect slides = m_slides->frame();
    messageView()->setFrame(os::Rect(0, 0, slides.width(), LumbrixMessageView::kHeight));
    const os::Rect tools = functionView()->frame();
    functionView()->setFrame(
        os::Rect(portrait ? slides.width() - 60 : 10, messageView()->frame().maxY(), 35, tools.height()));
    hornView()->setFrame(
        os::Rect(0, slides.maxY() - LumbrixHornView::kHeight, slides.width(), LumbrixHornView::kHeight));
    hornView()->rollLabelAddAnimation();

    tabBar()->setFrame(portrait ? os::Rect(0, slides.maxY(), bounds.width(), kTabBarHeight)
                                : os::Rect(slides.maxX(), 0, bounds.width() - slides.maxX(), kTabBarHeight));
    layoutTabs();

    cameraLayout(portrait);

    // The space left under the tab bar. A 375 x 812 portrait screen gives y = 316.25 and a height
    // of 495.75; an 812 x 375 landscape root view gives x = 568.4, y = 35 and 243.6 x 340.
    const os::Rect area = portrait ? os::Rect(0, slides.maxY() + kTabBarHeight, screen.width(),
                                              screen.height() - slides.maxY() - kTabBarHeight)
                                   : os::Rect(slides.maxX(), tabBar()->frame().maxY(), bounds.width() - slides.maxX(),
                                              bounds.height() - tabBar()->frame().height());
    pages()->setFrame(area);
    // One area width for each page, so three pages of 243.6 make 730.8. The offset then goes back
    // to the first page, as an old offset would not fit the new width.
    pages()->setContentSize(os::Size{area.width() * double(m_pageCount), area.height()});
    pages()->setContentOffset(os::Point{0, 0});
    pageLayout();
    shadowView()->setFrame(area);

    chatBar()->setFrame(os::Rect(0, area.height() - kInputBarHeight, area.width(), kInputBarHeight));
    // A layout pass empties all three input fields, so a half-typed message does not survive a
    // turn. The send buttons go away along with the text.
    chatBar()->myTextField()->setText(QString());
    askBar()->setFrame(os::Rect(area.width(), area.height() - kInputBarHeight, area.width(), kInputBarHeight));
    askBar()->myTextField()->setText(QString());
    chatBar()->showSendButton(false);
    askBar()->askTFFrameChanged();

    const os::Rect chat = chatBar()->frame();
    os::Rect panel = chatPanel()->frame();
    // The panel keeps its size and stands on the chat bar, its lower edge reaching 5 below the
    // bar's top.
    chatPanel()->setFrame(os::Rect(chat.minX(), chat.minY() - panel.height() + 5, panel.width(), panel.height()));
    panel = widePanel()->frame();
    widePanel()->setFrame(
        os::Rect(slides.maxX(), chat.minY() - panel.height() + 5 + 33, panel.width(), panel.height()));

    // In landscape this covers the chat bar of the first page exactly: with the area at y = 35 and
    // 340 high, y is 375 - 50 = 325, and the chat bar's 290 inside the area is also 35 + 290.
    wideBar()->setFrame(os::Rect(slides.maxX(), area.maxY() - kInputBarHeight, area.width(), kInputBarHeight));
    wideBar()->myTextField()->setText(QString());
    wideBar()->setHidden(portrait);
    wideBar()->showSendButton(false);

    coverView()->setFrame(os::Rect(0, 0, bounds.width(), bounds.height()));
    if (m_hooks.layOutPopups)
        m_hooks.layOutPopups(bounds, portrait);

    layOutFlowerHint(area);

    // Must be set before badgeLayout(), which subtracts it from the tab bar's right end.
    m_extraValue = portrait ? 40 : 10;
    badgeLayout(portrait);
    saveSlidesFrame();
}

void LumbrixClassLayout::saveSlidesFrame() { m_savedSlidesFrame = slidesFrame(); }

void LumbrixClassLayout::layOutFlowerHint(const os::Rect& area) {
    // The label is sized from the fixed sample, not from its current text, so its width does not
    // depend on what it shows at the time of the pass.
    const QFontMetricsF metrics(os::systemFont(12));
    const QRectF hint = metrics.boundingRect(QRectF(0, 0, os::Screen::main().bounds().width() - 10, 25),
                                             Qt::TextSingleLine, layoutFlowerHintSample());
    const double tw = hint.width();
    // Ends 10 from the right edge. Its top is 75 above the bottom of the area, so 25 above the 50
    // high input strip.
    flowerHint()->setFrame(os::Rect(area.width() - tw - 10, area.height() - 75, tw, hint.height()));
    const QList<os::View*> hintParts = flowerHint()->subviews();
    if (!hintParts.isEmpty()) {
        const os::Rect label = flowerHint()->frame();
        // The first subview hangs just below the label, outside its bounds, with its right edge 15
        // from the label's.
        hintParts.first()->setFrame(os::Rect(label.width() - 25, label.height(), 10, 5));
    }
}

void LumbrixClassLayout::layoutTabs() {
    const os::Rect bar = tabBar()->frame();
    // Tabs are 60 wide while four of them fit (4 x 60 = 240); a narrower bar is shared out evenly.
    // A bar of 200 gives 50 each with four pages and about 66.7 with three. The page count must
    // not be zero here.
    const double b = bar.width() < 240 ? bar.width() / double(m_pageCount) : 60;
    for (int i = 0; i < m_pageCount; ++i) {
        os::View* button = tabBar()->viewWithTag(kTabButtonTag + i);
        if (!button)
            continue;
        const os::Rect frame = button->frame();
        button->setFrame(os::Rect(i * b, frame.minY(), b, frame.height()));
        // The dot's gap from the right edge shrinks with the tab: x is 50 in a tab of 60 and 40.5
        // in one of 50. The second test guards against the search returning the button itself.
        if (os::View* dot = button->viewWithTag(kTabDotTag + i); dot && dot != button)
            dot->setFrame(os::Rect(b - 7 - 3 * b / 60, 7, 6, 6));
    }
    const os::Rect line = underline()->frame();
    underline()->setFrame(os::Rect(line.minX(), line.minY(), b, line.height()));
}

void LumbrixClassLayout::cameraLayout(bool portrait) {
    if (!m_camera)
        return;
    // The transform is reset first because cameraFrame() reads the window's current size once it
    // is on screen; that size is then the untransformed one.
    m_camera->setTransform(QTransform());
    m_camera->setFrame(cameraFrame(portrait));
}

void LumbrixClassLayout::pageLayout() {
    const os::Rect area = pages()->frame();
    for (int i = 0; i < m_pageCount; ++i) {
        os::View* pageView = pages()->viewWithTag(kPageTag + i);
        if (!pageView || pageView == pages())
            continue;
        // Every page but the notice page leaves 50 free at the bottom for the input strip. In an
        // area of 243.6 x 340, page 0 is 290 high, and page 2 starts at 487.2 with the full 340.
        const double height = i == kLayoutNoticePage ? area.height() : area.height() - kInputBarHeight;
        pageView->setFrame(os::Rect(i * area.width(), 0, area.width(), height));
        if (auto* list = qobject_cast<RootTableViewController*>(os::ViewController::controllerOfView(pageView))) {
            // Cell heights are worked out again after the new frame is set and before the reload,
            // so the reloaded rows do not use heights for the old width. Pages with another kind
            // of controller just get their frame.
            list->recalculateCellHeight();
            list->tableView()->reloadData();
        }
    }
}

void LumbrixClassLayout::badgeLayout(bool portrait) {
    LumbrixNetworkStatusView* badge = networkStatusView();
    const os::Rect bar = tabBar()->frame();
    const double y = portrait ? 2 : chatBar()->frame().minY() - 5;
    // The badge changes its parent with the orientation, and its frame is set afterwards in the
    // new parent's coordinates. Its right edge lands at 375 - 5 - 40 = 330 in a portrait bar of
    // 375, and at 812 - 5 - 10 = 797 in landscape.
    if (portrait)
        tabBar()->addSubview(badge);
    else
        root()->addSubview(badge);
    badge->setFrame(os::Rect(bar.maxX() - kBadgeFolded - 5 - m_extraValue, y, kBadgeFolded, 31));
    badge->networkStatusButton()->setCornerRadius(portrait ? 5 : 15);
}

// ---- Orientation switches ----

void LumbrixClassLayout::turn(bool portrait) {
    // The mutex is recursive, so code called back on this thread during the switch can take lock()
    // again without a deadlock.
    QMutexLocker locker(&m_lock);
    os::StatusBar& bar = os::StatusBar::shared();
    // Read before the status bar is turned, so orientation() reports the state that was left.
    m_orientation = qint64(bar.orientation());
    const bool upright = bar.orientation() == os::DeviceOrientation::Portrait;
    const os::DeviceOrientation turned = portrait ? os::DeviceOrientation::Portrait : os::DeviceOrientation::LandscapeLeft;
    // The status bar turns the window and the main screen with it.
    if (upright != portrait)
        bar.setOrientation(turned, portrait);
    // Skipped in one case: landscape is asked for while the status bar is already out of portrait.
    if (portrait || upright)
        m_hooks.setStatusBarHidden(true);
    // The bounds have to be read after the status bar has turned, or the root view would get the
    // size of the old orientation. The root view keeps its origin.
    const os::Rect screen = os::Screen::main().bounds();
    root()->setFrame(os::Rect(root()->frame().origin, screen.size));
    os::DeviceOrientationSource::current().setOrientation(turned);
    layOut(portrait);
}

// ---- Tab bar and network badge ----

void LumbrixClassLayout::tabTapped(os::Button& tab) {
    // Clears all the tabs in use first, so that exactly the tapped one ends up selected.
    for (int i = 0; i < m_pageCount; ++i) {
        if (auto* other = qobject_cast<os::Button*>(tabBar()->viewWithTag(kTabButtonTag + i)))
            other->setSelected(false);
    }
    tab.setSelected(true);
    // A dot's tag is its tab's tag plus 100, so tab 101 has dot 201; this relies on kTabDotTag
    // staying 100 above kTabButtonTag.
    if (os::View* dot = tab.viewWithTag(tab.tag() + 100); dot && dot != &tab)
        dot->setHidden(true);
    // The distance from kTabButtonTag is the page index: tab 102 in an area 243.6 wide scrolls to
    // 487.2.
    pages()->setContentOffset(os::Point{pages()->frame().width() * double(tab.tag() - kTabButtonTag), 0}, false);
    // The notice page takes the full height with no input strip, so the keyboard is put away
    // there.
    if (tab.tag() == kTabButtonTag + kLayoutNoticePage)
        os::Keyboard::endEditing(root());
}

void LumbrixClassLayout::badgeTapped() { networkStatusView()->toggleOpen(); }
