#pragma once

#include "os/ui/ViewController.h"

#include <QString>

#include <functional>

// The questions tab of the second generation's course and classroom page.
//
// Placeholder: an empty page that keeps what it was opened for, until the
// page reaches the threads' real list through a router. Its own namespace
// keeps it apart from that list's class of the same name, which the app
// links too.
namespace tl_explore_placeholder {

class V9TLCFAQViewController : public os::ViewController {
    Q_OBJECT
public:
    static V9TLCFAQViewController* initWithCourseID(const QString& courseId);
    static V9TLCFAQViewController* initWithClassRoomID(const QString& classroomId);

    const QString& courseId() const { return m_courseId; }
    const QString& classroomId() const { return m_classroomId; }
    bool isJoined() const { return m_isJoined; }
    void setIsJoined(bool isJoined) { m_isJoined = isJoined; }

    std::function<void(bool)> scrollToTopOffset;

private:
    V9TLCFAQViewController() = default;

    QString m_courseId;
    QString m_classroomId;
    bool m_isJoined = false;
};

}  // namespace tl_explore_placeholder

using tl_explore_placeholder::V9TLCFAQViewController;
