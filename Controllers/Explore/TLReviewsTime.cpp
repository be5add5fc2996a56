#include "Controllers/Explore/TLReviewsTime.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"

#include <QStringView>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace NSDateReviews {

namespace {
// The locale's word for the day before today.
QString yesterdayWord(const QLocale& locale) {
    return locale.language() == QLocale::Chinese ? QStringLiteral("昨天") : QStringLiteral("Yesterday");
}
// The number written in the ASCII digits at [from, from + count) of
// `text`; -1 when one is missing or not a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count) {
    if (from + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The locale's short time of day format, asked once per locale: the
// system's locale answers every ask anew.
const QString& shortTimeFormat(const QLocale& locale) {
    thread_local std::optional<QLocale> asked;
    thread_local QString format;
    if (!asked || *asked != locale) {
        asked = locale;
        format = locale.timeFormat(QLocale::ShortFormat);
    }
    return format;
}
}  // namespace

QDateTime currentDate() {
    const auto since1970 =
        std::chrono::duration_cast<std::chrono::milliseconds>(os::clock::wallNow().time_since_epoch());
    // In UTC: a local time here would consult the time zone once more for every row shown.
    return QDateTime::fromMSecsSinceEpoch(since1970.count(), Qt::UTC);
}

QDateTime dateFromServerTime(const QString& text) {
    // "yyyy-MM-ddTHH:mm:ss" and "Z" or a zone offset "+HH:mm" or "+HHmm",
    // read by hand: a pattern match and Qt's ISO reader cost more than the
    // rest of a row's time text. The server always names the zone; a time
    // without one does not parse.
    const QStringView all(text);
    if (all.size() < 20 || all[4] != u'-' || all[7] != u'-' || all[10] != u'T' || all[13] != u':' ||
        all[16] != u':')
        return QDateTime();
    const int year = digitsAt(all, 0, 4), month = digitsAt(all, 5, 2), day = digitsAt(all, 8, 2);
    const int hour = digitsAt(all, 11, 2), minute = digitsAt(all, 14, 2), second = digitsAt(all, 17, 2);
    if (std::min({year, month, day, hour, minute, second}) < 0)
        return QDateTime();
    const QStringView zone = all.mid(19);
    const bool utc = zone == u"Z";
    int offset = 0;
    if (!utc) {
        const bool colon = zone.size() == 6;
        if ((zone.size() != 5 && !colon) || (zone[0] != u'+' && zone[0] != u'-') || (colon && zone[3] != u':'))
            return QDateTime();
        const int hours = digitsAt(zone, 1, 2), minutes = digitsAt(zone, colon ? 4 : 3, 2);
        if (hours < 0 || minutes < 0)
            return QDateTime();
        offset = (zone[0] == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The rare rest (24:00, offsets past a day, days that do not exist) as
    // Qt's ISO reader takes it.
    if (!date.isValid() || !time.isValid() || std::abs(offset) >= 24 * 3600)
        return QDateTime::fromString(text, Qt::ISODate);
    return utc ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

QString reviewsTimeAgoFromString(const QString& text, const QDateTime& now, const QLocale& locale) {
    const QDateTime parsed = dateFromServerTime(text);
    if (!parsed.isValid())
        return QString();
    // The app's zone, looked up once: a local time of the C library would
    // read the zone file again for every row shown.
    const QTimeZone zone = os::locale::timeZone();
    const QDateTime when = parsed.toTimeZone(zone);
    // The marks measured from `now`, kept for the next row shown at the same
    // moment in the same zone.
    struct Marks {
        QDateTime now, today;
        std::optional<QDateTime> weekAgo, monthAgo;
        QTimeZone zone;
    };
    thread_local Marks marks;
    if (!marks.now.isValid() || marks.now != now || marks.zone != zone) {
        marks.now = now;
        marks.zone = zone;
        marks.today = now.toTimeZone(zone);
        marks.weekAgo.reset();
        marks.monthAgo.reset();
    }
    const QDateTime& today = marks.today;
    const QString clock = locale.toString(when.time(), shortTimeFormat(locale));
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
