/*
 * Filters log lines by class level, masks secrets in those that pass and hands them to the
 * console, file or server handler. Settings are read and written under lock_, and print() takes
 * what it needs from them in one go before releasing it. Logging starts switched off, so nothing
 * is written until enable is set to 1. The shared logger is made on first use, and the handlers
 * keep their own settings, which setHandlerConfig() fills in.
 */
#include "Lumbrix/LumbrixLogger.h"

#include "Lumbrix/LumbrixLoggerHandler.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcLumbrix, "lumbrix")

namespace {

std::mutex sharedLock;
std::unique_ptr<LumbrixLogger> sharedLogger;

}  // namespace

// The lock makes sure that threads racing for the first call get one logger. The reference holds
// until resetShared(), which deletes the object.
LumbrixLogger& LumbrixLogger::shared() {
    std::lock_guard guard(sharedLock);
    if (!sharedLogger)
        sharedLogger = std::make_unique<LumbrixLogger>();
    return *sharedLogger;
}

void LumbrixLogger::resetShared() {
    {
        std::lock_guard guard(sharedLock);
        sharedLogger.reset();
    }
    LumbrixLoggerHandlerFile::resetShared();
    LumbrixLoggerHandlerServer::resetShared();
}

QString LumbrixLogger::levelName(int level) {
    static const char* const names[] = {"LOG", "INFO", "DEBUG", "WARN", "ERROR", "FATAL"};
    // Levels of 1 and below, negatives included, stop here, which keeps the index below in range:
    // level 2 reads names[1], "INFO", and level 6 reads names[5], "FATAL".
    if (level <= 1)
        return QStringLiteral("LOG");
    if (level > 6)
        return QStringLiteral("ALL");
    return QString::fromLatin1(names[level - 1]);
}

QString LumbrixLogger::redacted(const QString& text) {
    // A name that speaks of a token, key, sign, secret, password or auth,
    // then "=" or ":" (JSON quotes allowed), then the value up to a separator.
    // Never destroyed: singletons log from their destructors at exit, after
    // a static of this function would be gone (and the text not redacted).
    static const QRegularExpression* const secret = new QRegularExpression(
        QStringLiteral("([A-Za-z_]*(?:token|key|sign|secret|passw|auth)[A-Za-z_]*)(\"?\\s*[:=]\\s*\"?)([^&\"'\\s,;}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // Name and separator are put back and only the value is lost: "token=abc&x=1" becomes
    // "token=<redacted>&x=1", since the value ends at "&". The words match inside longer names
    // too, so "apiKey" is covered.
    out.replace(*secret, QStringLiteral("\\1\\2<redacted>"));
    return out;
}

void LumbrixLogger::print(const QString& className, int level, const QString& func, int line, const QString& str) {
    qint64 handler = Console;
    {
        std::lock_guard guard(lock_);
        // A level set for the class wins over the global one, even when it is lower. With a class
        // level of 2, a level 1 line is dropped.
        const int lowest = levels_.value(className, globalLogLevel_);
        if (level < lowest || enable_ != 1)
            return;
        // Copied so that the lock is free before a handler runs; the mutex is not recursive, and a
        // handler that logged or read a setting on this thread would otherwise block.
        handler = handler_;
    }
    const QString name = levelName(level);
    // Masking happens once, ahead of the switch, so each destination gets the same masked text,
    // and dropped lines do not pay for the search.
    const QString message = redacted(str);
    switch (handler) {
    case Server: LumbrixLoggerHandlerServer::shared().print(className, name, func, line, message); break;
    case File: LumbrixLoggerHandlerFile::shared().print(className, name, func, line, message); break;
    // An unknown handler number ends up on the console as well.
    default:
        qCInfo(lcLumbrix).noquote() << QStringLiteral("LumbrixLogger (%1) %2: %3                %4 (Line %5)")
                                           .arg(name, className, message, func)
                                           .arg(line);
    }
}

// A key that is absent leaves its setting alone, while a value that is no number converts to 0,
// which for "enable" turns logging off.
void LumbrixLogger::config(const QVariantMap& settings) {
    if (settings.contains(QStringLiteral("enable")))
        setEnable(settings.value(QStringLiteral("enable")).toInt());
    if (settings.contains(QStringLiteral("globalLogLevel")))
        setGlobalLogLevel(settings.value(QStringLiteral("globalLogLevel")).toInt());
    if (settings.contains(QStringLiteral("handler")))
        setHandler(settings.value(QStringLiteral("handler")).toLongLong());
    // Must follow the handler choice above, because setHandlerConfig() sends the settings to
    // whichever handler is selected at that moment.
    const QVariantMap handlerSettings = settings.value(QStringLiteral("handlerConfig")).toMap();
    if (!handlerSettings.isEmpty())
        setHandlerConfig(handlerSettings);
}

void LumbrixLogger::setHandlerConfig(const QVariantMap& settings) {
    const qint64 chosen = handler();
    // Copies just the listed keys that are present, so unknown keys are ignored and missing ones
    // keep the handler's value.
    auto copy = [&settings](LumbrixLoggerHandler& target, std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            if (settings.contains(QLatin1String(key)))
                target.setConfigValue(QLatin1String(key), settings.value(QLatin1String(key)));
    };
    // With the console selected there is nothing to configure and the settings are dropped.
    if (chosen == Server)
        copy(LumbrixLoggerHandlerServer::shared(), {"channel", "api", "queueSize", "queueTime"});
    else if (chosen == File)
        copy(LumbrixLoggerHandlerFile::shared(), {"file"});
}

void LumbrixLogger::setLevel(const QString& className, int level) {
    std::lock_guard guard(lock_);
    // The entry stays for the life of the logger; later changes to the global level no longer
    // affect this class.
    levels_.insert(className, level);
}

int LumbrixLogger::getLevel(const QString& className) const {
    std::lock_guard guard(lock_);
    // The same lookup as in print(), so this is the level that decides for the class.
    return levels_.value(className, globalLogLevel_);
}

void LumbrixLogger::setEnable(int enable) {
    std::lock_guard guard(lock_);
    // Only the exact value 1 lets lines through; print() treats 2 like 0.
    enable_ = enable;
}

int LumbrixLogger::enable() const {
    std::lock_guard guard(lock_);
    return enable_;
}

void LumbrixLogger::setGlobalLogLevel(int level) {
    std::lock_guard guard(lock_);
    globalLogLevel_ = level;
}

int LumbrixLogger::globalLogLevel() const {
    std::lock_guard guard(lock_);
    return globalLogLevel_;
}

void LumbrixLogger::setHandler(qint64 handler) {
    std::lock_guard guard(lock_);
    handler_ = handler;
}

qint64 LumbrixLogger::handler() const {
    std::lock_guard guard(lock_);
    return handler_;
}
