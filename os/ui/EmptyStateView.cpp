/*
 * Stacks an optional image, title and detail text in the middle of a scroll view and ties its own
 * visibility to whether that list counts as empty. didAttach() puts it at the back, sizes it and
 * runs update(), which sets the hidden flag from listIsEmpty(); a new content size or emptiness
 * check runs update() again. The content setters only ask for a layout, and layoutSubviews() then
 * decides which pieces take part and where they go.
 */
#include "os/ui/EmptyStateView.h"

#include "os/ui/CollectionView.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"

#include <algorithm>

namespace os {

namespace {

constexpr double kSideMargin = 20;

}  // namespace

EmptyStateView::EmptyStateView() {
    setUserInteractionEnabled(false);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_imageView = new ImageView;
    m_imageView->setContentMode(ContentMode::Center);
    m_titleLabel = new Label;
    m_titleLabel->setFont(systemFont(15));
    m_titleLabel->setTextColor(rgb(113, 119, 125));
    m_detailLabel = new Label;
    m_detailLabel->setFont(systemFont(13));
    m_detailLabel->setTextColor(rgb(189, 194, 198));
    for (Label* label : {m_titleLabel, m_detailLabel}) {
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
    }
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    addSubview(m_detailLabel);
}

EmptyStateView::~EmptyStateView() { detach(); }

void EmptyStateView::didAttach(ScrollView* scrollView) {
    scrollView->sendSubviewToBack(this);
    scrollView->setAlwaysBounceVertical(true);
    // Fills the list from the start; the flexible width and height set in the constructor are
    // there to follow later resizes.
    setFrame({{0, 0}, scrollView->size()});
    update();
}

void EmptyStateView::setImage(const Image& image) {
    m_imageView->setImage(image);
    setNeedsLayout();
}

void EmptyStateView::setTitle(const QString& title) {
    m_titleLabel->setText(title);
    setNeedsLayout();
}

void EmptyStateView::setDetailText(const QString& text) {
    m_detailLabel->setText(text);
    setNeedsLayout();
}

void EmptyStateView::setVerticalOffset(double offset) {
    m_verticalOffset = offset;
    setNeedsLayout();
}

void EmptyStateView::setSpacing(double spacing) {
    m_spacing = spacing;
    setNeedsLayout();
}

void EmptyStateView::setEmptinessCheck(std::function<bool()> isEmpty) {
    m_isEmpty = std::move(isEmpty);
    update();
}

// Asks the owner's check first, then counts a table's rows or a collection view's items. Sections
// alone do not count: a table with three sections and no rows is empty, while one row in any of
// them ends the search.
bool EmptyStateView::listIsEmpty() const {
    if (m_isEmpty)
        return m_isEmpty();
    if (auto* table = qobject_cast<TableView*>(scrollView())) {
        for (int section = 0; section < table->numberOfSections(); ++section)
            if (table->numberOfRowsInSection(section) > 0)
                return false;
        return true;
    }
    if (auto* collection = qobject_cast<CollectionView*>(scrollView())) {
        for (int section = 0; section < collection->numberOfSections(); ++section)
            if (collection->numberOfItemsInSection(section) > 0)
                return false;
        return true;
    }
    // Other scroll views have nothing to count, so the content height stands in for it.
    return !scrollView() || scrollView()->contentSize().height <= 0;
}

void EmptyStateView::update() {
    // Before attaching there is no list to judge, so visibility stays as it is; didAttach() asks
    // again.
    if (!scrollView())
        return;
    setHidden(!listIsEmpty());
}

void EmptyStateView::scrollViewDidChangeContentSize(ScrollView*) { update(); }

void EmptyStateView::layoutSubviews() {
    const Size s = size();
    // Below 40 points the two margins would make the width negative, so it stops at 0.
    const double width = std::max(0.0, s.width - 2 * kSideMargin);
    struct Stacked {
        View* view;
        double height;
    };
    // The order of pushing is the order from top to bottom, and a view that is not in here gets
    // hidden below.
    std::vector<Stacked> parts;
    if (!m_imageView->image().isNull())
        parts.push_back({m_imageView, m_imageView->image().size().height});
    for (Label* label : {m_titleLabel, m_detailLabel})
        if (!label->text().isEmpty())
            parts.push_back({label, label->sizeThatFits({width, s.height}).height});
    for (View* view :
         {static_cast<View*>(m_imageView), static_cast<View*>(m_titleLabel), static_cast<View*>(m_detailLabel)})
        view->setHidden(std::none_of(parts.begin(), parts.end(), [view](const Stacked& p) { return p.view == view; }));
    double total = 0;
    for (const Stacked& part : parts)
        total += part.height;
    // size() is unsigned, so without this guard 0 - 1 would wrap to a huge count of gaps.
    if (!parts.empty())
        total += m_spacing * double(parts.size() - 1);
    // An image of 80 and texts of 20 and 16 with the default spacing of 12 total 140, so in a
    // height of 400 the stack starts at 130 before the offset. A stack taller than the view starts
    // at a negative y and overflows both ends equally.
    double y = (s.height - total) / 2 + m_verticalOffset;
    for (const Stacked& part : parts) {
        part.view->setFrame({kSideMargin, y, width, part.height});
        y += part.height + m_spacing;
    }
}

}  // namespace os
