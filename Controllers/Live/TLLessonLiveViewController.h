#pragma once

#include "os/ui/ViewController.h"
#include <QString>

// The first generation's live lesson page; the caller pushes it.
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until its own feature is built.
class TLLessonLiveViewController : public os::ViewController {
    Q_OBJECT
public:
    TLLessonLiveViewController(const QString& courseID, const QString& taskID);

    const QString& courseID() const { return m_courseID; }
    const QString& taskID() const { return m_taskID; }

private:
    QString m_courseID;
    QString m_taskID;
};
