#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TLBaseModel;
class TLLessonData;
class TLPTaskData;

// The homework, exercise and testpaper pages, and the records they start from.
struct ExamRoutes : TLPageRouter::Table<ExamRoutes> {
    // The homework (type 0) or exercise (type 1) description of a lesson as
    // the exams feature reads it: the record (none when the lesson has none)
    // and the request's error. The course page keeps it for the lesson's
    // action popover, which hands it back to the exams feature's pages.
    using LessonDescriptionCallback =
        std::function<void(std::shared_ptr<TLBaseModel> description, std::optional<os::Error> error)>;
    std::function<void(const QString& lessonId, unsigned type, LessonDescriptionCallback callback)>
        requestLessonDescription;
    // The information page of a testpaper lesson; the caller presents it in
    // a navigation container.
    std::function<os::ViewController*(std::shared_ptr<TLLessonData> lesson)> makeTestpaperInfo;
    // The status of the user's homework result of a lesson or task
    // ("finished", "reviewing", anything else: not handed in; empty when the
    // result did not load). The callback runs once.
    std::function<void(const QString& lessonId, std::function<void(const QString& status)> callback)>
        requestHomeworkStatus;
    // The homework result page as a lesson screen opens it.
    std::function<os::ViewController*(const QString& lessonId)> makeHomeworkResult;
    // The first generation's description page of a homework or exercise task.
    std::function<os::ViewController*(std::shared_ptr<TLPTaskData> task)> makeTaskDescription;
    // The second generation's homework (type 0) or exercise (type 1)
    // description page of a record that requestLessonDescription gave.
    std::function<os::ViewController*(std::shared_ptr<TLBaseModel> description, unsigned type)> makeV9Description;

    // Asks the installed description request; with none installed the
    // callback gets no record and the error kTLPageRouterNoRouteError.
    static void requestLessonDescriptionOf(const QString& lessonId, unsigned type, LessonDescriptionCallback callback);
    // Asks the installed homework status request; with none installed the
    // callback gets an empty status (the result did not load).
    static void requestHomeworkStatusOf(const QString& lessonId, std::function<void(const QString& status)> callback);
};
