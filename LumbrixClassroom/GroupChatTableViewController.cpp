/*
 * Shows one group's messages from a row list shared with the group list, while keeping the row
 * heights itself. Coming on screen makes room for the input bar, measures all rows afresh and
 * scrolls to the newest; going off screen gives the room back. While the chat is open, addObj only
 * adds the height of a message that the group list has already stored, so rows and heights stay in
 * step.
 */
#include "LumbrixClassroom/GroupChatTableViewController.h"

#include "LumbrixClassroom/ChatTableViewController.h"
#include "os/ui/Color.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"

namespace {
// The chat and its navigation view give up this much height to the input bar.
constexpr double kInputBarHeight = 50;

// A negative height shrinks the view; its origin stays, so the change happens at the bottom edge.
// Null is accepted because the chat may have no navigation controller.
void growBy(os::View* view, double height) {
    if (!view)
        return;
    os::Rect frame = view->frame();
    frame.size.height += height;
    view->setFrame(frame);
}
}  // namespace

GroupChatTableViewController::GroupChatTableViewController() = default;

void GroupChatTableViewController::viewDidLoad() {
    RootTableViewController::viewDidLoad();
    view()->setBackgroundColor(os::white());
}

void GroupChatTableViewController::createArrayAndOther() {
    heightArray().clear();
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    tableView()->setSectionHeaderHeight(30);
}

void GroupChatTableViewController::viewWillAppear(bool animated) {
    RootTableViewController::viewWillAppear(animated);
    // The flag pairs each shrink with one later growth, so a repeated appearance cannot take the
    // 50 points twice: 600 becomes 550 and later 600 again.
    if (!m_shrunk) {
        growBy(view(), -kInputBarHeight);
        growBy(navigationController() ? navigationController()->view() : nullptr, -kInputBarHeight);
        m_shrunk = true;
    }
    if (os::NavigationController* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(os::rgb(0, 122, 255));
    }
    setTitle(nickname);
    // Messages stored while this chat was closed have no height yet. The heights are therefore
    // rebuilt from the rows before the scroll below reads the content size.
    recalculateCellHeight();
    scrollToNewest();
}

void GroupChatTableViewController::viewWillDisappear(bool animated) {
    RootTableViewController::viewWillDisappear(animated);
    if (m_shrunk) {
        growBy(view(), kInputBarHeight);
        growBy(navigationController() ? navigationController()->view() : nullptr, kInputBarHeight);
        m_shrunk = false;
    }
    if (os::View* editing = os::Keyboard::firstResponder())
        os::Keyboard::endEditing(editing);
}

void GroupChatTableViewController::scrollToNewest() {
    os::TableView* table = tableView();
    // Lays the table out now, so that the content size reflects the reloaded rows.
    table->layoutIfNeeded();
    const double navigationHeight =
        navigationController() ? navigationController()->view()->frame().height() : table->frame().height();
    // Content 900 high in a navigation view of 550 scrolls to 900 - 550 + 44 = 394. Content of 400
    // gives -106, and the list stays where it is.
    const double offset = table->contentSize().height - navigationHeight + 44;
    if (offset > 0)
        table->setContentOffset({0, offset});
}

void GroupChatTableViewController::btnClicked() {
    if (os::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void GroupChatTableViewController::addObj(const QJsonObject& message) {
    // Appends a height only; adding the message to the rows here as well would show it twice.
    heightArray().append(measuredHeight(message.value(QLatin1String("msg")).toString(), listWidth() - 20) + 30);
    showAppendedRow();
}

void GroupChatTableViewController::recalculateCellHeight() {
    const double width = listWidth();
    QList<double>& heights = heightArray();
    heights.clear();
    // Clearing and refilling in row order restores one height per message, however many arrived
    // unmeasured.
    for (const QJsonObject& message : *dataSource())
        heights.append(measuredHeight(message.value(QLatin1String("msg")).toString(), width - 20) + 40);
    tableView()->reloadData();
}

os::TableViewCell* GroupChatTableViewController::cellForRowAtIndexPath(os::TableView* table,
                                                                       const os::IndexPath& indexPath) {
    return lumbrixChatCell(table, dataSource()->at(indexPath.row), false, btnBlock());
}

std::optional<double> GroupChatTableViewController::heightForRowAtIndexPath(os::TableView*,
                                                                           const os::IndexPath& indexPath) {
    // A row whose height is not known yet takes no space.
    return indexPath.row < heightArray().size() ? heightArray().at(indexPath.row) : 0.0;
}
