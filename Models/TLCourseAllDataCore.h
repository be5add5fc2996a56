#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLVipLevelData.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// Everything a course page needs at once, as the older mobile API answers
// "Course/getCourse": the course, the user's membership, whether the user
// made it a favourite, the school's VIP levels and the discount that
// applies. The two screen generations differ only in the classes of
// `member` and `course`. The bundle maps all or nothing.
template <class Self, class Member, class Course>
class TLCourseAllDataCore : public TLModel<Self> {
public:
    using BundleCallback = tl_catalog::RecordCallback<Self>;

    std::shared_ptr<Member> member;  // none when the user is not a member
    std::shared_ptr<Course> course;
    bool userFavorited = false;
    QList<std::shared_ptr<TLVipLevelData>> vipLevels;
    QJsonObject discount;

    // Older mobile API, POST "Course/getCourse" {"courseId": id} with the
    // given token, so that "member" and "userFavorited" describe that user:
    // the whole reply.
    static void requestCourseAllData(const QString& courseId, const QString& user, BundleCallback callback) {
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QStringLiteral("Course/getCourse"), user, QVariantMap{{QStringLiteral("courseId"), courseId}},
            TLNetAPIClient::POST, tl_catalog::mapWholeReply<Self>(std::move(callback)));
    }

protected:
    TLCourseAllDataCore() = default;

    static TLModelSchema bundleSchema(const QString& className) {
        return TLSchemaBuilder<Self>(className)
            .template field<&Self::member>(QStringLiteral("member"))
            .template field<&Self::course>(QStringLiteral("course"))
            .template field<&Self::userFavorited>(QStringLiteral("userFavorited"))
            .template field<&Self::vipLevels>(QStringLiteral("vipLevels"))
            .template field<&Self::discount>(QStringLiteral("discount"))
            .build();
    }
};
