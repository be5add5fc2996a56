/*
 * Posts a course review and maps the reply, taking its fields from the schema shared in
 * TLReviewsDataCore.
 */
#include "Models/TLReviewsData.h"

TLModelSchema TLReviewsData::buildModelSchema() { return reviewSchema(QStringLiteral("TLReviewsData")); }

void TLReviewsData::postCourseReviewByCourseId(const QString& courseId, const QVariantMap& param, const QString& user,
                                               ReviewCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"courses/%1/reviews", {courseId}), user, param, TLNetAPIClient::POST,
        [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
            if (!callback)
                return;
            TLMappedRecord<TLReviewsData> mapped = TLMapRecordReply<TLReviewsData>(reply, std::move(error));
            // The schema drops a reviewer that does not map without reporting it, so the raw reply
            // is examined again. An error already present is kept.
            if (mapped.model && !mapped.error)
                mapped.error = tl_reviews::reviewerMappingError(reply);
            callback(std::move(mapped.model), std::move(mapped.error));
        });
}
