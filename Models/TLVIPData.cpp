/*
 * Maps the VIP membership object. Its fields are taken over under their keys except for the
 * deadline date, which a custom conversion turns from seconds into a shifted date.
 */
#include "Models/TLVIPData.h"

#include "os/foundation/NumberConversion.h"

QDateTime TLVIPData::deadLineFromJSON(const QJsonValue& value) {
    // Stays 0 for null, a missing value, a list or an object, so these give 1 January 1970 plus
    // the offset and not an invalid date.
    qint64 seconds = 0;
    if (value.isDouble())
        seconds = os::clampedInteger<qint64>(value.toDouble());
    else if (value.isString())
        seconds = os::integerValueOfText(value.toString());
    else if (value.isBool())
        seconds = value.toBool() ? 1 : 0;
    // The stored instant is shifted by the local offset, so that reading it
    // as GMT shows the local wall-clock time.
    const qint64 offset = QDateTime::currentDateTime().offsetFromUtc();
    // With a device at UTC+8, 0 becomes 28800, shown as 08:00 on 1 January 1970. The result is not
    // the true instant, so compare it only with times shifted the same way.
    return QDateTime::fromSecsSinceEpoch(seconds + offset, Qt::UTC);
}

TLModelSchema TLVIPData::buildModelSchema() {
    using S = TLVIPData;
    return TLSchemaBuilder<S>(QStringLiteral("TLVIPData"))
        .field<&S::boughtType>(QStringLiteral("boughtType"))
        .field<&S::vipIdentifier>(QStringLiteral("vipIdentifier"), QStringLiteral("id"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::boughtUnit>(QStringLiteral("boughtUnit"))
        .field<&S::levelId>(QStringLiteral("levelId"))
        .field<&S::userId>(QStringLiteral("userId"))
        .field<&S::boughtDuration>(QStringLiteral("boughtDuration"))
        .field<&S::boughtTime>(QStringLiteral("boughtTime"))
        .field<&S::orderId>(QStringLiteral("orderId"))
        .field<&S::operatorId>(QStringLiteral("operatorId"))
        .field<&S::deadline>(QStringLiteral("deadline"))
        .field<&S::boughtAmount>(QStringLiteral("boughtAmount"))
        .custom<&S::vipDeadLine>(QStringLiteral("vipDeadLine"), QStringLiteral("VipDeadLine"),
                                 [](const QJsonValue& raw, QDateTime& field) {
                                     // The reply spells this key with a capital V. The separate
                                     // "deadline" is kept as text, without conversion.
                                     field = deadLineFromJSON(raw);
                                     // Every input has a conversion, so this field reports no
                                     // failure.
                                     return true;
                                 })
        .field<&S::vipName>(QStringLiteral("vipName"))
        .build();
}
