#pragma once

#include <QLoggingCategory>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcLumbrix)

// The SDK's logger: drops lines below the caller's level or while logging is
// off, and hands the rest to the console (a Qt logging category, the
// default), the log file or the provider's log endpoint. Every message has
// its secrets (tokens, keys, signs, passwords) masked before it goes
// anywhere.
class LumbrixLogger {
public:
    enum Handler : qint64 { Console = 1, File = 2, Server = 3 };

    static LumbrixLogger& shared();
    // A fresh logger and fresh handlers from the next shared() on (tests).
    static void resetShared();

    // The name a level carries in every line: LOG (1 and below), INFO,
    // DEBUG, WARN, ERROR, FATAL (6), ALL (above 6).
    static QString levelName(int level);
    // `text` with the values of secret-looking items masked.
    static QString redacted(const QString& text);

    // One line from `className`'s `func` at source `line`, or nothing.
    void print(const QString& className, int level, const QString& func, int line, const QString& str);

    // "enable", "globalLogLevel", "handler" (numbers) and then "handlerConfig".
    void config(const QVariantMap& settings);
    // Server handler: "channel", "api", "queueSize", "queueTime"; file handler: "file".
    void setHandlerConfig(const QVariantMap& settings);
    QVariantMap handlerConfig() const { return {}; }

    void setLevel(const QString& className, int level);
    int getLevel(const QString& className) const;
    void setEnable(int enable);
    int enable() const;
    void setGlobalLogLevel(int level);
    int globalLogLevel() const;
    void setHandler(qint64 handler);
    qint64 handler() const;

private:
    mutable std::mutex lock_;
    int enable_ = 0;
    int globalLogLevel_ = 0;
    qint64 handler_ = Console;
    QMap<QString, int> levels_;
};

// The SDK's trace line: class, level 1, the calling function, the source line.
#define LUMBRIX_LOG(className, ...) \
    LumbrixLogger::shared().print(QStringLiteral(className), 1, QString::fromLatin1(Q_FUNC_INFO), __LINE__, QString::asprintf(__VA_ARGS__))
