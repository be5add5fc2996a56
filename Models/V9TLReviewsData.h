#pragma once

#include "Models/TLReviewsDataCore.h"

#include <QVariantMap>

// A review as the older mobile API's review lists give it (second screen
// generation).
class V9TLReviewsData : public TLReviewsDataCore<V9TLReviewsData> {
public:
    static TLModelSchema buildModelSchema();

    // A reviewer that does not map leaves its review without a user; the
    // list still arrives, with that mapping error beside it.
    using ReviewsCallback = tl_catalog::ListTotalCallback<V9TLReviewsData>;
    // Older mobile API GET "Course/getReviews?courseId=%@", no token: "data" and "total".
    static void requestCourseReviewsByCourseId(const QString& courseId, const QVariantMap& param,
                                               ReviewsCallback callback = {});
    // Older mobile API GET "ClassRoom/getReviews?classRoomId=%@", no token: "data" and "total".
    static void requestClassroomReviewsByClassId(const QString& classroomId, const QVariantMap& param,
                                                 ReviewsCallback callback = {});
};
