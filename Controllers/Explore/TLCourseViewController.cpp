#include "Controllers/Explore/TLCourseViewController.h"

TLCourseViewController::TLCourseViewController(int viewType)
    : m_viewType(viewType)
{
    setTitle(viewType == Classroom ? QStringLiteral("班级详情") : QStringLiteral("课程详情"));
}

TLCourseViewController* TLCourseViewController::initWithCourseId(const QString& courseId)
{
    auto* page = new TLCourseViewController(Course);
    page->m_courseId = courseId;
    return page;
}

TLCourseViewController* TLCourseViewController::initWithCourseSetId(const QString& courseSetId)
{
    auto* page = new TLCourseViewController(CourseSet);
    page->m_courseSetId = courseSetId;
    return page;
}

TLCourseViewController* TLCourseViewController::initWithClassroomData(std::shared_ptr<TLClassroomData> classroomData)
{
    auto* page = new TLCourseViewController(Classroom);
    page->m_classroomData = std::move(classroomData);
    return page;
}
