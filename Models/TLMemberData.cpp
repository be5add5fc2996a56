/*
 * Holds the parts of the membership record that need no template: the table of access texts, the
 * schema entry point, the course set request and the common way out. The class's requests, the
 * header's templates included, leave through send on the V4 shared client. List replies pass
 * through listCompletion, which maps them before the caller's callback sees them.
 */
#include "Models/TLMemberData.h"

#include "Helpers/TLNetAPIClient.h"

#include <QJsonArray>

const QHash<QString, qint64>& TLMemberData::accessCodeTable() {
    // Built once, on the first call, and shared by reference afterwards. The schema turns a text
    // that is not listed here into AccessUnknown (404), so a new server code needs an entry here
    // as well as an enum value.
    static const QHash<QString, qint64> table = {
        {QStringLiteral("success"), AccessSuccess},
        {QStringLiteral("course.unpublished"), AccessCourseUnpublished},
        {QStringLiteral("course.expired"), AccessCourseExpired},
        {QStringLiteral("course.not_arrive"), AccessCourseNotArrive},
        {QStringLiteral("member.expired"), AccessMemberExpired},
        {QStringLiteral("vip.member_expired"), AccessVipMemberExpired},
        {QStringLiteral("vip.level_not_exist"), AccessVipLevelNotExist},
        {QStringLiteral("vip.level_low"), AccessVipLevelLow},
        {QStringLiteral("classroom.not_found"), AccessClassroomNotFound},
        {QStringLiteral("classroom.unpublished"), AccessClassroomUnpublished},
        {QStringLiteral("user.not_login"), AccessUserNotLogin},
        {QStringLiteral("user.locked"), AccessUserLocked},
        {QStringLiteral("classroom.expired"), AccessClassroomExpired},
        {QStringLiteral("member.not_found"), AccessMemberNotFound},
        {QStringLiteral("member.auditor"), AccessMemberAuditor},
    };
    return table;
}

QStringList TLMemberData::roleList() const {
    QStringList roles;
    // toArray() is empty for anything but a list, and entries that are not text are skipped:
    // ["student", 5] gives just "student".
    for (const QJsonValue& r : role.toArray())
        if (r.isString())
            roles.append(r.toString());
    return roles;
}

TLModelSchema TLMemberData::buildModelSchema() { return memberSchema(QStringLiteral("TLMemberData")); }

void TLMemberData::requestCourseSetMembersById(const QString& courseSetId, const QVariantMap& parameter,
                                               ListTotalCallback<TLMemberData> callback) {
    // The callback is tested before it is wrapped. A lambda around an empty callback would count
    // as a valid completion and throw std::bad_function_call when the reply arrives.
    send(TLNetAPIClient::formatPath(u"course_sets/%1/latest_members", {courseSetId}), QString(), parameter, kGet,
         callback ? listCompletion<TLMemberData>([callback](auto members, quint64, auto error) {
             callback(std::move(members), 0, std::move(error));
         })
                  : Completion());
}

void TLMemberData::send(const QString& path, const QString& token, const QVariantMap& params, unsigned methodType,
                        Completion completion) {
    // `methodType` is passed on unchanged, so kGet and kPost must agree with the client's own
    // method numbers.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(path, token, params, methodType,
                                                                 std::move(completion));
}
