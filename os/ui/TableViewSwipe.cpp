// The actions a row shows when swiped to the left, and the sideways pans
// that open and close them.
#include "os/ui/TableView.h"

#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

constexpr double kSwipeButtonPadding = 15;
constexpr double kSwipeButtonMinimumWidth = 74;
constexpr double kSwipeAnimationDuration = 0.25;

QColor destructiveRed() { return rgb(255, 59, 48); }
QColor normalGray() { return rgb(199, 199, 204); }

// A swipe button: a coloured block with a white title; taps run `onTap`.
class SwipeActionButton : public View {
public:
    SwipeActionButton(const TableViewRowAction& action, std::function<void()> onTap) : m_onTap(std::move(onTap)) {
        QColor color = action.backgroundColor;
        // An invalid colour means the action set none. Every style except Normal then gets the
        // red.
        if (!color.isValid())
            color = action.style == TableViewRowAction::Style::Normal ? normalGray() : destructiveRed();
        setBackgroundColor(color);
        m_label = new Label;
        m_label->setText(action.title);
        m_label->setFont(systemFont(15));
        m_label->setTextColor(white());
        m_label->setTextAlignment(TextAlignment::Center);
        addSubview(m_label);
        const double textWidth = std::ceil(m_label->sizeThatFits({0, 0}).width);
        // A title 40 wide would need 70 and gets the minimum of 74; one 60 wide gets 90.
        m_width = std::max(kSwipeButtonMinimumWidth, textWidth + 2 * kSwipeButtonPadding);
    }
    double preferredWidth() const { return m_width; }
    Label* label() const { return m_label; }

    void layoutSubviews() override { m_label->setFrame({{0, 0}, size()}); }
    void touchesBegan(const std::vector<Touch>&) override { m_pressed = true; }
    // Sliding off the button does not cancel the press; what counts is where the finger lifts.
    void touchesMoved(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override {
        const bool inside = !touches.empty() && Rect{{0, 0}, size()}.contains(touches.front().locationInView(this));
        // The press is read and cleared before the callback, which may close the swipe and
        // schedule this button for deletion.
        const bool pressed = m_pressed;
        m_pressed = false;
        if (pressed && inside && m_onTap)
            m_onTap();
    }
    void touchesCancelled(const std::vector<Touch>&) override { m_pressed = false; }

private:
    std::function<void()> m_onTap;
    Label* m_label = nullptr;
    bool m_pressed = false;
    double m_width = kSwipeButtonMinimumWidth;
};

}  // namespace

// Swipe actions.

void TableView::setEditing(bool editing, bool animated) {
    // Leaving editing closes an open row. While m_editing is set, taps select nothing and no
    // closed row can be swiped open.
    if (!editing)
        hideSwipeActions(animated);
    m_editing = editing;
}

QList<TableViewRowAction> TableView::actionsForRow(const IndexPath& indexPath) {
    // An editable row is the precondition for any action. The delegate's own actions come first;
    // without them a single delete button is offered, provided the data source handles commits and
    // the row's style is Delete.
    if (!m_dataSource || !rowExists(indexPath) || !m_dataSource->canEditRowAtIndexPath(this, indexPath))
        return {};
    QList<TableViewRowAction> actions;
    if (m_tableDelegate)
        actions = m_tableDelegate->editActionsForRowAtIndexPath(this, indexPath);
    if (!actions.isEmpty())
        return actions;
    const auto style =
        m_tableDelegate ? m_tableDelegate->editingStyleForRowAtIndexPath(this, indexPath) : TableViewCellEditingStyle::Delete;
    if (!m_dataSource->handlesCommitEditingStyle() || style != TableViewCellEditingStyle::Delete)
        return {};
    const QString title = m_tableDelegate
                              ? m_tableDelegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, indexPath)
                              : QStringLiteral("Delete");
    // The standard button: no handler, the data source commits the delete.
    actions.append(TableViewRowAction::make(TableViewRowAction::Style::Destructive, title, {}));
    return actions;
}

std::optional<IndexPath> TableView::swipedIndexPath() const { return m_swipedRow; }

QList<View*> TableView::swipeActionButtons() const {
    return m_swipeActionsView ? m_swipeActionsView->subviews() : QList<View*>{};
}

double TableView::swipeActionsWidth() const {
    double width = 0;
    // The cast relies on the actions view holding nothing but SwipeActionButton objects, so no
    // other subview may be added to it.
    for (View* button : swipeActionButtons())
        width += static_cast<SwipeActionButton*>(button)->preferredWidth();
    return width;
}

void TableView::openSwipe(const IndexPath& indexPath, double offset) {
    // Only one row is open at a time. Closing the other one also tells the delegate that its
    // editing ended.
    if (m_swipedRow && *m_swipedRow != indexPath)
        closeSwipe();
    if (!m_swipedRow) {
        m_swipeActions = actionsForRow(indexPath);
        // A row without actions leaves m_swipedRow empty, which is how callers learn that nothing
        // opened.
        if (m_swipeActions.isEmpty())
            return;
        m_swipedRow = indexPath;
        // Paired with didEndEditingRowAtIndexPath in closeSwipe. Moving an already open row does
        // not repeat it.
        if (m_tableDelegate)
            m_tableDelegate->willBeginEditingRowAtIndexPath(this, indexPath);
        m_swipeActionsView = new View;
        m_swipeActionsView->setMasksToBounds(true);
        // Laid out right to left: the first action sits at the far right.
        for (int i = int(m_swipeActions.size()) - 1; i >= 0; --i) {
            // The button holds a guarded pointer and a position in m_swipeActions, so that list
            // must keep its order for as long as the buttons exist.
            QPointer<TableView> self(this);
            auto* button = new SwipeActionButton(m_swipeActions[i], [self, i] {
                if (self)
                    self->runSwipeAction(i);
            });
            m_swipeActionsView->addSubview(button);
        }
        // Goes in behind the other subviews, so the cell sliding left uncovers it.
        insertSubview(m_swipeActionsView, 0);
    }
    setSwipeOffset(offset);
}

void TableView::setSwipeOffset(double offset) {
    if (!m_swipedRow || !m_swipeActionsView)
        return;
    // Dragging right past the closed position stops at 0. There is no upper limit here;
    // continueCustomPan slows the drag beyond the full width.
    m_swipeOffset = std::max(0.0, offset);
    const Rect row = rectForRowAtIndexPath(*m_swipedRow);
    const double total = swipeActionsWidth();
    m_swipeActionsView->setFrame({row.width() - m_swipeOffset, row.y(), m_swipeOffset, row.height()});
    // The buttons share what shows in proportion to their widths.
    double x = 0;
    const double scale = total > 0 ? m_swipeOffset / total : 0;
    // With buttons of 74 and 90, the total is 164; at an offset of 82 the scale is 0.5 and they
    // are 37 and 45 wide.
    for (View* button : m_swipeActionsView->subviews()) {
        const double w = static_cast<SwipeActionButton*>(button)->preferredWidth() * scale;
        button->setFrame({x, 0, w, row.height()});
        x += w;
    }
    if (auto* shown = visibleCellAt(m_visibleCells, *m_swipedRow))
        shown->setFrame({-m_swipeOffset, row.y(), row.width(), row.height()});
}

void TableView::closeSwipe() {
    if (!m_swipedRow)
        return;
    // The path is copied and the state cleared before the delegate is called, so a delegate that
    // looks at the table finds the row closed, and a nested closeSwipe returns at once.
    const IndexPath path = *m_swipedRow;
    m_swipedRow.reset();
    m_swipeOffset = 0;
    m_swipeActions.clear();
    if (m_swipeActionsView) {
        // Hidden immediately but deleted later, because the call can come from a tap on one of its
        // own buttons, whose handler is still running.
        m_swipeActionsView->setHidden(true);
        m_swipeActionsView->deleteLater();
        m_swipeActionsView = nullptr;
    }
    if (auto it = m_visibleCells.find(path); it != m_visibleCells.end()) {
        Rect f = it->second->frame();
        f.origin.x = 0;
        it->second->setFrame(f);
    }
    if (m_tableDelegate)
        m_tableDelegate->didEndEditingRowAtIndexPath(this, path);
}

bool TableView::showSwipeActionsForRowAtIndexPath(const IndexPath& indexPath) {
    layoutIfNeeded();
    // Checked before openSwipe, so that asking for a row without actions does not close the one
    // already open.
    if (actionsForRow(indexPath).isEmpty())
        return false;
    openSwipe(indexPath, 0);
    if (!m_swipedRow)
        return false;
    const double target = swipeActionsWidth();
    QPointer<TableView> self(this);
    animateValue(kSwipeAnimationDuration, AnimationOptionCurveEaseOut, [self, target](double t) {
        if (self && self->m_swipedRow)
            self->setSwipeOffset(target * t);
    });
    return true;
}

void TableView::hideSwipeActions(bool animated) {
    if (!m_swipedRow)
        return;
    if (!animated) {
        closeSwipe();
        return;
    }
    const double start = m_swipeOffset;
    // The row is kept so that both callbacks do nothing if it was closed or another row opened
    // meanwhile. From a start of 160, t = 0.25 gives an offset of 120.
    const IndexPath row = *m_swipedRow;
    QPointer<TableView> self(this);
    animateValue(
        kSwipeAnimationDuration, AnimationOptionCurveEaseOut,
        [self, start, row](double t) {
            if (self && self->m_swipedRow == row)
                self->setSwipeOffset(start * (1 - t));
        },
        [self, row](bool) {
            if (self && self->m_swipedRow == row)
                self->closeSwipe();
        });
}

void TableView::runSwipeAction(int index) {
    if (!m_swipedRow || index < 0 || index >= int(m_swipeActions.size()))
        return;
    // Both are copied because closeSwipe clears them. The row is closed first, so the handler or
    // the data source can change rows without a swipe still open.
    const IndexPath path = *m_swipedRow;
    const TableViewRowAction action = m_swipeActions[index];
    closeSwipe();
    // The standard delete button is made without a handler and ends in the commit; so does a
    // delegate's action that has none.
    if (action.handler)
        action.handler(action, path);
    else if (m_dataSource)
        m_dataSource->commitEditingStyle(this, TableViewCellEditingStyle::Delete, path);
}

bool TableView::shouldBeginPan(Point translation) const {
    // An exactly diagonal drag counts as vertical and is left to ScrollView.
    if (std::abs(translation.x) > std::abs(translation.y)) {
        if (m_swipedRow)
            return true;
        if (translation.x >= 0 || m_editing)
            return false;
        // Only a row with swipe actions takes a leftward drag; elsewhere it
        // goes to what is around the table (the pager of a page's tabs).
        auto* self = const_cast<TableView*>(this);
        // The finger has already moved when this is asked, so the row is looked up where the drag
        // began: at 180 after moving -20, that is 200.
        const Point location = panGestureRecognizer()->locationInView(this);
        const auto row = self->indexPathForRowAtPoint({location.x - translation.x, location.y - translation.y});
        return row && !self->actionsForRow(*row).isEmpty();
    }
    return ScrollView::shouldBeginPan(translation);
}

bool TableView::beginCustomPan(PanGestureRecognizer& pan) {
    const Point translation = pan.translationInView(this);
    // A vertical drag closes an open row but still returns false, so the same drag can scroll.
    if (std::abs(translation.x) <= std::abs(translation.y)) {
        if (m_swipedRow)
            hideSwipeActions(true);
        return false;
    }
    const Point location = pan.locationInView(this);
    const Point start{location.x - translation.x, location.y - translation.y};
    const auto row = indexPathForRowAtPoint(start);
    if (m_swipedRow && row != m_swipedRow) {
        hideSwipeActions(true);
        return true;  // the swipe only closes the open row
    }
    // A closed row has nothing to show for a drag to the right, so such a pan is not taken.
    if (!row || m_editing || (!m_swipedRow && translation.x > 0))
        return false;
    // The pan takes over the touch, so the selection is cancelled to keep the swipe from also
    // ending as a tap on the row.
    m_touchSelection.touchesCancelled();
    // Dragging continues from where the row stands: open at 148 and moved 48 to the right, it
    // shows 100.
    m_swipeStartOffset = m_swipedRow ? m_swipeOffset : 0;
    openSwipe(*row, m_swipeStartOffset - translation.x);
    // A row without actions leaves the pan to scrolling.
    return m_swipedRow.has_value();
}

void TableView::continueCustomPan(PanGestureRecognizer& pan) {
    if (!m_swipedRow)
        return;
    const double total = swipeActionsWidth();
    double offset = m_swipeStartOffset - pan.translationInView(this).x;
    if (offset > total)
        offset = total + (offset - total) / 3;  // resists past the buttons
    setSwipeOffset(offset);
}

void TableView::endCustomPan(PanGestureRecognizer& pan, bool cancelled) {
    if (!m_swipedRow)
        return;
    const double total = swipeActionsWidth();
    const double velocity = pan.velocityInView(this).x;
    // Leftward velocity is negative. Faster than 300 to the left opens and faster than 300 to the
    // right closes, wherever the row stands; in between, more than half must show. At rest with a
    // total of 148, an offset of 80 opens and 74 closes.
    const bool open = !cancelled && (velocity < -300 || (velocity <= 300 && m_swipeOffset > total / 2));
    const double start = m_swipeOffset;
    const double target = open ? total : 0;
    const IndexPath row = *m_swipedRow;
    QPointer<TableView> self(this);
    animateValue(
        kSwipeAnimationDuration, AnimationOptionCurveEaseOut,
        [self, start, target, row](double t) {
            if (self && self->m_swipedRow == row)
                self->setSwipeOffset(start + (target - start) * t);
        },
        [self, open, row](bool) {
            // A row that settles open keeps its state and buttons; only the closing direction ends
            // in closeSwipe.
            if (self && !open && self->m_swipedRow == row)
                self->closeSwipe();
        });
}

}  // namespace os
