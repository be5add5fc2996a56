#pragma once

#include "Controllers/Thread/TLQuestionData.h"
#include "Models/TLBaseModel.h"
#include "Models/TLCourseData.h"
#include "Models/TLLessonData.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TLStudyTrendData;

using TLStudyTrendListCallback =
    std::function<void(std::optional<QList<std::shared_ptr<TLStudyTrendData>>>, std::optional<os::Error>)>;

// What a study status refers to. The testpaper result stays the JSON
// object it came as: its record class belongs to the exam screens.
class TLProperties : public TLModel<TLProperties> {
public:
    std::shared_ptr<TLCourseData> course;
    std::shared_ptr<TLLessonData> lesson;
    QJsonObject result;
    std::shared_ptr<TLQuestionData> thread;
    QString lessonLearnStartTime;

    static TLModelSchema buildModelSchema();
};

// One entry of a course's or classroom's study status feed.
class TLStudyTrendData : public TLModel<TLStudyTrendData> {
public:
    QString Id;  // "id"
    QString courseId;
    QString userId;
    QString classroomId;
    QString objectType;
    QString objectId;
    QString type;
    QString createdTime;
    std::shared_ptr<TLProperties> properties;

    static TLModelSchema buildModelSchema();

    // The status types the feeds keep, in this order of mention.
    static const QStringList& shownTypes();

    // REST GET "course/<id>/status?limit=10000": the reply's array filtered
    // to shownTypes(), or nothing and the error.
    static void requestStudyListWithCourseId(const QString& courseId, const QString& userToken,
                                             TLStudyTrendListCallback callback);
    // REST GET "classrooms/<id>/status?limit=10000": the reply's "resources"
    // filtered the same way; always a list (empty on failure) and the error.
    static void requestClassStudyListWithCoursedId(const QString& classroomId, const QString& userToken,
                                                   TLStudyTrendListCallback callback);
};
