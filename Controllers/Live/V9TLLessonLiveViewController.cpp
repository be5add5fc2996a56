/*
 * Feeds a live lesson page from a lesson that is either passed in or requested by id. Both ways
 * meet in keepLesson(), which stores the lesson and hands the base page the fields it shows.
 */
#include "Controllers/Live/V9TLLessonLiveViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Models/TLLessonData.h"

#include <QPointer>

V9TLLessonLiveViewController::V9TLLessonLiveViewController(const QString& courseID, const QString& lessonID)
    : TLLessonLivePage(TLLessonLiveTrait::secondGeneration()), m_courseID(courseID), m_lessonID(lessonID) {
    setTitle(QStringLiteral("直播"));
    TLHUDView::showLoading();
    // The page may be closed before the reply arrives; the QPointer is then null and the reply is
    // dropped.
    QPointer<V9TLLessonLiveViewController> page(this);
    TLLessonData::requestLessonAllDataByID(
        lessonID, TLConfig::sharedConfig()->userToken(), {},
        [page](std::shared_ptr<TLLessonData> lesson, std::optional<os::Error> error) {
            if (!page)
                return;
            // keepLesson() dereferences its argument, so a missing lesson has to turn off here.
            if (!lesson) {
                page->lessonFailed(error);
                return;
            }
            page->keepLesson(std::move(lesson));
            TLHUDView::dismiss();
        });
}

V9TLLessonLiveViewController::V9TLLessonLiveViewController(std::shared_ptr<TLLessonData> lessonData)
    : TLLessonLivePage(TLLessonLiveTrait::secondGeneration()) {
    // With a null lesson both ids stay empty and setLesson() is not called.
    if (lessonData) {
        m_courseID = lessonData->courseId;
        m_lessonID = lessonData->internalBaseClassIdentifier;
        keepLesson(std::move(lessonData));
    }
}

void V9TLLessonLiveViewController::keepLesson(std::shared_ptr<TLLessonData> lesson) {
    m_lessonData = lesson;
    setLesson({lesson->internalBaseClassIdentifier, lesson->title, lesson->startTime, lesson->endTime,
               lesson->summary});
}
