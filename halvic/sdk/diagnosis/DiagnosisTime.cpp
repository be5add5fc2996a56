/*
 * Turns the wall clock into local-time digit stamps and reads the 14-digit form back into a date.
 */
#include "halvic/sdk/diagnosis/DiagnosisTime.h"

#include "os/foundation/Clock.h"

#include <chrono>

namespace hvdiag::stamp {

QDateTime now()
{
    const auto wall = os::clock::wallNow().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count())
        .toLocalTime();
}

QString long17(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

QString short14(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

std::optional<QDateTime> parse14(const QString& stamp)
{
    // Length and digits are checked first, so only 14 digits reach the date parser;
    // "20240230120000" passes both checks and is refused below, as February has no 30th.
    if (stamp.size() != 14)
        return std::nullopt;
    for (const QChar c : stamp) {
        if (!c.isDigit())
            return std::nullopt;
    }
    QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
    if (!at.isValid())
        return std::nullopt;
    return at;
}

}  // namespace hvdiag::stamp
