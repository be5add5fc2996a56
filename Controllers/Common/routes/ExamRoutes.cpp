/*
 * Forwards homework and exercise requests to the installed handlers, and answers the callback
 * itself when there is none.
 */
#include "Controllers/Common/routes/ExamRoutes.h"

#include "Models/TLBaseModel.h"

void ExamRoutes::requestLessonDescriptionOf(const QString& lessonId, unsigned type,
                                            LessonDescriptionCallback callback) {
    if (installed().requestLessonDescription)
        return installed().requestLessonDescription(lessonId, type, std::move(callback));
    // The callback is moved only on the returning branch above, so it is still intact here; it
    // runs before this function returns.
    if (callback)
        callback(nullptr, TLPageRouter::noRouteError(QStringLiteral("作业和练习暂不可用")));
}

void ExamRoutes::requestHomeworkStatusOf(const QString& lessonId, std::function<void(const QString& status)> callback) {
    if (installed().requestHomeworkStatus)
        return installed().requestHomeworkStatus(lessonId, std::move(callback));
    if (callback)
        callback(QString());
}
