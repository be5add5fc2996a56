/*
 * Parses ISO 8601 text and converts it to local time before formatting, so the day may differ from
 * the one written.
 */
#include "Controllers/Common/TLServerDate.h"

#include <QDateTime>

QString TLServerDayText(const QString& serverTime) {
    const QDateTime time = QDateTime::fromString(serverTime.trimmed(), Qt::ISODate);
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}
