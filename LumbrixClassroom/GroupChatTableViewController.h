#pragma once

#include "LumbrixClassroom/RootTableViewController.h"

#include <QPointer>
#include <QString>

namespace os {
class Button;
}

// The messages of one private group, pushed from the group list. Its rows
// are not its own: they are the open group's very message list in the group
// list, so a stored message is already among its rows. A message is 30
// points over its text on arrival and 40 after a recalculation (each time
// the chat comes on screen).
class GroupChatTableViewController : public RootTableViewController {
    Q_OBJECT
public:
    GroupChatTableViewController();

    // The group shown; empty while no chat is open.
    QString groupid;
    // The group owner's nickname, the title.
    QString nickname;
    // A button slot no screen fills.
    QPointer<os::Button> btn;

    void viewDidLoad() override;
    // Only the heights, the separators and the header height: the rows come
    // from the group list and the room's "clear" does not reach them.
    void createArrayAndOther() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Back to the group list.
    void btnClicked();
    // A message already among the rows: its height, then the newest row shown.
    void addObj(const QJsonObject& message);
    void recalculateCellHeight() override;

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    // Brings the newest messages into view when they reach below the view.
    void scrollToNewest();
    bool m_shrunk = false;
};
