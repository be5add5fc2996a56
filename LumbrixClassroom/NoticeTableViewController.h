#pragma once

#include "LumbrixClassroom/RootTableViewController.h"

// The live class's notice tab: one row with the room's current notice, its
// time and its text (line breaks as spaces, wrapping), as high as the text.
// Each "notice" replaces the shown one and posts "noticeMessageCome".
class NoticeTableViewController : public RootTableViewController {
    Q_OBJECT
public:
    NoticeTableViewController();

    void viewDidLoad() override;
    void notice(const os::Notification& notification);
    // Re-fits the text to the list's current width.
    void recalculateCellHeight() override;

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    os::Label* timeLabelView() const { return timeLabel; }
    os::Label* gongGaoLabelView() const { return gongGaoLabel; }
    os::Label* contentLabel() const { return content; }

private:
    void makeLabels();
    void fitContent();
};
