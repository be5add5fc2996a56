#pragma once

#include "Models/TLReviewsDataCore.h"

#include <QVariantMap>

// A posted review as the REST API answers it.
class TLReviewsData : public TLReviewsDataCore<TLReviewsData> {
public:
    static TLModelSchema buildModelSchema();

    using ReviewCallback = tl_catalog::RecordCallback<TLReviewsData>;
    // REST POST "courses/%@/reviews" on sharedClient with the given user
    // token, `param` as the body ({"rating": n, "content": text}): the reply
    // as one review. A reviewer that does not map leaves the review without
    // a user and its error goes to the callback beside the review.
    static void postCourseReviewByCourseId(const QString& courseId, const QVariantMap& param, const QString& user,
                                           ReviewCallback callback = {});
};
