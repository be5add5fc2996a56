#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLTeacherData.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// A review of a course set, a plan or a classroom as the REST API gives it.
class TLCourseReviewsData : public TLModel<TLCourseReviewsData> {
public:
    QString reviewId;
    QString title;
    QString content;  // may hold HTML tags
    QString rating;
    QString isPrivate;
    QString createdTime;
    QString updatedTime;
    QString parentId;  // "0" for a review, the parent's identifier for a reply
    QString courseSetId;
    QString courseId;
    QString courseTitle;
    std::shared_ptr<TLTeacherData> user;  // the reviewer

    static TLModelSchema buildModelSchema();

    using ReviewsCallback = tl_catalog::ListTotalCallback<TLCourseReviewsData>;
    // Versioned REST GET "course_sets/%@/reviews", no token: "data", total of "paging".
    static void requestCourseSetReviewsByCourseId(const QString& courseSetId, const QVariantMap& param,
                                                  ReviewsCallback callback = {});
    // Versioned REST GET "courses/%@/reviews", no token: "data", total of "paging".
    static void requestCourseReviewsByCourseProjectId(const QString& courseId, const QVariantMap& param,
                                                      ReviewsCallback callback = {});
    // Older mobile API GET "ClassRoom/getReviews?classRoomId=%@", no token: "data" and "total".
    static void requestClassroomReviewsByClassId(const QString& classroomId, const QVariantMap& param,
                                                 ReviewsCallback callback = {});
};
