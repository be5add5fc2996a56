#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Local-time stamps of the diagnosis files, taken from the os wall clock.
namespace hvdiag::stamp {

// Now, in the local time zone.
QDateTime now();
// "yyyyMMddHHmmssSSS": 17 digits, to the millisecond.
QString long17(const QDateTime& at = now());
// "yyyyMMddHHmmss": 14 digits, to the second.
QString short14(const QDateTime& at = now());
// The local time written as `short14`; none when it is not such a stamp.
std::optional<QDateTime> parse14(const QString& stamp);

}  // namespace hvdiag::stamp
