/*
 * Requests the members of a classroom or a course and turns the reply into member models. Both
 * public requests differ only in their path and share one completion, which pulls the "user"
 * object out of each entry, maps the resulting list and then writes the reply's total into every
 * member. The total travels that way because the callback receives only the list and the error.
 */
#include "Models/TLClassMemberData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLListReply.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// An entry's "user"; an empty text as its "avatar" means the user has none
// (the key path "avatar.medium" cannot pass through a text).
QJsonValue memberUser(const QJsonObject& entry) {
    QJsonValue user = entry.value(QLatin1String("user"));
    // Handed back as it is, so that the list mapping rejects the entry.
    if (!user.isObject())
        return user;
    QJsonObject object = user.toObject();
    const QJsonValue avatar = object.value(QLatin1String("avatar"));
    if (avatar.isString() && avatar.toString().isEmpty())
        object.remove(QLatin1String("avatar"));
    // The change was made on a copy of the user, so the reply itself keeps its "avatar".
    return object;
}

// Each "resources" entry's "user" object is a member; an entry without one
// fails the list like any element that does not map.
TLNetAPIClient::Callback membersCompletion(TLClassMemberData::MembersCallback callback) {
    return [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
        if (!callback)
            return;
        const TLListReplyParts parts = TLSplitListReply(reply, TLListReplyShape::ResourcesAndTotal);
        // A value that is not a list is passed on unchanged, so that modelsFromJSONArray reports
        // it.
        QJsonValue users = parts.list;
        if (parts.list.isArray()) {
            QJsonArray list;
            // Entries that are not objects are kept, not skipped: the mapping then fails on them,
            // and positions match those in the reply.
            for (const QJsonValue entry : parts.list.toArray())
                list.append(entry.isObject() ? memberUser(entry.toObject()) : entry);
            users = list;
        }
        // `error` already holds the request's error. A successful mapping leaves it untouched, and
        // a reply without a list keeps it if it carries details.
        auto members = TLClassMemberData::modelsFromJSONArray(users, &error);
        if (!members) {
            callback({}, std::move(error));
            return;
        }
        // With two members on the page and a total of 37, both get "37"; an empty page has no
        // member to carry the total.
        const QString total = QString::number(parts.total);
        for (const auto& member : *members)
            member->total = total;
        callback(std::move(*members), std::move(error));
    };
}

void requestMembers(const QString& path, const QVariantMap& parameters, const QString& user,
                    TLClassMemberData::MembersCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(path, user, parameters, TLNetAPIClient::GET,
                                                               membersCompletion(std::move(callback)));
}

}  // namespace

TLModelSchema TLClassMemberData::buildModelSchema() {
    using S = TLClassMemberData;
    // `total` has no JSON key because it belongs to the whole reply; the completion fills it after
    // mapping.
    return TLSchemaBuilder<S>(QStringLiteral("TLClassMemberData"))
        .field<&S::identifier>(QStringLiteral("identifier"), QStringLiteral("id"))
        .field<&S::nickname>(QStringLiteral("nickname"))
        .field<&S::avatar>(QStringLiteral("avatar"), QStringLiteral("avatar.medium"))
        .stored<&S::total>(QStringLiteral("total"))
        .build();
}

void TLClassMemberData::requestClassMembersDataByParameters(const QVariantMap& parameters, const QString& user,
                                                            const QString& classId, MembersCallback callback) {
    requestMembers(TLNetAPIClient::formatPath(u"classrooms/%1/members", {classId}), parameters, user,
                   std::move(callback));
}

void TLClassMemberData::requestCourseMembersDataByParameters(const QVariantMap& parameters, const QString& user,
                                                             const QString& courseId, MembersCallback callback) {
    requestMembers(TLNetAPIClient::formatPath(u"courses/%1/members", {courseId}), parameters, user,
                   std::move(callback));
}
