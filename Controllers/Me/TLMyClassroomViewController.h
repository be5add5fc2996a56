#pragma once

#include "Controllers/Me/TLPagedStudyList.h"

#include <memory>

class TLClassroomData;

// The first generation's "my classrooms" page of the Me tab: the joined
// classrooms ten at a time, pull-to-refresh, more pages at the footer, a
// row opens the classroom, its more button leaves or shares it.
class TLMyClassroomViewController : public TLPagedStudyList<TLClassroomData> {
    Q_OBJECT
public:
    TLMyClassroomViewController() = default;

    // Empties the list and loads the first page.
    void startReloadData() override;
    void requestStudyData() override;
    void unlearnCourseOrClass(std::shared_ptr<TLClassroomData> classroom);
    void shareCourseOrClass(const std::shared_ptr<TLClassroomData>& classroom);

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
};
