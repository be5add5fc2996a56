#include "Controllers/Explore/V9TLCourseViewController.h"

V9TLCourseViewController::V9TLCourseViewController(std::shared_ptr<TLCourseData> courseData)
    : m_courseData(std::move(courseData))
{
    setTitle(QStringLiteral("课程详情"));
}

V9TLCourseViewController::V9TLCourseViewController(std::shared_ptr<V9TLClassroomData> classroomData)
    : m_classroomData(std::move(classroomData))
{
    setTitle(QStringLiteral("班级详情"));
}
