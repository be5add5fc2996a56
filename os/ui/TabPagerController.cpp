/*
 * Keeps a bar of titles and a sideways paged scroll view in step around one current page index.
 * reloadData() reads the count and titles; loadPage() fetches a controller when its page comes
 * into view or becomes current. Title taps, selectPage() and the end of a drag all lead to
 * changeCurrentPage(), which swaps the appearance, restyles the titles and calls the handler,
 * while plain scrolling only loads pages and moves the underline. The frames worked out by
 * layoutTitles() serve the underline, the tap test and scrolling a title into view. The views are
 * null until loadView(), so the style setters store their value and touch views only when they
 * exist.
 */
#include "os/ui/TabPagerController.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace os {

namespace {
// Straight-line blend, with t from 0 (a) to 1 (b): lerp(10, 20, 0.25) is 12.5.
double lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

// The root view lays the pager out whenever its own layout runs.
class TabPagerController::RootView : public View {
public:
    RootView(TabPagerController* owner, const Rect& frame) : View(frame), m_owner(owner) {}
    void layoutSubviews() override { m_owner->layoutPager(); }

private:
    TabPagerController* m_owner;
};

TabPagerController::TabPagerController(QObject* owner)
    : ViewController(owner),
      m_titleColor(rgb(51, 51, 51)),
      m_selectedTitleColor(rgb(255, 114, 0)),
      m_titleFont(systemFont(15)),
      m_selectedTitleFont(systemFont(15, FontWeight::Medium)),
      m_titleBarColor(white()),
      m_underlineColor(rgb(255, 114, 0)) {}

TabPagerController::~TabPagerController() {
    // The scroll views go with the root view, after this subclass is gone:
    // they must not call back into it. A root view already gone took them along.
    if (viewIfLoaded() && m_content)
        m_content->setDelegate(nullptr);
}

void TabPagerController::loadView() {
    auto* root = new RootView(this, Screen::main().bounds());
    root->setBackgroundColor(white());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    m_content = new ScrollView();
    m_content->setPagingEnabled(true);
    m_content->setShowsHorizontalScrollIndicator(false);
    m_content->setShowsVerticalScrollIndicator(false);
    // The title bar gets no delegate, so scrolling the titles sideways never loads or changes a
    // page.
    m_content->setDelegate(this);
    root->addSubview(m_content);

    m_titleBar = new ScrollView();
    m_titleBar->setShowsHorizontalScrollIndicator(false);
    m_titleBar->setShowsVerticalScrollIndicator(false);
    m_titleBar->setBackgroundColor(m_titleBarColor);
    m_titleBar->addGestureRecognizer(
        new TapGestureRecognizer([this](GestureRecognizer& recognizer) { handleTitleTap(recognizer); }));
    root->addSubview(m_titleBar);

    m_separator = new View();
    m_separator->setBackgroundColor(rgb(229, 229, 229));
    // A child of the root rather than of the title bar, so it stays put while the titles scroll;
    // added after the bar because it overlaps the bar's last half point.
    root->addSubview(m_separator);

    m_underline = new View();
    m_underline->setBackgroundColor(m_underlineColor);
    // Inside the bar's content, so it scrolls along with the titles it marks.
    m_titleBar->addSubview(m_underline);

    setView(root);
    // The data source may have been set before the view existed; its titles get their labels here.
    // The underline must already be in the bar, since the labels are inserted below it.
    rebuildTitles();
}

void TabPagerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The current page must exist before the appearance is forwarded to it.
    view()->layoutIfNeeded();
    // The layout makes no page while the width is zero, so the current one is asked for directly;
    // if it exists already, this does nothing.
    if (m_count > 0)
        loadPage(m_current);
}

void TabPagerController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A current page made after the appearance began was begun on its own.
    if (ViewController* page = controllerForPageIfLoaded(m_current); page && page->isAppearing())
        page->endAppearanceTransition();
}

// Neighbours made during a drag stay loaded but get no appearance calls until they become current.
QList<ViewController*> TabPagerController::childrenForAppearance() const {
    if (ViewController* page = controllerForPageIfLoaded(m_current))
        return {page};
    return {};
}

// Giving the same source again still reloads and drops the pages already made.
void TabPagerController::setDataSource(TabPagerDataSource* dataSource) {
    m_dataSource = dataSource;
    reloadData();
}

void TabPagerController::reloadData() {
    for (ViewController* page : m_pages) {
        if (!page)
            continue;
        // A page on screen gets its full disappearance before it leaves, which keeps its
        // appearance calls in pairs.
        if (page->isOnScreen()) {
            page->beginAppearanceTransition(false, false);
            page->endAppearanceTransition();
        }
        page->willMoveToParentViewController(nullptr);
        if (View* pageView = page->viewIfLoaded())
            pageView->removeFromSuperview();
        page->removeFromParentViewController();
        // Comes last, when neither the view tree nor the parent link is needed any more.
        release(page);
    }
    // Without a data source, or with a negative count, the pager has no pages.
    m_count = m_dataSource ? std::max(0, m_dataSource->numberOfPagesInTabPager(this)) : 0;
    m_titles.clear();
    for (int i = 0; i < m_count; ++i)
        m_titles << m_dataSource->tabPagerTitleForPage(this, i);
    m_pages.assign(size_t(m_count), nullptr);
    // Keeps the place where it can: with page 4 current and 3 pages left, page 2 becomes current.
    // The page change handler is not called for this.
    m_current = m_count > 0 ? std::clamp(m_current, 0, m_count - 1) : 0;
    if (isViewLoaded()) {
        rebuildTitles();
        view()->setNeedsLayout();
        // Laid out at once as well, so the new title frames are in place when reloadData()
        // returns.
        layoutPager();
    }
}

// --- layout ------------------------------------------------------------------

void TabPagerController::layoutPager() {
    if (!m_content)
        return;
    // Setting the frame, content size and offset can report scrolling halfway through; the flag
    // makes scrollViewDidScroll() ignore that, and the two calls after the flag is cleared do its
    // work once on finished geometry.
    m_layingOut = true;
    const Rect bounds = view()->bounds();
    const double width = bounds.width();
    m_titleBar->setFrame({0, 0, width, m_titleBarHeight});
    m_separator->setFrame({0, m_titleBarHeight - 0.5, width, 0.5});
    // A view lower than the bar gives pages of height 0, not a negative one: 30 high with a 44 bar
    // would give -14.
    const double pageHeight = std::max(0.0, bounds.height() - m_titleBarHeight);
    m_content->setFrame({0, m_titleBarHeight, width, pageHeight});
    m_content->setContentSize({width * m_count, pageHeight});
    for (int i = 0; i < m_count; ++i) {
        if (ViewController* page = m_pages[size_t(i)])
            page->view()->setFrame({width * i, 0, width, pageHeight});
    }
    // A drag or deceleration keeps its own offset. Otherwise the offset is set to the current page
    // again, as a new width moves it: page 2 starts at 640 with a width of 320 but at 800 with
    // 400.
    if (!m_content->isDragging() && !m_content->isDecelerating())
        m_content->setContentOffset({width * m_current, 0});
    layoutTitles();
    m_layingOut = false;
    loadVisiblePages();
    updateUnderline();
}

// Needs the title bar and underline, so it is called only from loadView() or once the view is
// loaded.
void TabPagerController::rebuildTitles() {
    // The labels leave the bar now but are destroyed later, from the event loop.
    for (Label* label : std::as_const(m_titleLabels))
        label->deleteLater(), label->removeFromSuperview();
    m_titleLabels.clear();
    for (const QString& title : std::as_const(m_titles)) {
        auto* label = new Label();
        label->setText(title);
        label->setTextAlignment(TextAlignment::Center);
        m_titleBar->insertSubviewBelow(label, m_underline);
        m_titleLabels << label;
    }
    updateTitleStates();
    layoutTitles();
}

// Places the titles from left to right and records their frames, index by index with the labels.
// With the default insets, spacing and padding, two texts 41.3 wide give items of 42 + 20 = 62, at
// 10 to 72 and 82 to 144, and a content width of 154.
void TabPagerController::layoutTitles() {
    if (!m_titleBar)
        return;
    m_titleFrames.clear();
    double x = m_titleInsets.left;
    const double y = m_titleInsets.top;
    const double height = std::max(0.0, m_titleBarHeight - m_titleInsets.top - m_titleInsets.bottom);
    for (int i = 0; i < m_titleLabels.size(); ++i) {
        Label* label = m_titleLabels[i];
        double width = m_itemWidth;
        // A width of 0 means sizing by the text.
        if (width <= 0) {
            // Wide enough for the text in either state, so a selection never clips it.
            const QFont shown = label->font();
            label->setFont(m_titleFont);
            double textWidth = label->sizeThatFits({0, height}).width;
            label->setFont(m_selectedTitleFont);
            textWidth = std::max(textWidth, label->sizeThatFits({0, height}).width);
            // Measuring left the selected font on the label; this puts back the one that
            // updateTitleStates() chose.
            label->setFont(shown);
            width = std::ceil(textWidth) + 2 * m_itemPadding;
        }
        if (i > 0)
            x += m_itemSpacing;
        const Rect frame{x, y, width, height};
        label->setFrame(frame);
        m_titleFrames.push_back(frame);
        x += width;
    }
    m_titleBar->setContentSize({x + m_titleInsets.right, m_titleBarHeight});
    updateUnderline();
}

Rect TabPagerController::titleFrameForPage(int index) const {
    if (index < 0 || size_t(index) >= m_titleFrames.size())
        return {};
    return m_titleFrames[size_t(index)];
}

Label* TabPagerController::titleLabelForPage(int index) const {
    return index >= 0 && index < m_titleLabels.size() ? m_titleLabels[index] : nullptr;
}

// Null both for an index out of range and for a page not made yet, so callers can pass m_current
// even with no pages.
ViewController* TabPagerController::controllerForPageIfLoaded(int index) const {
    return index >= 0 && size_t(index) < m_pages.size() ? m_pages[size_t(index)] : nullptr;
}

// The scroll view's bounds start at its offset, so they compare directly with the page frames.
// With a width of 320 and an offset of 100, 100 to 420 is visible, which makes pages 0 and 1.
void TabPagerController::loadVisiblePages() {
    if (!m_content || m_count == 0)
        return;
    const double width = m_content->bounds().width();
    if (width <= 0)
        return;
    const Rect visible = m_content->bounds();
    for (int i = 0; i < m_count; ++i) {
        const Rect page{width * i, 0, width, std::max(1.0, visible.height())};
        if (page.intersects(visible))
            loadPage(i);
    }
}

// Does nothing for a page already made, so callers need not check. When the source gives null the
// slot stays empty, and a later call asks again.
void TabPagerController::loadPage(int index) {
    if (index < 0 || index >= m_count || m_pages[size_t(index)] || !m_dataSource)
        return;
    ViewController* page = m_dataSource->tabPagerControllerForPage(this, index);
    if (!page) {
        qWarning("TabPagerController: the data source gave no controller for page %d", index);
        return;
    }
    // Recorded before the page's view is loaded and added, so a call that comes back here for the
    // same index stops at the check above.
    m_pages[size_t(index)] = page;
    addChildViewController(page);
    const double width = m_content->bounds().width();
    const double height = m_content->bounds().height();
    page->view()->setFrame({width * index, 0, width, height});
    m_content->addSubview(page->view());
    page->didMoveToParentViewController(this);
    // The pager's own appearance has already begun without this page, so the page is started by
    // itself. If the pager is still appearing, viewDidAppear() finishes it.
    if (index == m_current && (isAppeared() || isAppearing())) {
        page->beginAppearanceTransition(true, false);
        if (isAppeared())
            page->endAppearanceTransition();
    }
}

// Turns the scroll offset into a fractional page and blends the two title frames around it. With a
// width of 320 and an offset of 80 the position is 0.25; between items at 10 and 82, both 62 wide,
// the centre is 41 + 0.25 * 72 = 59.
void TabPagerController::updateUnderline() {
    if (!m_underline || !m_content)
        return;
    m_underline->setHidden(m_titleFrames.empty());
    if (m_titleFrames.empty())
        return;
    const double width = m_content->bounds().width();
    double position = width > 0 ? m_content->contentOffset().x / width : m_current;
    // Bouncing past an end gives positions below 0 or beyond the last page; the underline then
    // waits at the end title.
    position = std::clamp(position, 0.0, double(m_titleFrames.size() - 1));
    const int from = int(std::floor(position));
    // On the last page both frames are the same one and t is 0.
    const int to = std::min(from + 1, int(m_titleFrames.size()) - 1);
    const double t = position - from;
    const Rect a = m_titleFrames[size_t(from)], b = m_titleFrames[size_t(to)];
    const double itemWidth = lerp(a.width(), b.width(), t);
    const double lineWidth = m_underlineWidth > 0 ? m_underlineWidth : itemWidth;
    const double centerX = lerp(a.midX(), b.midX(), t);
    m_underline->setFrame({centerX - lineWidth / 2, m_titleBarHeight - m_underlineHeight, lineWidth, m_underlineHeight});
}

// Changes no frames: layoutTitles() leaves room for either font, so a new selection needs no new
// layout.
void TabPagerController::updateTitleStates() {
    for (int i = 0; i < m_titleLabels.size(); ++i) {
        Label* label = m_titleLabels[i];
        const bool selected = i == m_current;
        label->setTextColor(selected ? m_selectedTitleColor : m_titleColor);
        label->setFont(selected ? m_selectedTitleFont : m_titleFont);
    }
}

// --- page changes ------------------------------------------------------------

void TabPagerController::selectPage(int index, bool animated) {
    if (m_count == 0)
        return;
    // With 3 pages, index 9 selects page 2 and -1 selects page 0.
    index = std::clamp(index, 0, m_count - 1);
    changeCurrentPage(index);
    if (!m_content)
        return;
    const Point target{m_content->bounds().width() * index, 0};
    // Tested apart from the page change: selecting the page that is already current still brings a
    // shifted offset back to it.
    if (m_content->contentOffset() == target)
        return;
    // The move's own scroll reports only move the underline: the change is reported above.
    m_content->setContentOffset(target, animated);
}

void TabPagerController::changeCurrentPage(int index) {
    // Several paths may report the same page; stopping here is what keeps each change to a single
    // report.
    if (index == m_current)
        return;
    ViewController* old = controllerForPageIfLoaded(m_current);
    // Made while not yet current, so that its appearance comes in order below.
    loadPage(index);
    // Set before the appearance calls and the handler, so code they run already reads the new page
    // from currentPage().
    m_current = index;
    ViewController* now = controllerForPageIfLoaded(index);
    // The calls interleave: old will disappear, new will appear, old did disappear, new did
    // appear. While the pager is off screen none are sent; the new page then appears with the
    // pager.
    if (isAppeared()) {
        if (old)
            old->beginAppearanceTransition(false, false);
        if (now)
            now->beginAppearanceTransition(true, false);
        if (old)
            old->endAppearanceTransition();
        if (now)
            now->endAppearanceTransition();
    }
    updateTitleStates();
    if (m_titleBar && size_t(index) < m_titleFrames.size()) {
        // Keep the selected title in view, with its neighbour's spacing around it.
        const Rect frame = m_titleFrames[size_t(index)];
        m_titleBar->scrollRectToVisible(frame.insetBy(-m_itemSpacing, 0), false);
    }
    // Called last, when the titles and pages already show the new state.
    if (m_onPageChange)
        m_onPageChange(index);
}

void TabPagerController::handleTitleTap(GestureRecognizer& recognizer) {
    if (recognizer.state() != GestureRecognizer::State::Ended)
        return;
    const Point location = recognizer.locationInView(m_titleBar);
    for (size_t i = 0; i < m_titleFrames.size(); ++i) {
        // Each title also takes half the gap on either side. With a spacing of 10, items at 10 to
        // 72 and 82 to 144 answer to 5 to 77 and 77 to 149; the right edge is excluded, so a tap
        // at exactly 77 goes to the second.
        const Rect hit = m_titleFrames[i].insetBy(-m_itemSpacing / 2, 0);
        if (location.x >= hit.minX() && location.x < hit.maxX()) {
            selectPage(int(i), true);
            return;
        }
    }
}

// Pages are made as they slide in, but the current page changes only when the movement ends.
void TabPagerController::scrollViewDidScroll(ScrollView*) {
    if (m_layingOut)
        return;
    loadVisiblePages();
    updateUnderline();
}

// A drag that stops dead has no deceleration to end, so the page is settled here.
void TabPagerController::scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) {
    if (!willDecelerate)
        scrollViewDidEndDecelerating(scrollView);
}

void TabPagerController::scrollViewDidEndDecelerating(ScrollView* scrollView) {
    const double width = scrollView->bounds().width();
    if (width <= 0 || m_count == 0)
        return;
    // Takes the nearest page: an offset of 500 with a width of 320 is 1.56, so page 2.
    changeCurrentPage(std::clamp(int(std::lround(scrollView->contentOffset().x / width)), 0, m_count - 1));
}

// --- appearance of the bar ------------------------------------------------------

void TabPagerController::setTitleBarHeight(double height) {
    m_titleBarHeight = std::max(0.0, height);
    if (isViewLoaded())
        layoutPager();
}

void TabPagerController::setTitleInsets(const EdgeInsets& insets) {
    m_titleInsets = insets;
    layoutTitles();
}

void TabPagerController::setItemWidth(double width) {
    m_itemWidth = std::max(0.0, width);
    layoutTitles();
}

void TabPagerController::setItemPadding(double padding) {
    m_itemPadding = std::max(0.0, padding);
    layoutTitles();
}

void TabPagerController::setItemSpacing(double spacing) {
    m_itemSpacing = std::max(0.0, spacing);
    layoutTitles();
}

void TabPagerController::setTitleColor(const QColor& color) {
    m_titleColor = color;
    updateTitleStates();
}

void TabPagerController::setSelectedTitleColor(const QColor& color) {
    m_selectedTitleColor = color;
    updateTitleStates();
}

// Item widths are measured with both fonts, so changing either one moves the titles.
void TabPagerController::setTitleFont(const QFont& font) {
    m_titleFont = font;
    updateTitleStates();
    layoutTitles();
}

void TabPagerController::setSelectedTitleFont(const QFont& font) {
    m_selectedTitleFont = font;
    updateTitleStates();
    layoutTitles();
}

void TabPagerController::setTitleBarBackgroundColor(const QColor& color) {
    m_titleBarColor = color;
    if (m_titleBar)
        m_titleBar->setBackgroundColor(color);
}

void TabPagerController::setUnderlineColor(const QColor& color) {
    m_underlineColor = color;
    if (m_underline)
        m_underline->setBackgroundColor(color);
}

void TabPagerController::setUnderlineHeight(double height) {
    m_underlineHeight = std::max(0.0, height);
    updateUnderline();
}

// A negative width becomes 0, which means the width of the item.
void TabPagerController::setUnderlineWidth(double width) {
    m_underlineWidth = std::max(0.0, width);
    updateUnderline();
}

}  // namespace os
