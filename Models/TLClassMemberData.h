#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A member of a course or classroom group: the user object of one member
// entry, with the group's member total.
class TLClassMemberData : public TLModel<TLClassMemberData> {
public:
    QString identifier;  // the user's identifier
    QString nickname;
    QUrl avatar;
    QString total;  // the group's member total, the same in every member of one reply

    static TLModelSchema buildModelSchema();

    // The list is empty, never absent, after a failure.
    using MembersCallback =
        std::function<void(QList<std::shared_ptr<TLClassMemberData>> members, std::optional<os::Error> error)>;
    // REST GET "classrooms/%@/members" on sharedClient with the given token
    // and `parameters` as the query: the "user" of each "resources" entry,
    // each member's `total` the reply's "total".
    static void requestClassMembersDataByParameters(const QVariantMap& parameters, const QString& user,
                                                    const QString& classId, MembersCallback callback = {});
    // The same with "courses/%@/members".
    static void requestCourseMembersDataByParameters(const QVariantMap& parameters, const QString& user,
                                                     const QString& courseId, MembersCallback callback = {});
};
