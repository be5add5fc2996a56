/*
 * Maps the reviewer inside a review and finds out afterwards why one was dropped.
 */
#include "Models/TLReviewsDataCore.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tl_reviews {

std::shared_ptr<TLUserData> reviewerFromJSON(const QJsonValue& user, std::optional<os::Error>* error) {
    // Returns without touching `error`, so reviewerMappingError can pass over a review that has no
    // user.
    if (!user.isObject())
        return nullptr;
    return TLUserData::modelFromJSON(QJsonObject{{QStringLiteral("user"), user}}, error);
}

std::optional<os::Error> reviewerMappingError(const QJsonValue& reviews) {
    // A single review becomes a list of one, so one loop serves both shapes.
    const QJsonArray list = reviews.isArray() ? reviews.toArray() : QJsonArray{reviews};
    for (const QJsonValue review : list) {
        std::optional<os::Error> error;
        if (!reviewerFromJSON(review.toObject().value(QLatin1String("user")), &error) && error)
            return error;
    }
    return std::nullopt;
}

}  // namespace tl_reviews
