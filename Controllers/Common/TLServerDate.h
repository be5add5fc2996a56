#pragma once

#include <QString>

// The school's times ("yyyy-MM-dd'T'HH:mm:ssZZZZ", e.g.
// "2027-01-31T23:59:59+08:00") shown as the local day "yyyy-MM-dd";
// empty for a text that is not such a time.
QString TLServerDayText(const QString& serverTime);
