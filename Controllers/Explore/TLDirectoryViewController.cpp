/*
 * Each factory makes a page that keeps one identifier and leaves the other empty, so the filled
 * one tells course from classroom.
 */
#include "Controllers/Explore/TLDirectoryViewController.h"

TLDirectoryViewController* TLDirectoryViewController::initWithCourseId(const QString& courseId) {
    auto* page = new TLDirectoryViewController;
    page->m_courseId = courseId;
    return page;
}

TLDirectoryViewController* TLDirectoryViewController::initWithClassroomId(const QString& classroomId) {
    auto* page = new TLDirectoryViewController;
    page->m_classroomId = classroomId;
    return page;
}
