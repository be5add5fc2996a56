#pragma once

#include <QString>
#include <QUrl>

// Small readings shared by the message manager's files.

// A course or classroom group.
inline bool TLIMIsGroupType(const QString& type) {
    return type == QLatin1String("classroom") || type == QLatin1String("course");
}

// The absolute text of an address; null for none.
inline QString TLIMAbsoluteText(const QUrl& url) { return url.isEmpty() ? QString() : url.toString(); }
