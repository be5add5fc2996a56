/*
 * Fetches the review lists of courses and classrooms. Both public requests build a path and go
 * through requestReviews, which sends a GET with an empty token and has reviewsCompletion map the
 * reply. The callback can get a list and an error together, so a caller must not take an error to
 * mean that no reviews came.
 */
#include "Models/V9TLReviewsData.h"

namespace {

// The "data" and "total" of a review list; a reviewer that does not map
// sends its error along with the list.
TLNetAPIClient::Callback reviewsCompletion(V9TLReviewsData::ReviewsCallback callback) {
    return [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
        // The callback is empty by default, and calling an empty std::function throws.
        if (!callback)
            return;
        TLMappedList<V9TLReviewsData> mapped =
            TLMapListReply<V9TLReviewsData>(reply, TLListReplyShape::DataAndTotal, std::move(error));
        // Reviewers are checked only when the list mapped without an error, so an earlier error is
        // never replaced. The check reads the raw JSON list, which is why the reply is split once
        // more.
        if (mapped.models && !mapped.error)
            mapped.error = tl_reviews::reviewerMappingError(TLSplitListReply(reply, TLListReplyShape::DataAndTotal).list);
        callback(std::move(mapped.models), mapped.total, std::move(mapped.error));
    };
}

void requestReviews(const QString& path, const QVariantMap& param, V9TLReviewsData::ReviewsCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(path, QString(), param, TLNetAPIClient::GET,
                                                            reviewsCompletion(std::move(callback)));
}

}  // namespace

TLModelSchema V9TLReviewsData::buildModelSchema() { return reviewSchema(QStringLiteral("V9TLReviewsData")); }

void V9TLReviewsData::requestCourseReviewsByCourseId(const QString& courseId, const QVariantMap& param,
                                                     ReviewsCallback callback) {
    // The id becomes part of the path while param travels beside it: "12" gives
    // "Course/getReviews?courseId=12".
    requestReviews(TLNetAPIClient::formatPath(u"Course/getReviews?courseId=%1", {courseId}), param,
                   std::move(callback));
}

void V9TLReviewsData::requestClassroomReviewsByClassId(const QString& classroomId, const QVariantMap& param,
                                                       ReviewsCallback callback) {
    requestReviews(TLNetAPIClient::formatPath(u"ClassRoom/getReviews?classRoomId=%1", {classroomId}), param,
                   std::move(callback));
}
