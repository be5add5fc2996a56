/*
 * Maps a plan's validity rule, turning the server's mode text into an ExpiryMode number through a
 * table that other code can also read.
 */
#include "Models/TLExpiryDateData.h"

const QHash<QString, qint64>& TLExpiryDateData::expiryModeTable() {
    // Built once, on the first call, and kept for the program's life, so the returned reference
    // stays valid. Keep the numbers distinct: a reverse search such as TLEnumerationText returns
    // the first match, and QHash has no fixed order. There 3 gives "days", while 0 has no entry
    // and gives "unknown".
    static const QHash<QString, qint64> table = {
        {QStringLiteral("forever"), ExpiryModeForever},
        {QStringLiteral("date"), ExpiryModeDate},
        {QStringLiteral("days"), ExpiryModeDays},
        {QStringLiteral("end_date"), ExpiryModeEndDate},
    };
    return table;
}

TLModelSchema TLExpiryDateData::buildModelSchema() {
    using S = TLExpiryDateData;
    // The mode arrives as text, which the plain number trait would refuse as WrongKind, so it
    // needs the table's conversion; "end_date" becomes 4.
    return TLSchemaBuilder<S>(QStringLiteral("TLExpiryDateData"))
        .field<&S::expiryMode>(QStringLiteral("expiryMode"),
                               TLConversion::enumeration(expiryModeTable(), ExpiryModeUnknown))
        .field<&S::expiryStartDate>(QStringLiteral("expiryStartDate"))
        .field<&S::expiryEndDate>(QStringLiteral("expiryEndDate"))
        .field<&S::expiryDays>(QStringLiteral("expiryDays"))
        .field<&S::expired>(QStringLiteral("expired"), TLConversion::flag())
        .build();
}
