/*
 * Maps a classroom reply onto the first generation's record, turns access codes into numbers and
 * back, and starts the two classroom requests. The schema takes the shared fields from the core
 * class and then adds this class's own. One table serves both directions of the access code, so an
 * entry changed there affects reading and writing together. The request methods hand over to the
 * core, which sends them and maps the replies.
 */
#include "Models/TLClassroomData.h"

#include "Models/TLEnumerationText.h"

TLModelSchema TLClassroomData::buildModelSchema() {
    using S = TLClassroomData;
    TLSchemaBuilder<S> builder(QStringLiteral("TLClassroomData"));
    // addSharedFields returns the same builder, so the chain keeps adding to it and build() comes
    // once, at the end. For `accessCode`, "user.locked" is stored as 7, while a text missing from
    // the table, or a value that is not text, is stored as 404.
    return addSharedFields(builder)
            .field<&S::expiryValue>(QStringLiteral("expiryValue"))
            .field<&S::expiryMode>(QStringLiteral("expiryMode"))
            .field<&S::coverLarge>(QStringLiteral("coverLarge"), QStringLiteral("cover.large"))
            .field<&S::coverMiddle>(QStringLiteral("coverMiddle"), QStringLiteral("cover.middle"))
            .field<&S::coverSmall>(QStringLiteral("coverSmall"), QStringLiteral("cover.small"))
            .field<&S::accessCode>(QStringLiteral("accessCode"), QStringLiteral("access.code"),
                                   TLConversion::enumeration(accessCodeTable(), kAccessCodeUnknown))
            .field<&S::accessMsg>(QStringLiteral("accessMsg"), QStringLiteral("access.msg"))
            .field<&S::headTeacher>(QStringLiteral("headTeacher"))
            .build();
}

const QHash<QString, qint64>& TLClassroomData::accessCodeTable() {
    // Built on the first call and kept from then on, so the returned reference stays valid for
    // callers.
    static const QHash<QString, qint64> table = {
        {QStringLiteral("success"), AccessSuccess},
        {QStringLiteral("classroom.not_found"), AccessClassroomNotFound},
        {QStringLiteral("classroom.unpublished"), AccessClassroomUnpublished},
        {QStringLiteral("classroom.closed"), AccessClassroomClosed},
        {QStringLiteral("classroom.not_buyable"), AccessClassroomNotBuyable},
        {QStringLiteral("classroom.expired"), AccessClassroomExpired},
        {QStringLiteral("user.not_login"), AccessUserNotLogin},
        {QStringLiteral("user.locked"), AccessUserLocked},
        {QStringLiteral("member.member_exist"), AccessMemberExist},
    };
    return table;
}

QString TLClassroomData::accessCodeText(quint64 accessCode) {
    // Must come before the cast: the table holds signed numbers, and the largest quint64 would
    // otherwise be looked up as -1.
    if (accessCode > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return QStringLiteral("unknown");
    return TLEnumerationText(accessCodeTable(), static_cast<qint64>(accessCode));
}

void TLClassroomData::requestDetailsClassroomDataWithClassroomId(const QString& classroomId,
                                                                 const QString& userToken,
                                                                 ClassroomCallback callBack) {
    requestDetails(TLNetAPIClient::sharedClientV4(), classroomId, userToken, std::move(callBack));
}

void TLClassroomData::requestClassroomDataByuser(const QString& userToken, const QVariantMap& params,
                                                 ClassroomsTotalCallback callback) {
    requestMyClassrooms(userToken, params, std::move(callback));
}
