/*
 * Builds a paged grid of icon buttons with titles and reports taps to a delegate. The item list is
 * only stored when set; entering a superview or an explicit reloadData() turns it into item views
 * on the scroll view. Each button carries its item's index as its tag, and a tap uses that tag to
 * find the item in the current list. Page positions, content width and the indicator's page count
 * all derive from the same items-per-page number, so they must change together.
 */
#include "ChatKit/QVShareMenuView.h"

#include "ChatKit/QVPanelPaging.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"

namespace {
// The cell size handed to the frame calculation. It has to match the fixed 60 x 80 layout inside
// QVShareMenuItemView, whose subviews are placed from its own constants and not from the frame.
constexpr double kItemWidth = 60;
constexpr int kItemHeight = 80;
constexpr double kPaddingY = 10;
}  // namespace

// Lays the button and the title out from kWidth and kHeight, whatever frame comes in: the title
// gets the 20 points left under the square button.
QVShareMenuItemView::QVShareMenuItemView(const os::Rect& frame) : os::View(frame) {
    m_shareMenuItemButton = new os::Button(os::Rect(0, 0, kWidth, kWidth));
    m_shareMenuItemButton->setBackgroundColor(os::clearColor());
    m_shareMenuItemButton->setCornerRadius(5);
    m_shareMenuItemButton->setBorderColor(os::rgbF(0.667, 0.667, 0.667));
    m_shareMenuItemButton->setBorderWidth(0.5);
    addSubview(m_shareMenuItemButton);
    m_shareMenuItemTitleLabel = new os::Label(os::Rect(0, kWidth, kWidth, kHeight - kWidth));
    m_shareMenuItemTitleLabel->setBackgroundColor(os::clearColor());
    m_shareMenuItemTitleLabel->setTextColor(os::black());
    m_shareMenuItemTitleLabel->setFont(os::systemFont(12));
    m_shareMenuItemTitleLabel->setTextAlignment(os::TextAlignment::Center);
    addSubview(m_shareMenuItemTitleLabel);
}

QVShareMenuView::QVShareMenuView(const os::Rect& frame) : os::View(frame) { setup(); }

QVShareMenuView::~QVShareMenuView() {
    // Detached first so that no scroll callback reaches a half-destroyed menu. The QPointer is
    // null if the scroll view has already gone.
    if (m_shareMenuScrollView)
        m_shareMenuScrollView->setDelegate(nullptr);
}

int QVShareMenuView::columns() { return os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad ? 10 : 4; }

void QVShareMenuView::setup() {
    setAutoresizingMask(os::AutoresizingFlexibleWidth);
    const double width = bounds().width();
    // The indicator takes the bottom 30 points and the pages the rest; a menu lower than that gets
    // pages of height 0, not a negative one.
    const double pagesHeight = std::max(0.0, bounds().height() - kPageControlHeight);
    if (!m_shareMenuScrollView) {
        m_shareMenuScrollView = new os::ScrollView(os::Rect(0, 0, width, pagesHeight));
        m_shareMenuScrollView->setBackgroundColor(backgroundColor());
        m_shareMenuScrollView->setDelegate(this);
        m_shareMenuScrollView->setPagingEnabled(true);
        m_shareMenuScrollView->setShowsHorizontalScrollIndicator(false);
        m_shareMenuScrollView->setShowsVerticalScrollIndicator(false);
        addSubview(m_shareMenuScrollView);
    }
    if (!m_shareMenuPageControl) {
        m_shareMenuPageControl = new os::PageControl(os::Rect(0, pagesHeight, width, kPageControlHeight));
        m_shareMenuPageControl->setBackgroundColor(backgroundColor());
        m_shareMenuPageControl->setHidesForSinglePage(true);
        m_shareMenuPageControl->setDefersCurrentPageDisplay(true);
        addSubview(m_shareMenuPageControl);
    }
}

void QVShareMenuView::didMoveToSuperview() {
    os::View::didMoveToSuperview();
    // Leaving a superview also lands here, with superview() null and nothing to lay out. Items set
    // while the menu is already in place need a reloadData() from the caller.
    if (superview())
        reloadData();
}

// The row counts on across pages, so the rows of earlier pages are subtracted for y, while x moves
// on by one menu width a page. With a width of 320, 4 by 2 items and paddingX 10, item 9 on page 1
// has row 2 and column 1: x = 80 + 10 + 320 = 410 and y = 0 * 90 + 10 = 10.
os::Rect QVShareMenuView::getFrameWithPerRowItemCount(int perRowItemCount, int perColumItemCount, double itemWidth,
                                                      int itemHeight, double paddingX, double paddingY, int index,
                                                      int page) const {
    const int row = index / perRowItemCount;
    const int column = index % perRowItemCount;
    const double x = column * (2 * paddingX + itemWidth) + paddingX + page * bounds().width();
    const double y = (row - perColumItemCount * page) * (itemHeight + paddingY) + paddingY;
    return {x, y, itemWidth, double(itemHeight)};
}

void QVShareMenuView::reloadData() {
    if (m_shareMenuItems.isEmpty())
        return;
    QVRemoveContentViews(m_shareMenuScrollView);
    const double width = bounds().width();
    const int perRow = columns();
    const int perPage = kRows * perRow;
    // Half of what a column leaves beside the item: 320 / 4 = 80 gives 10 on each side.
    const double paddingX = (width / perRow - kItemWidth) / 2;
    // The tap handlers hold the menu weakly, so a button that outlives it does nothing.
    QPointer<QVShareMenuView> self(this);
    for (int i = 0; i < m_shareMenuItems.size(); ++i) {
        const QVShareMenuItem& item = m_shareMenuItems[i];
        auto* itemView = new QVShareMenuItemView(getFrameWithPerRowItemCount(
            perRow, kRows, kItemWidth, kItemHeight, paddingX, kPaddingY, i, i / perPage));
        if (item.titleColor)
            itemView->shareMenuItemTitleLabel()->setTextColor(*item.titleColor);
        if (item.titleFont)
            itemView->shareMenuItemTitleLabel()->setFont(*item.titleFont);
        os::Button* button = itemView->shareMenuItemButton();
        button->setTag(i);
        button->addTarget(
            [self](os::Control& sender) {
                if (self)
                    self->shareMenuItemButtonClicked(static_cast<os::Button*>(&sender));
            },
            os::ControlEventTouchUpInside);
        button->setImage(item.normalIconImage, os::ControlStateNormal);
        itemView->shareMenuItemTitleLabel()->setText(item.title);
        m_shareMenuScrollView->addSubview(itemView);
    }
    const int count = int(m_shareMenuItems.size());
    // Rounds up: 9 items at 8 a page give 1 full page and 1 for the rest.
    const int pages = count / perPage + (count % perPage ? 1 : 0);
    m_shareMenuPageControl->setNumberOfPages(pages);
    m_shareMenuScrollView->setContentSize({width * pages, m_shareMenuScrollView->bounds().height()});
}

void QVShareMenuView::shareMenuItemButtonClicked(os::Button* sender) {
    if (!sender || !m_delegate)
        return;
    const int index = sender->tag();
    // The list may have been replaced by a shorter one since the buttons were tagged, so the tag
    // is checked against the current list.
    if (index >= 0 && index < m_shareMenuItems.size())
        m_delegate->didSelecteShareMenuItem(m_shareMenuItems[index], index);
}

void QVShareMenuView::scrollViewDidEndDecelerating(os::ScrollView* scrollView) {
    m_shareMenuPageControl->setCurrentPage(QVPageForScrollView(scrollView));
}
