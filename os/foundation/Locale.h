#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace os::locale {

// The locale, time zone and string table the screens format with. They
// follow the system unless set, so that tests can fix them (and the wall
// clock, os::clock::wallNow) and assert on dated texts. Main thread.

QLocale current();
// nullopt: the system's locale again.
void setCurrent(std::optional<QLocale> locale);

// The zone set, else the system's: looked up once for each value of TZ (a
// change of /etc/localtime while the app runs shows after a restart).
QTimeZone timeZone();
// nullopt: the system's time zone again.
void setTimeZone(std::optional<QTimeZone> zone);

// The wall clock (os::clock::wallNow) as a date and time in timeZone().
QDateTime wallDateTime();

// The app's translation of a text given by its key; the key itself when the
// table has none. The table is the app's own (":/strings/Localizable.json":
// the app speaks Chinese) unless a test set another.
QString localizedString(const QString& key);
// The text of `key` in the named strings table of the app's resources
// (":/strings/<table>.json", a JSON object of texts); the key itself when
// the table or the key is missing. Tables are read once; any thread.
QString localizedString(const QString& key, const QString& table);
// Replaces the table (empty: every key stands for itself).
void setLocalizedStrings(QHash<QString, QString> table);
// The app's own table again.
void useAppStrings();

}  // namespace os::locale
