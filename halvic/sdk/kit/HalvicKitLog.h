#pragma once

#include <QString>

namespace hvkit {

// An SDK operation's log line: "HalvicKit: <operation> [Line <line>] <message>".
QString logLine(const char* operation, int line, const QString& message);
// Writes the line to the platform log.
void log(const char* operation, int line, const QString& message);

}  // namespace hvkit
