#pragma once

#include "LumbrixClassroom/BaseTableViewController.h"
#include "LumbrixClassroom/ChapterModel.h"

#include <QList>

#include <memory>

// The recorded class's chapter tab: one 75-point row per chapter below the
// spacer; tapping a chapter seeks the recording to its start
// (setDurationBlock) and lights it; the play position lights the chapter
// it has reached, a second early.
class ChapterViewController : public BaseTableViewController {
    Q_OBJECT
public:
    ChapterViewController();
    ~ChapterViewController() override;

    void viewDidLoad() override;
    // "chapterList": "mess" holds the chapters.
    void chapter(const os::Notification& notification);
    void refreshUIWithDuration(double seconds) override;

    // The chapters shown, in row order (row r shows entry r - 1); the
    // dictionaries they were mapped from are the list's rows.
    const QList<std::shared_ptr<ChapterModel>>& chapters() const { return m_chapters; }

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    QList<std::shared_ptr<ChapterModel>> m_chapters;
};
