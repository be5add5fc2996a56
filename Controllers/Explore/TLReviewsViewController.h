#pragma once

#include "os/ui/ViewController.h"

#include <QString>

#include <functional>

// The reviews list of the first screen generation: the reviews tab of the
// course page for a course set, a plan or a classroom.
//
// Placeholder: an empty page that keeps what it was opened for, until the
// reviews list is built.
class TLReviewsViewController : public os::ViewController {
    Q_OBJECT
public:
    static TLReviewsViewController* initWithCourseId(const QString& courseSetId);
    static TLReviewsViewController* initWithCProjectId(const QString& projectId);
    static TLReviewsViewController* initWithClassroomId(const QString& classroomId);

    const QString& courseId() const { return m_courseId; }
    const QString& projectId() const { return m_projectId; }
    const QString& classroomId() const { return m_classroomId; }

    // Called with a flag as the user scrolls (the course page folds its banner).
    std::function<void(bool)> scrollToTopOffset;

private:
    TLReviewsViewController() = default;

    QString m_courseId;
    QString m_projectId;
    QString m_classroomId;
};
