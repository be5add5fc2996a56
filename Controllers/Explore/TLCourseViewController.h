#pragma once

#include "Models/TLClassroomData.h"
#include "os/ui/ViewController.h"

#include <QString>
#include <memory>

// The course, course-set and classroom page of the first screen generation;
// callers push it.
//
// Placeholder: a titled, empty page that keeps what it was opened with
// until the catalog's pages are built.
class TLCourseViewController : public os::ViewController {
    Q_OBJECT
public:
    // What the page shows: 0 a course set, 1 one plan, 3 a classroom.
    enum ViewType { CourseSet = 0, Course = 1, Classroom = 3 };

    // The page of one plan; nothing is fetched before the page loads.
    static TLCourseViewController* initWithCourseId(const QString& courseId);
    static TLCourseViewController* initWithCourseSetId(const QString& courseSetId);
    static TLCourseViewController* initWithClassroomData(std::shared_ptr<TLClassroomData> classroomData);

    int viewType() const { return m_viewType; }
    const QString& courseId() const { return m_courseId; }
    const QString& courseSetId() const { return m_courseSetId; }
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }

private:
    explicit TLCourseViewController(int viewType);

    int m_viewType = Course;
    QString m_courseId;
    QString m_courseSetId;
    std::shared_ptr<TLClassroomData> m_classroomData;
};
