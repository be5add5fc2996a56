#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLUserData.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

namespace tl_reviews {
// A review's bare user object as a user record: its key paths start with
// "user.", so the object is wrapped as {"user": object} first. Null when it
// is not an object or does not map (`error`, when given, says why).
std::shared_ptr<TLUserData> reviewerFromJSON(const QJsonValue& user, std::optional<os::Error>* error = nullptr);
// The mapping error of the first reviewer in `reviews` (one review object or
// a list of them) that does not map; the review itself keeps no user.
std::optional<os::Error> reviewerMappingError(const QJsonValue& reviews);
}  // namespace tl_reviews

// A review whose reviewer maps as a user record. Both screen generations'
// review records have these fields; a reviewer that does not map leaves
// `user` empty and never fails the review.
template <class Self>
class TLReviewsDataCore : public TLModel<Self> {
public:
    QString content;
    QString createdTime;
    std::shared_ptr<TLUserData> user;
    QString rating;
    QString parentId;  // "0" for a review, otherwise a reply

protected:
    TLReviewsDataCore() = default;

    static TLModelSchema reviewSchema(const QString& className) {
        return TLSchemaBuilder<Self>(className)
            .template field<&Self::content>(QStringLiteral("content"))
            .template field<&Self::createdTime>(QStringLiteral("createdTime"))
            .template custom<&Self::user>(QStringLiteral("user"), QStringLiteral("user"),
                                          [](const QJsonValue& raw, std::shared_ptr<TLUserData>& field) {
                                              field = tl_reviews::reviewerFromJSON(raw);
                                              return true;
                                          })
            .template field<&Self::rating>(QStringLiteral("rating"))
            .template field<&Self::parentId>(QStringLiteral("parentId"))
            .build();
    }
};
