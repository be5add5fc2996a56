#pragma once

#include "LumbrixClassroom/BaseTableViewController.h"

#include <QString>

// The recorded class's chat tab: each delivery of chat rows replaces the
// list and is kept as a page (named by its first row's "starttime") in the
// chat page folder, which is emptied whenever the tab loads; the play
// position shows its page and lights the last message it has reached.
class ChatViewController : public BaseTableViewController {
    Q_OBJECT
public:
    ChatViewController();
    ~ChatViewController() override;

    void viewDidLoad() override;
    // "playbackChat": "mess" holds the rows.
    void noti(const os::Notification& notification);
    void recalculateCellHeight() override;
    void refreshUIWithDuration(double seconds) override;

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    // A chat row's height at list width `width`: its message, alias codes
    // replaced, measured 20 narrower, plus 30 (30 without a message).
    static double rowHeight(const QJsonObject& row, double width);
};
