#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <mutex>

namespace os {
class Timer;
}

// A handler of the SDK logger and its settings.
class LumbrixLoggerHandler {
public:
    virtual ~LumbrixLoggerHandler() = default;
    QVariantMap config() const;
    void setConfigValue(const QString& key, const QVariant& value);
    virtual void print(const QString& className, const QString& levelName, const QString& func, int line,
                       const QString& str) = 0;

protected:
    mutable std::mutex configLock_;
    QVariantMap config_;
};

// Appends lines to "logger.log" in the caches folder: only when the file
// existed when the handler was made (it never creates it).
class LumbrixLoggerHandlerFile : public LumbrixLoggerHandler {
public:
    static LumbrixLoggerHandlerFile& shared();
    static void resetShared();
    LumbrixLoggerHandlerFile();
    // "LumbrixLogger File (LEVEL) Class: message<16 spaces>func (Line n)"
    static QString format(const QString& className, const QString& levelName, const QString& func, int line,
                          const QString& str);
    void print(const QString& className, const QString& levelName, const QString& func, int line,
               const QString& str) override;

private:
    QString path_;  // empty: no file to write to
};

// Batches entries and posts them to the provider's log endpoint as
// "queueList" = the JSON array, percent-encoded: at most "queueSize" (100)
// entries, "queueTime" (10) seconds on os::clock after a batch's first one.
class LumbrixLoggerHandlerServer : public LumbrixLoggerHandler {
public:
    static LumbrixLoggerHandlerServer& shared();
    static void resetShared();
    LumbrixLoggerHandlerServer();
    ~LumbrixLoggerHandlerServer() override;

    void print(const QString& className, const QString& levelName, const QString& func, int line,
               const QString& str) override;
    void startQueue(const QJsonObject& entry);
    // Posts the queued entries now and forgets them.
    void write();
    int queuedCount() const;

    static QString urlencode(const QString& text);
    static QString UUID();

private:
    mutable std::mutex queueLock_;
    QJsonArray queue_;
    std::shared_ptr<os::Timer> queueTimer_;
};
