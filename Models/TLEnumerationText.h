#pragma once

#include <QHash>
#include <QString>

// The server text of an enumeration number, for writing a model back to
// JSON: the text the table maps to `value`, or "unknown" for a number the
// table does not hold.
inline QString TLEnumerationText(const QHash<QString, qint64>& table, qint64 value) {
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        if (it.value() == value)
            return it.key();
    return QStringLiteral("unknown");
}
