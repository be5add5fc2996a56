/*
 * Decides whether a course has a live lesson in progress. checkLiveCourseState fetches the
 * lessons, reads the wall clock once when the reply arrives, has hasRunningLiveLesson walk the
 * list on the global queue and carries the verdict back to the main queue. The context is held
 * weakly and tested both on the reply and before the answer, so the callback is skipped once it
 * has gone.
 */
#include "Controllers/Me/TLLiveCourseCheck.h"

#include "Helpers/TLConfig.h"
#include "Models/TLLessonData.h"
#include "Models/TLLessonsData.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"

#include <QPointer>

#include <chrono>

namespace tl_live_course {

bool hasRunningLiveLesson(const QList<std::shared_ptr<TLBaseModel>>& lessons, qint64 nowSeconds) {
    bool live = false;
    for (const auto& entry : lessons) {
        const auto lesson = std::dynamic_pointer_cast<TLLessonData>(entry);
        // Entries of another model class make the cast null and are passed over like lessons of
        // other types.
        if (!lesson || lesson->type != QLatin1String("live"))
            continue;
        // Both bounds are exclusive: a lesson from 100 to 200 runs at 101 and at 199, but not at
        // 100 or 200.
        if (nowSeconds > lesson->startTime.toLongLong() && nowSeconds < lesson->endTime.toLongLong())
            live = true;
    }
    return live;
}

void checkLiveCourseState(const QString& courseId, QObject* context, std::function<void(bool liveNow)> done) {
    QPointer<QObject> guard(context);
    TLLessonsData::requestLessonsDataWithCourseId(
        courseId, TLConfig::sharedConfig()->userToken(),
        [guard, done = std::move(done)](std::shared_ptr<TLLessonsData> lessons, std::optional<os::Error>) {
            if (!guard)
                return;
            if (!lessons || lessons->lessonsArray.isEmpty()) {
                done(false);
                return;
            }
            const qint64 now =
                std::chrono::duration_cast<std::chrono::seconds>(os::clock::wallNow().time_since_epoch()).count();
            os::globalQueue().async([guard, done, entries = lessons->lessonsArray, now] {
                const bool live = hasRunningLiveLesson(entries, now);
                os::dispatchMain([guard, done, live] {
                    if (guard)
                        done(live);
                });
            });
        });
}

}  // namespace tl_live_course
