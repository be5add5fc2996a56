#pragma once

#include <QString>

#include <optional>
#include <string>

namespace hvkit {

// A record's text as a QString: none stays null, an empty text stays empty
// (not null), so the models keep the two apart.
inline QString recordText(const std::optional<std::string>& text)
{
    if (!text)
        return QString();
    QString out = QString::fromStdString(*text);
    return out.isNull() ? QStringLiteral("") : out;
}

}  // namespace hvkit
