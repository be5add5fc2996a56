#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The review time text of both screen generations' review rows.
namespace NSDateReviews {

// A server time in "yyyy-MM-dd'T'HH:mm:ssZZZZ" (the zone is required);
// invalid when `text` is not one.
QDateTime dateFromServerTime(const QString& text);

// The calendar time now, on the os clock (so tests can hold it still).
QDateTime currentDate();

// `text` in "yyyy-MM-dd'T'HH:mm:ssZZZZ" as the rows show it, measured from
// `now` in the app's time zone (os::locale::timeZone()), with `locale`'s
// short time of day and day names: another year "yy/M/d time"; today the time alone; yesterday
// "Yesterday time"; within a week "weekday time"; within a month
// "M/d time"; older "yy/M/d time". Empty when `text` does not parse.
QString reviewsTimeAgoFromString(const QString& text, const QDateTime& now = currentDate(),
                                 const QLocale& locale = QLocale());

}  // namespace NSDateReviews
