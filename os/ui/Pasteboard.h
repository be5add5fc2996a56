#pragma once

#include <QString>

namespace os {

// The general pasteboard: the desktop's clipboard (QClipboard) as plain
// text, shared with other programs. Use on the main thread.
class Pasteboard {
public:
    static Pasteboard& general();

    // The text on the clipboard (empty when it holds none).
    QString string() const;
    void setString(const QString& string);
    bool hasStrings() const;

private:
    Pasteboard() = default;
};

}  // namespace os
