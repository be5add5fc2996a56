#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TLDescriptionData;
class V9TLDescriptionData;
using TLDescriptionCallback = std::function<void(std::shared_ptr<TLDescriptionData>, std::optional<os::Error>)>;
using V9TLDescriptionCallback =
    std::function<void(std::shared_ptr<V9TLDescriptionData>, std::optional<os::Error>)>;

// The description of a homework or exercise (first generation). Only
// lessonId changes after mapping: the description page puts the task id there.
class TLDescriptionData : public TLModel<TLDescriptionData> {
public:
    QString Id;                     // "id"
    QString courseId;
    QString descriptionText;        // "description", may hold HTML
    QString itemCount;
    QString lessonTitle;
    QString lessonId;
    QString courseTitle;

    static TLModelSchema buildModelSchema();

    // REST GET "homework/<id>" (type 0) or "exercise/<id>" (any other type)
    // with `userToken`. The callback gets the record, or none and the mapping
    // error or else the request's error.
    static void requestHomeworkAndExerciseInfoByLessonId(const QString& lessonId, unsigned type,
                                                         const QString& userToken, TLDescriptionCallback callback);
};

// The second generation's description: the same fields, read by lesson id.
class V9TLDescriptionData : public TLModel<V9TLDescriptionData> {
public:
    QString Id;
    QString courseId;
    QString descriptionText;
    QString itemCount;
    QString lessonTitle;
    QString lessonId;
    QString courseTitle;

    static TLModelSchema buildModelSchema();

    // REST GET "homework/<lessonId>?_idType=lesson" (type 0) or
    // "exercise/<lessonId>?_idType=lesson" with the configuration's user
    // token. The callback gets the record; none and no error when the reply
    // is empty (the lesson has none); none and the mapping error when the
    // reply does not map; none and the request's error when it failed.
    static void requestHomeworkAndExerciseIntroductByLessonId(const QString& lessonId, unsigned type,
                                                              V9TLDescriptionCallback callback);
};
