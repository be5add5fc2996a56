#pragma once

#include "Models/TLBaseModel.h"
#include "os/foundation/Error.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The lessons and chapters of a course as the older mobile API lists them.
class TLLessonsData {
public:
    // In the server's order: a TLLessonData for each item whose "itemType"
    // is "lesson", a TLChapterData for every other item.
    QList<std::shared_ptr<TLBaseModel>> lessonsArray;

    // The record of a reply object whose "lessons" is a list. A reply that
    // is no object, has no such list, or holds an item that does not map
    // gives no record and the mapping error.
    static std::shared_ptr<TLLessonsData> lessonsDataFromJSON(const QJsonValue& reply,
                                                              std::optional<os::Error>* error);

    using Callback = std::function<void(std::shared_ptr<TLLessonsData> lessons, std::optional<os::Error> error)>;

    // POST "Lesson/getCourseLessons" on the mobile API with the form
    // "courseId" and the user's token: the record, or none and the error.
    static void requestLessonsDataWithCourseId(const QString& courseId, const QString& user, Callback callback);
};
