/*
 * Fetches the reviews of a course set, a course plan or a classroom and maps them into models
 * through one shared schema. Each request fills an identifier into its path and passes the
 * caller's callback to tl_catalog::mapListReply, which turns it into a reply handler. The requests
 * differ in client, path and reply shape, and these must be changed together.
 */
#include "Models/TLCourseReviewsData.h"

TLModelSchema TLCourseReviewsData::buildModelSchema() {
    using S = TLCourseReviewsData;
    // Where two names are given, the first is the member and the second the JSON key it is read
    // from. The course's identifier and title come from the dotted paths "course.id" and
    // "course.title", while courseSetId has a plain key of its own.
    return TLSchemaBuilder<S>(QStringLiteral("TLCourseReviewsData"))
        .field<&S::reviewId>(QStringLiteral("reviewId"), QStringLiteral("id"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::content>(QStringLiteral("content"))
        .field<&S::rating>(QStringLiteral("rating"))
        .field<&S::isPrivate>(QStringLiteral("isPrivate"), QStringLiteral("private"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .field<&S::parentId>(QStringLiteral("parentId"))
        .field<&S::courseSetId>(QStringLiteral("courseSetId"))
        .field<&S::courseId>(QStringLiteral("courseId"), QStringLiteral("course.id"))
        .field<&S::courseTitle>(QStringLiteral("courseTitle"), QStringLiteral("course.title"))
        .field<&S::user>(QStringLiteral("user"))
        .build();
}

void TLCourseReviewsData::requestCourseSetReviewsByCourseId(const QString& courseSetId, const QVariantMap& param,
                                                            ReviewsCallback callback) {
    // The empty QString fills the token argument. The identifier goes into the path while param
    // travels separately, so "7" asks for course_sets/7/reviews with param beside it.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"course_sets/%1/reviews", {courseSetId}), QString(), param, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCourseReviewsData>(TLListReplyShape::DataAndPaging, std::move(callback)));
}

void TLCourseReviewsData::requestCourseReviewsByCourseProjectId(const QString& courseId, const QVariantMap& param,
                                                                ReviewsCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"courses/%1/reviews", {courseId}), QString(), param, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCourseReviewsData>(TLListReplyShape::DataAndPaging, std::move(callback)));
}

void TLCourseReviewsData::requestClassroomReviewsByClassId(const QString& classroomId, const QVariantMap& param,
                                                           ReviewsCallback callback) {
    // The identifier sits in the query part of this path, so the path already carries a "?" before
    // param is handed over. This call uses sharedClient and DataAndTotal, unlike the two requests
    // above.
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"ClassRoom/getReviews?classRoomId=%1", {classroomId}), QString(), param,
        TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCourseReviewsData>(TLListReplyShape::DataAndTotal, std::move(callback)));
}
