#pragma once

#include "os/ui/ViewController.h"
#include <QString>

// The second generation's live lesson page; the caller pushes it.
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until its own feature is built.
class V9TLLessonLiveViewController : public os::ViewController {
    Q_OBJECT
public:
    V9TLLessonLiveViewController(const QString& courseID, const QString& lessonID);

    const QString& courseID() const { return m_courseID; }
    const QString& lessonID() const { return m_lessonID; }

private:
    QString m_courseID;
    QString m_lessonID;
};
