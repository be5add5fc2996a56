/*
 * Shows a short menu list in an overlay window beside an anchor. The constructors reduce the
 * anchor to a point and a direction and fill the per-row arrays; showing opens the window with
 * this controller as root, and loadView then creates the list with the frame from getViewFrame.
 * Row taps, background touches and rotation all lead to dismissWithAninamtionType, which lets one
 * dismissal through and ends by closing the overlay. Changes to a row's title, colour or dot go
 * into the arrays first and reach the cells through a reload.
 */
#include "Controllers/Common/TLPopoverView.h"

#include "Helpers/NSString+Extensions.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

#include <algorithm>

namespace {

const QColor kHighlightedText = os::rgb(255, 114, 0);
const QString kCellIdentifier = QStringLiteral("cell");

// Room for the icon, or none, beside the text; then the cell's margins.
constexpr double kImagePadding = 45;
constexpr double kTextPadding = 10;
constexpr double kCellMargins = 30;
// The box titles are measured in.
const QSizeF kTitleMeasureBox(300, 100);
// The red dot's centre, from the label's right end and top.
constexpr double kDotInsetFromListRight = 32;
constexpr double kDotTop = 16;

}  // namespace

TLPopoverRedDot::TLPopoverRedDot(os::Point center)
    : os::View(os::Rect(center.x - kDiameter / 2, center.y - kDiameter / 2, kDiameter, kDiameter)) {
    setBackgroundColor(os::rgb(255, 59, 48));
    setCornerRadius(kDiameter / 2);
    // Lets touches on the dot fall through to the row.
    setUserInteractionEnabled(false);
}

TLPopoverCell::TLPopoverCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {}

void TLPopoverCell::showRedDot(os::Point centerInLabel) {
    // Kept in the label's coordinates and converted at layout time, because the label's frame is
    // only settled then. An existing dot needs the new layout pass too, as its centre may have
    // changed.
    m_dotCenter = centerInLabel;
    if (!m_redDot) {
        m_redDot = new TLPopoverRedDot();
        contentView()->addSubview(m_redDot);
    }
    setNeedsLayout();
}

void TLPopoverCell::clearRedDot() {
    // Deleting null does nothing, so this can run for a row that had no dot.
    delete m_redDot;
    m_redDot = nullptr;
}

void TLPopoverCell::layoutSubviews() {
    // Must come first: it places the label that the dot's centre is converted from.
    os::TableViewCell::layoutSubviews();
    if (!m_redDot)
        return;
    const os::Point center = textLabel()->convertPointToView(m_dotCenter, contentView());
    const double d = TLPopoverRedDot::kDiameter;
    m_redDot->setFrame(os::Rect(center.x - d / 2, center.y - d / 2, d, d));
    contentView()->bringSubviewToFront(m_redDot);
}

// The popover's own view: clear, filling the window, holding only the
// list; a touch that ends on it outside the list closes the menu.
class TLPopoverView::BackView : public os::View {
public:
    BackView(TLPopoverView* owner, const os::Rect& frame) : os::View(frame), m_owner(owner) {}

    void touchesEnded(const std::vector<os::Touch>& touches) override {
        // Only the first touch is looked at, and the guarded owner makes a touch that arrives
        // after the menu is deleted do nothing.
        if (!touches.empty() && m_owner)
            m_owner->touchEndedOnBackground(touches.front().locationInView(this));
    }

private:
    QPointer<TLPopoverView> m_owner;
};

TLPopoverView::TLPopoverView(os::View* view, const QStringList& titles, const QStringList& images) {
    anchorOnView(view);
    setUpFromTitles(titles, images);
}

TLPopoverView::TLPopoverView(const std::vector<os::Touch>& event, const QStringList& titles,
                             const QStringList& images) {
    os::View* anchor = nullptr;
    // The first touch that has a view gives the anchor; with none, the anchor stays null.
    for (const os::Touch& touch : event) {
        if (touch.view) {
            anchor = touch.view;
            break;
        }
    }
    anchorOnView(anchor);
    setUpFromTitles(titles, images);
}

TLPopoverView::TLPopoverView(os::Point point, const QStringList& titles, const QStringList& images) {
    m_showPoint = point;
    // A bare point has no height to compare room around, so the list opens downward from it.
    m_isUpward = false;
    setUpFromTitles(titles, images);
}

// tableView() can create the list before loadView runs. Once it is a subview, its superview
// deletes it.
TLPopoverView::~TLPopoverView() {
    // A list never put in the view is still ours.
    if (m_tableView && !m_tableView->superview())
        delete m_tableView;
}

void TLPopoverView::anchorOnView(os::View* view) {
    // The view's frame in window coordinates; no view anchors at the origin.
    os::Rect frame;
    if (view)
        frame = view->superview() ? view->superview()->convertRectToView(view->frame(), nullptr) : view->frame();
    const double screenHeight = os::Screen::main().bounds().height();
    m_showPoint.x = frame.midX();
    const double above = frame.minY();
    const double below = screenHeight - frame.maxY();
    // The side with more room wins. With a screen 667 high and an anchor from 600 to 640 there is
    // 600 above and 27 below, so the list opens upward; a tie opens downward.
    m_isUpward = above > below;
    m_showPoint.y = m_isUpward ? frame.minY() - kMargin : frame.maxY() + kMargin;
}

void TLPopoverView::setUpFromTitles(const QStringList& titles, const QStringList& images) {
    // The titles must be in place before setTitleColor, which makes one colour entry per title.
    m_titleArray = titles;
    m_imageArray = images;
    m_backColor = os::white();
    setTitleColor(os::black());
    m_selectedIndex = -1;
    m_index = -1;
    m_maskRedArray.clear();
    for (qsizetype i = 0; i < titles.size(); ++i)
        m_maskRedArray.append(false);
}

void TLPopoverView::setBackColor(const QColor& color) {
    m_backColor = color;
    if (m_tableView)
        m_tableView->setBackgroundColor(color);
}

void TLPopoverView::setTitleColor(const QColor& color) {
    m_titleColor = color;
    // Drops the colours that reloadIndex gave to single rows.
    m_colorArray.clear();
    for (qsizetype i = 0; i < m_titleArray.size(); ++i)
        m_colorArray.append(color);
    reloadList();
}

void TLPopoverView::reloadList() {
    // Does not go through tableView(), so a change made before showing does not build the list
    // early.
    if (m_tableView)
        m_tableView->reloadData();
}

os::TableView* TLPopoverView::tableView() {
    if (m_tableView)
        return m_tableView;
    auto* table = new os::TableView(getViewFrame(), os::TableViewStyle::Plain);
    table->setRowHeight(kRowHeight);
    table->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    table->setBounces(false);
    table->setShowsVerticalScrollIndicator(false);
    table->setShowsHorizontalScrollIndicator(false);
    table->setScrollEnabled(false);
    table->setBackgroundColor(m_backColor);
    table->setCornerRadius(4);
    table->setMasksToBounds(true);
    // Dequeuing by this identifier depends on the registration, and so does the cast in
    // cellForRowAtIndexPath.
    table->registerClass<TLPopoverCell>(kCellIdentifier);
    table->setDataSource(this);
    table->setDelegate(this);
    m_tableView = table;
    return table;
}

os::Rect TLPopoverView::getViewFrame() {
    double textWidth = 0;
    const QFont font = os::systemFont(kTitleFontSize);
    for (const QString& title : m_titleArray)
        textWidth = std::max(textWidth, NSStringExtensions::getSizeWithFont(title, font, kTitleMeasureBox).width());
    // A widest title of 100 gives 100 + 45 + 30 = 175 with icons and 140 without.
    const double width = textWidth + (hasImages() ? kImagePadding : kTextPadding) + kCellMargins;

    // Asking for view() here could start loadView, which itself needs this frame; viewIfLoaded
    // avoids that loop.
    const os::View* view = viewIfLoaded();
    const os::Size area = view ? view->bounds().size : os::Screen::main().bounds().size;

    // Centred on the point, then pushed inside the margins. The right edge is checked last, so it
    // wins for a list too wide for both.
    double x = std::max(kMargin, m_showPoint.x - width / 2);
    if (x + width > area.width - kMargin)
        x = area.width - kMargin - width;

    const double height = m_titleArray.size() * kRowHeight;
    // Opening upward puts the list's bottom edge, not its top, on the point.
    double y = m_isUpward ? m_showPoint.y - height : m_showPoint.y;
    y = std::max(kMargin, y);
    if (y + height > area.height - kMargin)
        y = y - height - kMargin;
    return {x, y, width, height};
}

void TLPopoverView::loadView() {
    auto* back = new BackView(this, os::Screen::main().bounds());
    back->setBackgroundColor(os::clearColor());
    // Set before tableView() is called, so that getViewFrame measures this view.
    setView(back);
    back->addSubview(tableView());
}

void TLPopoverView::show() { showWithAnimationType(0); }

void TLPopoverView::showWithAnimationType(unsigned type) {
    // Showing a menu that is already open changes nothing, not even its animation type.
    if (m_overlay.window())
        return;
    // Remembered so that taps and rotation close the menu in the same way: 0 removes it at once,
    // other values animate.
    m_popoverAnimationType = type;
    m_dismissing = false;
    m_overlay.open(this, os::Screen::main().bounds());
}

void TLPopoverView::dismiss(bool animated) { dismissWithAninamtionType(animated ? 1 : 0); }

void TLPopoverView::dismissWithAninamtionType(unsigned type) {
    if (m_dismissing)
        return;
    // Set before the animation starts, so touches and rotation during it cannot start a second
    // dismissal.
    m_dismissing = true;
    // Without a loaded view there is nothing to animate, and asking for the list or the view would
    // build them just to remove them.
    if (type == 0 || !isViewLoaded()) {
        tearDownWindow();
        return;
    }
    os::TableView* list = tableView();
    const os::Rect frame = list->frame();
    // The completion block runs after the animation, when the menu may already be deleted.
    QPointer<TLPopoverView> self(this);
    os::animateWithSpring(
        kDismissDuration, 0, 0.9, 0.9, os::AnimationOptionCurveLinear,
        [&] {
            // The list's top moves to the show point while it fades: a list that opened upward
            // slides down to its anchor, and one that starts at the point fades in place.
            list->setFrame(os::Rect(frame.x(), m_showPoint.y, frame.width(), frame.height()));
            view()->setAlpha(0);
            list->setAlpha(0);
        },
        [self](bool) {
            if (self)
                self->tearDownWindow();
        });
}

void TLPopoverView::tearDownWindow() {
    m_overlay.close();
}

void TLPopoverView::touchEndedOnBackground(os::Point point) {
    // The list is a direct subview of the view that reported the touch, so its frame and the point
    // share coordinates.
    if (m_tableView && m_tableView->frame().contains(point))
        return;
    dismissWithAninamtionType(m_popoverAnimationType);
}

void TLPopoverView::didRotateFromInterfaceOrientation(os::InterfaceOrientation) {
    dismissWithAninamtionType(m_popoverAnimationType);
}

void TLPopoverView::reloadIndex(int index, const QString& title, const QColor& titleColor) {
    if (index < 0 || index >= m_titleArray.size())
        return;
    m_titleArray[index] = title;
    // Fills any missing entries with the title colour so that the assignment below has a slot.
    while (m_colorArray.size() <= index)
        m_colorArray.append(m_titleColor);
    m_colorArray[index] = titleColor;
    reloadList();
}

void TLPopoverView::showMaskRedBadgeIndex(int index) { setRedBadgeShown(index, true); }

void TLPopoverView::clearMskRedBadgeIndex(int index) { setRedBadgeShown(index, false); }

void TLPopoverView::setRedBadgeShown(int index, bool shown) {
    if (index < 0 || index >= m_titleArray.size())
        return;
    while (m_maskRedArray.size() <= index)
        m_maskRedArray.append(false);
    m_maskRedArray[index] = shown;
    reloadList();
}

int TLPopoverView::numberOfRowsInSection(os::TableView*, int) { return static_cast<int>(m_titleArray.size()); }

os::TableViewCell* TLPopoverView::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLPopoverCell*>(table->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    const int row = indexPath.row;
    // Each property is set again on every call, since a recycled cell still carries the previous
    // row's values.
    cell->imageView()->setImage(hasImages() ? os::Image::named(m_imageArray.value(row)) : os::Image());
    cell->setBackgroundColor(os::clearColor());
    os::Label* label = cell->textLabel();
    label->setText(m_titleArray.value(row));
    label->setFont(os::systemFont(kTitleFontSize));
    label->setTextAlignment(os::TextAlignment::Center);
    // Rows the colour list does not reach take the title colour.
    label->setTextColor(row < m_colorArray.size() ? m_colorArray[row] : m_titleColor);
    label->setHighlightedTextColor(kHighlightedText);
    // An empty view stands in for the default selection background, leaving the highlighted text
    // colour to mark the row.
    cell->setSelectedBackgroundView(new os::View());
    // In a list 175 wide the dot's centre is at 143, 16 below the label's top. The else branch
    // matters for recycled cells, which may still hold a dot.
    if (m_maskRedArray.value(row, false))
        cell->showRedDot({table->frame().width() - kDotInsetFromListRight, kDotTop});
    else
        cell->clearRedDot();
    return cell;
}

void TLPopoverView::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // A second tap while the menu fades out does not reach the block.
    if (m_dismissing)
        return;
    // The block may drop its last reference to things the menu shows; it
    // runs before the menu starts to go.
    QPointer<TLPopoverView> self(this);
    // Calls a copy, so the callable stays alive even if the block replaces the stored one or
    // deletes the menu.
    if (auto block = m_selectRowAtIndex)
        block(indexPath.row);
    // Skipped if the block deleted the menu; if the block dismissed it, the call returns at once.
    if (self)
        dismissWithAninamtionType(m_popoverAnimationType);
}
