#pragma once

#include <QString>

namespace os {

// A text's leading integer, read the way the platform's text-to-integer
// reads server values: leading blanks skipped, an optional sign, then the
// ASCII digits that follow ("12 ", "7abc", "-3"); 0 without digits.
// Saturates at the bounds of qint64 instead of overflowing.
qint64 integerValueOfText(const QString& text);

}  // namespace os
