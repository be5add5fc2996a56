#pragma once

#include "Models/TLClassroomDataCore.h"
#include "Models/TLPServiceData.h"
#include "Models/TLTeacherData.h"

#include <QHash>
#include <QJsonValue>

// The first generation maps services and teachers as models; a "service"
// that does not map leaves the list empty and never fails the classroom.
struct TLClassroomFirstGeneration {
    using ServiceList = QList<std::shared_ptr<TLPServiceData>>;
    using TeacherList = QList<std::shared_ptr<TLTeacherData>>;

    template <class Self, auto Field>
    static void addServiceField(TLSchemaBuilder<Self>& builder) {
        builder.template custom<Field>(QStringLiteral("service"), QStringLiteral("service"),
                                       [](const QJsonValue& raw, ServiceList& field) {
                                           field = TLPServiceData::modelsFromJSONArray(raw).value_or(ServiceList());
                                           return true;
                                       });
    }
};

// A classroom as the REST API's detail and the older mobile API's
// my-classrooms list describe it to the first screen generation.
class TLClassroomData : public TLClassroomDataCore<TLClassroomData, TLClassroomFirstGeneration> {
public:
    // `accessCode`: whether the current user may join, and why not.
    enum AccessCode : quint64 {
        AccessSuccess = 0,
        AccessClassroomNotFound = 1,
        AccessClassroomUnpublished = 2,
        AccessClassroomClosed = 3,
        AccessClassroomNotBuyable = 4,
        AccessClassroomExpired = 5,
        AccessUserNotLogin = 6,
        AccessUserLocked = 7,
        AccessMemberExist = 8,
    };
    // Any other "access.code" text, or null.
    static constexpr quint64 kAccessCodeUnknown = 404;

    QString expiryValue;
    QString expiryMode;
    QString coverLarge;
    QString coverMiddle;
    QString coverSmall;
    quint64 accessCode = 0;
    QString accessMsg;
    std::shared_ptr<TLTeacherData> headTeacher;

    static TLModelSchema buildModelSchema();

    // Server texts of `accessCode`.
    static const QHash<QString, qint64>& accessCodeTable();
    // `accessCode` written back as the server's text; "unknown" for a number it has no text for.
    static QString accessCodeText(quint64 accessCode);

    // sharedClientV4, REST GET "classrooms/%@": the whole reply.
    static void requestDetailsClassroomDataWithClassroomId(const QString& classroomId, const QString& userToken,
                                                           ClassroomCallback callBack);
    // sharedClient, older mobile API GET "ClassRoom/myClassRooms" ("start", "limit"): "data" and "total".
    static void requestClassroomDataByuser(const QString& userToken, const QVariantMap& params,
                                           ClassroomsTotalCallback callback);
};
