#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The relative time of thread, reply and notice rows, read against the
// wall clock in the app's locale and time zone (os/foundation/Locale.h).
namespace tl_time_ago {

// `wechatLikeTimeAgoWithTime:`: the first rule that applies gives the text.
//   another calendar year:              "yy/M/d" + suffix
//   no time of day, within 3 s of now:  "Just now"
//   today:                              the short time of day
//   yesterday:                          "Yesterday" + suffix
//   less than a whole week back:        the weekday name + suffix
//   less than a whole month back:       "M/d" + suffix, else "yy/M/d" + suffix
// The suffix is a blank and the short time of day when `withTimeOfDay`, else
// nothing. "Just now" and "Yesterday" are localised with themselves as keys.
QString wechatLikeTimeAgo(const QDateTime& date, bool withTimeOfDay);

// A server time of the form "yyyy-MM-dd'T'HH:mm:ssZZZZ" ("+08:00", "+0800"
// or "Z"); nullopt when the text has another form.
std::optional<QDateTime> dateFromServerTime(const QString& text);

// The relative time of a server time text; empty when it does not parse.
QString timeAgoFromServerTime(const QString& text, bool withTimeOfDay);

}  // namespace tl_time_ago
