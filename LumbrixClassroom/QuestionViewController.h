#pragma once

#include "LumbrixClassroom/BaseTableViewController.h"

#include <QString>

// The recorded class's questions tab: the set of questions, ordered by
// their keys' numbers, with their answers; kept as a page (named by the
// first question's "startTime") in the question page folder, which is
// emptied whenever the tab loads; the play position shows its page and
// lights the last question asked before it.
class QuestionViewController : public BaseTableViewController {
    Q_OBJECT
public:
    QuestionViewController();
    ~QuestionViewController() override;

    void viewDidLoad() override;
    // "playbackAsk": "mess" maps question keys to questions.
    void ask(const os::Notification& notification);
    void recalculateCellHeight() override;
    void refreshUIWithDuration(double seconds) override;

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    double textWidth();
};
