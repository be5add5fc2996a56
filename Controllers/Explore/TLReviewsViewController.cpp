#include "Controllers/Explore/TLReviewsViewController.h"

TLReviewsViewController* TLReviewsViewController::initWithCourseId(const QString& courseSetId) {
    auto* page = new TLReviewsViewController;
    page->m_courseId = courseSetId;
    return page;
}

TLReviewsViewController* TLReviewsViewController::initWithCProjectId(const QString& projectId) {
    auto* page = new TLReviewsViewController;
    page->m_projectId = projectId;
    return page;
}

TLReviewsViewController* TLReviewsViewController::initWithClassroomId(const QString& classroomId) {
    auto* page = new TLReviewsViewController;
    page->m_classroomId = classroomId;
    return page;
}
