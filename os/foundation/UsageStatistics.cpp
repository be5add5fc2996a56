/*
 * Records usage calls, as JSON lines in a log file or, in the recording subclass, in memory. In
 * both classes configure() and start() go through the same remember helpers, so the getters answer
 * alike whichever instance is installed. Events leave that state alone, and no order of calls is
 * enforced: an event before start() is recorded too.
 */
#include "os/foundation/UsageStatistics.h"

#include "os/foundation/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace os {

namespace {

UsageStatistics& desktopInstance() {
    static UsageStatistics instance;
    return instance;
}

}  // namespace

UsageStatistics& UsageStatistics::current() {
    return CurrentInstance<UsageStatistics>::get(&desktopInstance);
}

QString UsageStatistics::logFilePath() {
    return QDir(paths::cachesDir()).filePath(QStringLiteral("UsageStatistics.log"));
}

void UsageStatistics::rememberConfiguration(const QString& channel, bool crashReportEnabled,
                                            const QString& appVersion) {
    configured_ = true;
    channel_ = channel;
    crashReportEnabled_ = crashReportEnabled;
    appVersion_ = appVersion;
}

void UsageStatistics::configure(const QString& appKey, const QString& channel, bool crashReportEnabled,
                                const QString& appVersion) {
    // The state is updated first and the result of appendToLog() is dropped, so the getters
    // reflect the call even when the log cannot be written.
    rememberConfiguration(channel, crashReportEnabled, appVersion);
    // The key itself is a credential of the statistics service: only
    // whether one was given is logged.
    appendToLog({{QStringLiteral("call"), QStringLiteral("configure")},
                 {QStringLiteral("appKeyGiven"), !appKey.isEmpty()},
                 {QStringLiteral("channel"), channel},
                 {QStringLiteral("crashReportEnabled"), crashReportEnabled},
                 {QStringLiteral("appVersion"), appVersion}});
}

void UsageStatistics::start() {
    rememberStart();
    appendToLog({{QStringLiteral("call"), QStringLiteral("start")}});
}

void UsageStatistics::event(const QString& name, const QVariantMap& attributes) {
    QVariantMap record{{QStringLiteral("call"), QStringLiteral("event")}, {QStringLiteral("name"), name}};
    // Without attributes the record has no such key, rather than an empty object.
    if (!attributes.isEmpty())
        record.insert(QStringLiteral("attributes"), attributes);
    appendToLog(record);
}

bool UsageStatistics::appendToLog(const QVariantMap& record) const {
    // Compact JSON escapes line breaks inside strings, so a record stays on one line:
    // event("open") gives an object with call "event", name "open" and the time.
    QJsonObject line = QJsonObject::fromVariantMap(record);
    // Inserted after the conversion, so it would replace a top-level "time" in the record; an
    // event attribute of that name is nested under "attributes" and stays.
    line.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // The data root is private: its files are readable by the user only.
    return paths::appendPrivateFile(logFilePath(), QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void RecordingUsageStatistics::configure(const QString& appKey, const QString& channel,
                                         bool crashReportEnabled, const QString& appVersion) {
    rememberConfiguration(channel, crashReportEnabled, appVersion);
    appKey_ = appKey;
}

void RecordingUsageStatistics::start() {
    rememberStart();
    // isStarted() cannot tell one start from two; the count can.
    ++startCount_;
}

void RecordingUsageStatistics::event(const QString& name, const QVariantMap& attributes) {
    events_.append({name, attributes});
}

QStringList RecordingUsageStatistics::eventNames() const {
    QStringList names;
    for (const Event& e : events_)
        names.append(e.name);
    return names;
}

}  // namespace os
