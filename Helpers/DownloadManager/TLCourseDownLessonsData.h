#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCourseData.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The reply of "Lesson/getCourseDownLessons": a course and its items to
// offer for caching.
class TLCourseDownLessonsData : public TLModel<TLCourseDownLessonsData> {
public:
    std::shared_ptr<TLCourseData> course;  // from the object "course"
    // From the array "lessons", in the reply's order: a TLDownLessonsData
    // for each item whose "itemType" is "lesson", a TLChapterData for the
    // others. Mapped by modelFromReply() (items of two classes are no schema
    // field), so it is neither archived nor compared.
    QList<std::shared_ptr<TLBaseModel>> lessonsArray;

    static TLModelSchema buildModelSchema();

    // The items of a "lessons" array; an item that is no object or does not
    // map is left out.
    static QList<std::shared_ptr<TLBaseModel>> lessonsArrayJSONTransformer(const QJsonValue& lessons);
    // The whole reply: the schema's fields and lessonsArray. None (and the
    // mapping error in `error`) when the reply does not map.
    static std::shared_ptr<TLCourseDownLessonsData> modelFromReply(const QJsonValue& reply,
                                                                   std::optional<os::Error>* error = nullptr);

    using Callback = std::function<void(std::shared_ptr<TLCourseDownLessonsData> record, std::optional<os::Error> error)>;

    // POST "Lesson/getCourseDownLessons" on the mobile API with `token` and
    // `params` ({"courseId": ...}). A reply passes its record and no error; a
    // failed request passes none and its error, a reply that does not map
    // none and the mapping error (a wrong reply never looks like an empty course).
    static void requestDownloadViewDataWithToken(const QString& token, const QVariantMap& params, Callback callback);
};
