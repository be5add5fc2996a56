/*
 * Answers which locale, time zone and text table to format with, from one process-wide set of
 * optional overrides backed by the system's values or the app's resources. The overrides are read
 * and written without a lock, so setters and readers belong on one thread. Only the system zone
 * lookup and the named-table cache take a mutex. wallDateTime() builds on timeZone(), so a zone
 * override shifts it as well.
 */
#include "os/foundation/Locale.h"

#include "os/foundation/Clock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace os::locale {

namespace {
struct Settings {
    std::optional<QLocale> locale;
    std::optional<QTimeZone> zone;
    // Unset: the app's own table (the resources' "Localizable").
    std::optional<QHash<QString, QString>> strings;
};
Settings& settings() {
    static Settings s;
    return s;
}
}  // namespace

QLocale current() { return settings().locale.value_or(QLocale::system()); }
void setCurrent(std::optional<QLocale> locale) { settings().locale = std::move(locale); }

QTimeZone timeZone() {
    if (settings().zone)
        return *settings().zone;
    // Asking Qt for the system's zone reads the zone files each time, and
    // screens ask once per row: the zone is looked up once per TZ value.
    static std::mutex mutex;
    static std::optional<std::string> lookedUpFor;
    static QTimeZone system;
    // The "=" prefix keeps TZ set to nothing ("=") apart from TZ not set at all (""), so switching
    // between the two looks the zone up again.
    const char* variable = std::getenv("TZ");
    const std::string tz = variable ? std::string("=") + variable : std::string();
    std::lock_guard lock(mutex);
    if (!lookedUpFor || *lookedUpFor != tz) {
        system = QTimeZone::systemTimeZone();
        lookedUpFor = tz;
    }
    return system;
}
void setTimeZone(std::optional<QTimeZone> zone) { settings().zone = std::move(zone); }

QDateTime wallDateTime() {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(os::clock::wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count(), timeZone());
}

QString localizedString(const QString& key) {
    const auto& strings = settings().strings;
    return strings ? strings->value(key, key) : localizedString(key, QStringLiteral("Localizable"));
}
QString localizedString(const QString& key, const QString& table) {
    static std::mutex mutex;
    static QHash<QString, QJsonObject> tables;
    std::lock_guard lock(mutex);
    auto found = tables.find(table);
    // A table that cannot be opened or parsed is cached as an empty object, so it is not tried
    // again and its keys come back as themselves.
    if (found == tables.end()) {
        QFile file(QStringLiteral(":/strings/%1.json").arg(table));
        QJsonObject texts;
        if (file.open(QIODevice::ReadOnly))
            texts = QJsonDocument::fromJson(file.readAll()).object();
        found = tables.insert(table, texts);
    }
    const QJsonValue text = found->value(key);
    return text.isString() ? text.toString() : key;
}

void setLocalizedStrings(QHash<QString, QString> table) { settings().strings = std::move(table); }
void useAppStrings() { settings().strings.reset(); }

}  // namespace os::locale
