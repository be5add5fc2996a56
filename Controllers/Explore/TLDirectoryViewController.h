#pragma once

#include "os/ui/ViewController.h"

#include <QString>

#include <functional>

// The lesson directory of the first screen generation: the directory tab
// of the course page for a plan or a classroom.
//
// Placeholder: an empty page that keeps what it was opened for, until the
// lesson player's directory is built.
class TLDirectoryViewController : public os::ViewController {
    Q_OBJECT
public:
    static TLDirectoryViewController* initWithCourseId(const QString& courseId);
    static TLDirectoryViewController* initWithClassroomId(const QString& classroomId);

    const QString& courseId() const { return m_courseId; }
    const QString& classroomId() const { return m_classroomId; }

    // Called with a flag as the user scrolls (the course page folds its banner).
    std::function<void(bool)> scrollToTopOffset;

    // Starts the next task of the plan (the banner's button asks for it).
    void startNextTask() { ++m_startRequests; }
    int startRequests() const { return m_startRequests; }

private:
    TLDirectoryViewController() = default;

    QString m_courseId;
    QString m_classroomId;
    int m_startRequests = 0;
};
