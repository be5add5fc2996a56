/*
 * Requests one task of a course as soon as it is constructed, then either hands the base page a
 * lesson built from that task or passes it the error.
 */
#include "Controllers/Live/TLLessonLiveViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Models/TLPTaskData.h"

#include <QPointer>

TLLessonLiveViewController::TLLessonLiveViewController(const QString& courseID, const QString& taskID)
    : TLLessonLivePage(TLLessonLiveTrait::firstGeneration()), m_courseID(courseID), m_taskID(taskID) {
    setTitle(QStringLiteral("直播"));
    TLHUDView::showLoading();
    // The answer can arrive after the page is deleted. The guarded pointer is null by then, and
    // the answer is dropped without touching the page.
    QPointer<TLLessonLiveViewController> page(this);
    TLPTaskData::requestTaskDataByCourseId(
        courseID, taskID, TLConfig::sharedConfig()->userToken(),
        [page](std::shared_ptr<TLPTaskData> task, std::optional<os::Error> error) {
            if (!page)
                return;
            if (!task) {
                page->lessonFailed(error);
                return;
            }
            page->m_taskData = task;
            page->setLesson({task->taskId, task->title, task->startTime, task->endTime,
                             task->activity ? task->activity->remark : QString()});
            TLHUDView::dismiss();
        });
}

void TLLessonLiveViewController::runEnteredLiveTask() {
    if (m_enteredLiveTask)
        m_enteredLiveTask();
}
