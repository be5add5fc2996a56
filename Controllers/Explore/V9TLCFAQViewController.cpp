/*
 * Two factories create the page on the heap and record either a course or a classroom identifier,
 * leaving the other empty; the caller receives the raw pointer.
 */
#include "Controllers/Explore/V9TLCFAQViewController.h"

namespace tl_explore_placeholder {

V9TLCFAQViewController* V9TLCFAQViewController::initWithCourseID(const QString& courseId) {
    auto* page = new V9TLCFAQViewController;
    page->m_courseId = courseId;
    return page;
}

V9TLCFAQViewController* V9TLCFAQViewController::initWithClassRoomID(const QString& classroomId) {
    auto* page = new V9TLCFAQViewController;
    page->m_classroomId = classroomId;
    return page;
}

}  // namespace tl_explore_placeholder
