/*
 * Turns server time texts into short relative times for display. A text is first checked and
 * parsed, then compared with the wall clock, and the first matching rule gives the wording; a text
 * that fails to parse ends as an empty string.
 */
#include "Controllers/Common/NSDate+TimeAgo.h"

#include "os/foundation/Locale.h"

#include <QRegularExpression>

namespace tl_time_ago {

QString wechatLikeTimeAgo(const QDateTime& date, bool withTimeOfDay) {
    const QLocale locale = os::locale::current();
    const QDateTime now = os::locale::wallDateTime();
    // Both times must share a zone, because the rules below compare calendar days and years.
    const QDateTime local = date.toTimeZone(now.timeZone());
    const QString timeOfDay = locale.toString(local.time(), QLocale::ShortFormat);
    const QString suffix = withTimeOfDay ? QStringLiteral(" ") + timeOfDay : QString();

    // The year is tested first, so on 1 January the day before reads as a full date, not as
    // "Yesterday".
    if (local.date().year() != now.date().year())
        return locale.toString(local.date(), QStringLiteral("yy/M/d")) + suffix;
    // The absolute difference also accepts a time slightly ahead of this clock.
    if (!withTimeOfDay && qAbs(local.msecsTo(now)) < 3000)
        return os::locale::localizedString(QStringLiteral("Just now"));
    if (local.date() == now.date())
        return timeOfDay;
    if (local.date() == now.date().addDays(-1))
        return os::locale::localizedString(QStringLiteral("Yesterday")) + suffix;
    if (local > now.addDays(-7))
        return locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat) + suffix;
    if (local > now.addMonths(-1))
        return locale.toString(local.date(), QStringLiteral("M/d")) + suffix;
    return locale.toString(local.date(), QStringLiteral("yy/M/d")) + suffix;
}

std::optional<QDateTime> dateFromServerTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    // The pattern checks only the shape; month 13 passes here and is caught by isValid below.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QString iso = text;
    // Qt reads "+08:00" and "Z"; "+0800" gets its colon.
    if (!iso.endsWith(QLatin1Char('Z')) && iso.at(iso.size() - 3) != QLatin1Char(':'))
        iso.insert(iso.size() - 2, QLatin1Char(':'));
    const QDateTime date = QDateTime::fromString(iso, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString timeAgoFromServerTime(const QString& text, bool withTimeOfDay) {
    const std::optional<QDateTime> date = dateFromServerTime(text);
    return date ? wechatLikeTimeAgo(*date, withTimeOfDay) : QString();
}

}  // namespace tl_time_ago
