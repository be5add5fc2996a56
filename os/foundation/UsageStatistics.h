#pragma once

#include "os/foundation/CurrentInstance.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace os {

// Usage statistics: the app reports its configuration once, starts the
// session and then counts named events with optional attributes.
//
// On this desktop there is no statistics service: the default instance
// appends one JSON line per call to "UsageStatistics.log" in the caches
// folder of the data root. The app key is a credential of the statistics
// service and never reaches the log. Tests install a
// RecordingUsageStatistics (or any subclass) with ScopedCurrentInstance.
class UsageStatistics {
public:
    virtual ~UsageStatistics() = default;

    // The installed instance, else the log-file one.
    static UsageStatistics& current();

    virtual void configure(const QString& appKey, const QString& channel, bool crashReportEnabled,
                           const QString& appVersion);
    virtual void start();
    virtual void event(const QString& name, const QVariantMap& attributes = {});

    // The log file the default instance writes to.
    static QString logFilePath();

    bool isConfigured() const { return configured_; }
    bool isStarted() const { return started_; }
    const QString& channel() const { return channel_; }
    const QString& appVersion() const { return appVersion_; }
    bool crashReportEnabled() const { return crashReportEnabled_; }

protected:
    // Keep the state that the getters above report.
    void rememberConfiguration(const QString& channel, bool crashReportEnabled, const QString& appVersion);
    void rememberStart() { started_ = true; }
    // Appends one record to the log file; false when it cannot be written.
    bool appendToLog(const QVariantMap& record) const;

private:
    bool configured_ = false;
    bool started_ = false;
    bool crashReportEnabled_ = false;
    QString channel_;
    QString appVersion_;
};

// Keeps every call in memory instead of writing the log.
class RecordingUsageStatistics : public UsageStatistics {
public:
    struct Event {
        QString name;
        QVariantMap attributes;
    };

    void configure(const QString& appKey, const QString& channel, bool crashReportEnabled,
                   const QString& appVersion) override;
    void start() override;
    void event(const QString& name, const QVariantMap& attributes = {}) override;

    const QString& appKey() const { return appKey_; }
    int startCount() const { return startCount_; }
    const QList<Event>& events() const { return events_; }
    // The names of the events in order.
    QStringList eventNames() const;

private:
    QString appKey_;
    int startCount_ = 0;
    QList<Event> events_;
};

}  // namespace os
