#pragma once

#include "LumbrixClassroom/GroupChatTableViewController.h"
#include "LumbrixClassroom/RootTableViewController.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

// The private group chats of the live class: one row per group with its
// owner's picture and nickname and a red dot while the group has unread
// messages. Tapping a row opens the group's chat on the navigation stack.
// The rows, the unread marks and the stored messages stay aligned: rows
// follow the groups in creation order, and a group goes only through
// removeGroup(), which trims all three.
class GroupTableViewController : public RootTableViewController {
    Q_OBJECT
public:
    GroupTableViewController();
    ~GroupTableViewController() override;

    // Group id to the group's messages in arrival order.
    QHash<QString, std::shared_ptr<LumbrixRows>> groupDict;
    // The group whose chat was opened last.
    QString groupid;
    // One entry per group row: 1 while the group has unread messages.
    QList<int> messageMark;

    // The one group chat list, made on first use (again after the stack
    // released it).
    GroupChatTableViewController* gcTVC();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Groups survive the room's "clear"; the heights are fixed.
    void clearData(const os::Notification&) override {}
    void recalculateCellHeight() override {}

    // A created group: a new empty message list under its id; a group made
    // again under the same id keeps its row and starts its messages anew.
    void addObj(const QJsonObject& group);
    // A group message: stored, routed to the open chat or marked unread. A
    // message for a group this list does not hold is dropped (logged).
    void addMessage(const QJsonObject& message);
    // A removed group: its row, mark and messages go together; the open
    // chat of that group stops taking messages. False for an unknown id.
    bool removeGroup(const QString& groupId);

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    // The row of a group id, -1 when none.
    int rowOfGroup(const QString& groupId) const;
    // The member whose "xid" is the group's "ownerid" (as numbers); empty when none.
    static QJsonObject ownerOf(const QJsonObject& group);
    // The tag of the unread dot of row r.
    static int dotTag(int row) { return row + 322; }

private:
    QPointer<GroupChatTableViewController> m_gcTVC;
};
