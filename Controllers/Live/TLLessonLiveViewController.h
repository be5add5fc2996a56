#pragma once

#include "Controllers/Live/TLLessonLivePage.h"

#include <QString>

#include <functional>
#include <memory>

class TLPTaskData;

// The newer generation's live lesson page, on a task of a course plan. It
// starts loading the task at once (with the loading HUD); a task that does
// not load shows the error and the page goes back. The caller pushes it.
class TLLessonLiveViewController : public TLLessonLivePage {
    Q_OBJECT
public:
    TLLessonLiveViewController(const QString& courseID, const QString& taskID);

    const QString& courseID() const { return m_courseID; }
    const QString& taskID() const { return m_taskID; }
    const std::shared_ptr<TLPTaskData>& taskData() const { return m_taskData; }

    // The opener's block, run once a classroom or replay screen was opened.
    void setEnteredLiveTask(std::function<void()> block) { m_enteredLiveTask = std::move(block); }
    const std::function<void()>& enteredLiveTask() const { return m_enteredLiveTask; }

protected:
    void runEnteredLiveTask() override;

private:
    QString m_courseID;
    QString m_taskID;
    std::shared_ptr<TLPTaskData> m_taskData;
    std::function<void()> m_enteredLiveTask;
};
