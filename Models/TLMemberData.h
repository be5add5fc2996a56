#pragma once

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLListReply.h"
#include "Models/TLMemberDataCore.h"
#include "Models/TLRecordReply.h"
#include "Models/TLTeacherData.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The first generation reads a deadline as text (a number arrives as its
// decimal text) and has the plan's course set, the last view, the REST user
// and the access verdict besides the shared fields.
struct TLMemberFirstGeneration {
    using Deadline = QString;
    static constexpr QJsonValue::Type kRoleBeforeMapping = QJsonValue::Undefined;

    template <class Self>
    static void addFields(TLSchemaBuilder<Self>& builder, TLMemberFieldsPlace place) {
        switch (place) {
        case TLMemberFieldsPlace::AfterIsVisible:
            builder.template field<&Self::courseSetId>(QStringLiteral("courseSetId"));
            break;
        case TLMemberFieldsPlace::AfterLastLearnTime:
            builder.template field<&Self::lastViewTime>(QStringLiteral("lastViewTime"));
            break;
        case TLMemberFieldsPlace::AtTheEnd:
            builder.template field<&Self::user>(QStringLiteral("user"))
                .template field<&Self::accessCode>(
                    QStringLiteral("accessCode"), QStringLiteral("access.code"),
                    TLConversion::enumeration(Self::accessCodeTable(), Self::AccessUnknown))
                .template field<&Self::accessMsg>(QStringLiteral("accessMsg"), QStringLiteral("access.msg"));
            break;
        }
    }
};

// A user's membership of a course plan, a course set or a classroom (REST
// API), with the access verdict that says whether the user may learn now.
//
// The requests that map their reply "as the receiving class" are templates:
// a subclass passes itself (Sub::requestUserMemberInCourse<Sub>(...)).
class TLMemberData : public TLMemberDataCore<TLMemberData, TLMemberFirstGeneration> {
public:
    // `accessCode` numbers (server texts in accessCodeTable()).
    enum AccessCode : unsigned {
        AccessSuccess = 0,
        AccessCourseUnpublished = 1,
        AccessCourseExpired = 2,
        AccessCourseNotArrive = 3,
        AccessMemberExpired = 4,
        AccessVipMemberExpired = 5,
        AccessVipLevelNotExist = 6,
        AccessVipLevelLow = 7,
        AccessClassroomNotFound = 8,
        AccessClassroomUnpublished = 9,
        AccessUserNotLogin = 10,
        AccessUserLocked = 11,
        AccessClassroomExpired = 12,
        AccessMemberNotFound = 13,
        AccessMemberAuditor = 14,
        AccessUnknown = 404,  // a code the table does not know
    };

    QString courseSetId;
    QString lastViewTime;
    std::shared_ptr<TLTeacherData> user;  // the REST user object
    unsigned accessCode = AccessSuccess;  // 0 also when the reply has no "access"
    QString accessMsg;                    // the server's words for the verdict

    static TLModelSchema buildModelSchema();

    static const QHash<QString, qint64>& accessCodeTable();
    // The texts of `role` (empty when it is not a list).
    QStringList roleList() const;

    template <class T>
    using ListTotalCallback =
        std::function<void(QList<std::shared_ptr<T>> members, quint64 total, std::optional<os::Error> error)>;
    template <class T>
    using ListCallback = std::function<void(QList<std::shared_ptr<T>> members, std::optional<os::Error> error)>;
    template <class T>
    using MemberCallback = std::function<void(std::shared_ptr<T> member, std::optional<os::Error> error)>;

    // GET "course_sets/<id>/latest_members", no token; the total is always 0.
    static void requestCourseSetMembersById(const QString& courseSetId, const QVariantMap& parameter,
                                            ListTotalCallback<TLMemberData> callback = {});

    // GET "courses/<id>/members", no token: the "data" list and the total of
    // "paging" (0 without it).
    template <class T = TLMemberData>
    static void requestCourseProjectMembersById(const QString& courseId, const QVariantMap& parameter,
                                                std::type_identity_t<ListTotalCallback<T>> callback = {}) {
        send(TLNetAPIClient::formatPath(u"courses/%1/members", {courseId}), QString(), parameter, kGet,
             callback ? listCompletion<T>([callback](auto members, quint64 total, auto error) {
                 callback(std::move(members), total, std::move(error));
             })
                      : Completion());
    }

    // GET "me/course_members/<id>" with the user's token: the user's
    // membership of a plan, none (and no error) when the user is not a member.
    template <class T = TLMemberData>
    static void requestUserMemberInCourse(const QString& courseId, const QString& user,
                                          std::type_identity_t<MemberCallback<T>> callback = {}) {
        send(TLNetAPIClient::formatPath(u"me/course_members/%1", {courseId}), user, QVariantMap(), kGet,
             memberCompletion<T>(std::move(callback)));
    }

    // GET "me/course_sets/<id>/course_members" with the user's token.
    template <class T = TLMemberData>
    static void requestUserMemberInCourseSet(const QString& courseSetId, const QString& user,
                                             const QVariantMap& parameter,
                                             std::type_identity_t<ListCallback<T>> callback = {}) {
        send(TLNetAPIClient::formatPath(u"me/course_sets/%1/course_members", {courseSetId}), user, parameter, kGet,
             callback ? listCompletion<T>([callback](auto members, quint64, auto error) {
                 callback(std::move(members), std::move(error));
             })
                      : Completion());
    }

    // GET "me/classroom_members/<id>" with the user's token.
    template <class T = TLMemberData>
    static void requestUserMemberInClassroom(const QString& classroomId, const QString& user,
                                             std::type_identity_t<MemberCallback<T>> callback = {}) {
        send(TLNetAPIClient::formatPath(u"me/classroom_members/%1", {classroomId}), user, QVariantMap(), kGet,
             memberCompletion<T>(std::move(callback)));
    }

    // POST "courses/<id>/members" with the token: joins a plan.
    template <class T = TLMemberData>
    static void joinCourseProjectById(const QString& courseId, const QVariantMap& paramerter, const QString& token,
                                      std::type_identity_t<MemberCallback<T>> callBack = {}) {
        send(TLNetAPIClient::formatPath(u"courses/%1/members", {courseId}), token, paramerter, kPost,
             memberCompletion<T>(std::move(callBack)));
    }

    // POST "classrooms/<id>/members" with the token: joins a classroom.
    template <class T = TLMemberData>
    static void joinClassroomById(const QString& classroomId, const QVariantMap& paramerter, const QString& token,
                                  std::type_identity_t<MemberCallback<T>> callBack = {}) {
        send(TLNetAPIClient::formatPath(u"classrooms/%1/members", {classroomId}), token, paramerter, kPost,
             memberCompletion<T>(std::move(callBack)));
    }

private:
    using Completion = std::function<void(QJsonValue reply, std::optional<os::Error> error)>;
    static constexpr unsigned kGet = 0;
    static constexpr unsigned kPost = 1;

    // The versioned REST client; without a completion the reply is dropped.
    static void send(const QString& path, const QString& token, const QVariantMap& params, unsigned methodType,
                     Completion completion);

    // A single membership: an empty reply ({} or []) means "not a member".
    template <class T>
    static Completion memberCompletion(MemberCallback<T> callback) {
        if (!callback)
            return {};
        return [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
            TLMappedRecord<T> mapped = TLMapOptionalRecordReply<T>(reply, std::move(error));
            callback(std::move(mapped.model), std::move(mapped.error));
        };
    }

    template <class T, class F>
    static Completion listCompletion(F deliver) {
        return [deliver = std::move(deliver)](QJsonValue reply, std::optional<os::Error> error) {
            TLMappedList<T> mapped = TLMapListReply<T>(reply, TLListReplyShape::DataAndPaging, std::move(error));
            deliver(mapped.models.value_or(QList<std::shared_ptr<T>>()), mapped.models ? mapped.total : 0,
                    std::move(mapped.error));
        };
    }
};
