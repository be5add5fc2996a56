#include "os/foundation/Locale.h"

#include "os/foundation/Clock.h"

#include <chrono>

namespace os::locale {

namespace {
struct Settings {
    std::optional<QLocale> locale;
    std::optional<QTimeZone> zone;
    QHash<QString, QString> strings;
};
Settings& settings() {
    static Settings s;
    return s;
}
}  // namespace

QLocale current() { return settings().locale.value_or(QLocale::system()); }
void setCurrent(std::optional<QLocale> locale) { settings().locale = std::move(locale); }

QTimeZone timeZone() { return settings().zone.value_or(QTimeZone::systemTimeZone()); }
void setTimeZone(std::optional<QTimeZone> zone) { settings().zone = std::move(zone); }

QDateTime wallDateTime() {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(os::clock::wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count(), timeZone());
}

QString localizedString(const QString& key) { return settings().strings.value(key, key); }
void setLocalizedStrings(QHash<QString, QString> table) { settings().strings = std::move(table); }

}  // namespace os::locale
