/*
 * Formats and writes operation log lines; the message is appended after substitution, so a "%1"
 * inside it stays literal.
 */
#include "halvic/sdk/kit/HalvicKitLog.h"

#include <QDebug>

namespace hvkit {

QString logLine(const char* operation, int line, const QString& message)
{
    return QStringLiteral("HalvicKit: %1 [Line %2] ").arg(QString::fromUtf8(operation)).arg(line) + message;
}

void log(const char* operation, int line, const QString& message)
{
    qInfo().noquote() << logLine(operation, line, message);
}

}  // namespace hvkit
