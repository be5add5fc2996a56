#pragma once

#include "os/ui/ViewController.h"
#include <QString>

// The chooser of a course's lessons to cache; callers present it inside a navigation container.
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until its own feature is built.
class TLLessonDownloadController : public os::ViewController {
    Q_OBJECT
public:
    TLLessonDownloadController(const QString& courseID);

    const QString& courseID() const { return m_courseID; }

private:
    QString m_courseID;
};
