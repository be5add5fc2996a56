/*
 * Fills a table of callables and installs it, so that code which knows just the shared route
 * header can reach the homework, exercise and testpaper screens. The "make" routes hand back a
 * page created with new, which the caller has to take over. The "request" routes pass their answer
 * to the callback they are given.
 */
#include "Controllers/Exam/ExamRoutes.h"

#include "Controllers/Common/routes/ExamRoutes.h"
#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Exam/TLHEDescriptionController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLHomeworkResult.h"
#include "Controllers/Exam/TLTestpaperInfoController.h"

void installExamRoutes() {
    ExamRoutes routes;
    routes.requestLessonDescription = [](const QString& lessonId, unsigned type,
                                         ExamRoutes::LessonDescriptionCallback callback) {
        V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(
            lessonId, type,
            [callback = std::move(callback)](std::shared_ptr<V9TLDescriptionData> description,
                                             std::optional<os::Error> error) {
                // Calling an empty std::function throws, so a caller that passes no callback is
                // simply not answered.
                if (callback)
                    callback(std::move(description), std::move(error));
            });
    };
    routes.makeTestpaperInfo = [](std::shared_ptr<TLLessonData> lesson) -> os::ViewController* {
        return new TLTestpaperInfoController(lesson);
    };
    routes.requestHomeworkStatus = [](const QString& lessonId, std::function<void(const QString&)> callback) {
        TLHomeworkResult::requestHomeworkResultWithLessonId(
            lessonId, [callback = std::move(callback)](std::shared_ptr<TLHomeworkResult> result) {
                // A missing result is reported as an empty status, so the callback still runs and
                // needs no null check.
                if (callback)
                    callback(result ? result->status : QString());
            });
    };
    routes.makeHomeworkResult = [](const QString& lessonId) -> os::ViewController* {
        auto* page = new TLHEResultController(lessonId);
        page->setSheetControllerPush(true);
        return page;
    };
    routes.makeTaskDescription = [](std::shared_ptr<TLPTaskData> task) -> os::ViewController* {
        return new TLHEDescriptionController(task);
    };
    routes.makeV9Description = [](std::shared_ptr<TLBaseModel> description, unsigned type) -> os::ViewController* {
        // The route is declared with the base model, so the real type is checked here. A null or
        // differently typed description gives a null page, which the caller has to handle.
        auto record = std::dynamic_pointer_cast<V9TLDescriptionData>(description);
        return record ? new V9TLHEDescriptionController(record, type) : nullptr;
    };
    ExamRoutes::install(std::move(routes));
}
