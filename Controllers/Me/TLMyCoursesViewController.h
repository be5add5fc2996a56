#pragma once

#include "Controllers/Me/TLPagedStudyList.h"

#include <memory>

class TLCProjectData;

// The first generation's "课程" page of the Me tab: the course plans the
// user joined, ten at a time, pull-to-refresh, more pages at the footer; a
// row opens the plan's course page, its more button quits (deleting the
// course's offline lessons) or shares it.
class TLMyCoursesViewController : public TLPagedStudyList<TLCProjectData> {
    Q_OBJECT
public:
    TLMyCoursesViewController() = default;

    // Empties the list (shown at once) and loads the first page.
    void startReloadData() override;
    void requestStudyData() override;
    void unlearnCourseOrClass(std::shared_ptr<TLCProjectData> project);
    void shareCourseOrClass(const std::shared_ptr<TLCProjectData>& project);

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
};
