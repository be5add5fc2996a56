#include "Controllers/Explore/TLReviewsTime.h"

#include "os/foundation/Clock.h"

#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace NSDateReviews {

namespace {
// The locale's word for the day before today.
QString yesterdayWord(const QLocale& locale) {
    return locale.language() == QLocale::Chinese ? QStringLiteral("昨天") : QStringLiteral("Yesterday");
}
}  // namespace

QDateTime currentDate() {
    const auto since1970 =
        std::chrono::duration_cast<std::chrono::milliseconds>(os::clock::wallNow().time_since_epoch());
    // In UTC: a local time here would consult the time zone once more for every row shown.
    return QDateTime::fromMSecsSinceEpoch(since1970.count(), Qt::UTC);
}

QDateTime dateFromServerTime(const QString& text) {
    // The server always names the zone; a time without one does not parse.
    static const QRegularExpression kFormat(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:?\d{2})$)"));
    if (!kFormat.match(text).hasMatch())
        return QDateTime();
    return QDateTime::fromString(text, Qt::ISODate);
}

QString reviewsTimeAgoFromString(const QString& text, const QDateTime& now, const QLocale& locale) {
    const QDateTime parsed = dateFromServerTime(text);
    if (!parsed.isValid())
        return QString();
    const QDateTime when = parsed.toLocalTime();
    // The marks measured from `now`, kept for the next row shown at the same
    // moment in the same zone: each local time asks the system's zone again.
    struct Marks {
        QDateTime now, today;
        std::optional<QDateTime> weekAgo, monthAgo;
        std::string zone;
    };
    thread_local Marks marks;
    const char* zone = std::getenv("TZ");
    if (!marks.now.isValid() || marks.now != now || marks.zone != (zone ? zone : "")) {
        marks.now = now;
        marks.zone = zone ? zone : "";
        marks.today = now.toLocalTime();
        marks.weekAgo.reset();
        marks.monthAgo.reset();
    }
    const QDateTime& today = marks.today;
    const QString clock = locale.toString(when.time(), QLocale::ShortFormat);
    const QString timePart = QStringLiteral(" %1").arg(clock);
    const QDate day = when.date();
    if (day.year() != today.date().year())
        return day.toString(QStringLiteral("yy/M/d")) + timePart;
    if (day == today.date())
        return clock;
    if (day == today.date().addDays(-1))
        return QStringLiteral("%1 %2").arg(yesterdayWord(locale), timePart);
    if (!marks.weekAgo)
        marks.weekAgo = today.addDays(-7);
    if (when > *marks.weekAgo)
        return locale.dayName(day.dayOfWeek(), QLocale::LongFormat) + timePart;
    if (!marks.monthAgo)
        marks.monthAgo = today.addMonths(-1);
    if (when > *marks.monthAgo)
        return day.toString(QStringLiteral("M/d")) + timePart;
    return day.toString(QStringLiteral("yy/M/d")) + timePart;
}

}  // namespace NSDateReviews
