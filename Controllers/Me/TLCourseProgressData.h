#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>

#include <memory>

// How far the user has got in a course: its lessons and the ones finished.
class TLCourseProgressData : public TLModel<TLCourseProgressData> {
public:
    QString courseId;
    QString totalLesson;
    QString learnedNum;

    static TLModelSchema buildModelSchema();

    using ProgressCallback = tl_catalog::ListCallback<TLCourseProgressData>;
    // REST GET "courses_learn_progress" {"courseIds": the ids joined by
    // commas} on sharedClient with the user's token: "resources".
    static void requestCoursesProgressByCoursesIds(const QString& courseIds, const QString& user,
                                                   ProgressCallback callback);
};
