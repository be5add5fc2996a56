#pragma once

#include "os/ui/ViewController.h"
#include <QString>

#include <functional>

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

    // The opener's block, run once a classroom or replay screen was opened.
    void setEnteredLiveTask(std::function<void()> block) { m_enteredLiveTask = std::move(block); }
    const std::function<void()>& enteredLiveTask() const { return m_enteredLiveTask; }

private:
    QString m_courseID;
    QString m_taskID;
    std::function<void()> m_enteredLiveTask;
};
