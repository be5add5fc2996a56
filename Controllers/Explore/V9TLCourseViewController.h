#pragma once

#include "Models/TLCourseData.h"
#include "Models/V9TLClassroomData.h"
#include "os/ui/ViewController.h"

#include <memory>

// The course and classroom page of the second screen generation; callers
// push it.
//
// Placeholder: a titled, empty page that keeps what it was opened with
// until the catalog's pages are built.
class V9TLCourseViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit V9TLCourseViewController(std::shared_ptr<TLCourseData> courseData);
    explicit V9TLCourseViewController(std::shared_ptr<V9TLClassroomData> classroomData);

    const std::shared_ptr<TLCourseData>& courseData() const { return m_courseData; }
    const std::shared_ptr<V9TLClassroomData>& classroomData() const { return m_classroomData; }

private:
    std::shared_ptr<TLCourseData> m_courseData;
    std::shared_ptr<V9TLClassroomData> m_classroomData;
};
