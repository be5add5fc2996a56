#pragma once

#include <QString>

#include <cmath>
#include <limits>

namespace os {

// A JSON number (a double) as the integer type I: the fraction is dropped,
// values beyond I's range saturate and NaN gives 0, where a plain cast
// would be undefined.
template <class I>
I clampedInteger(double d) {
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    if (d >= static_cast<double>(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    return static_cast<I>(d);
}

// A text's leading integer, read the way the platform's text-to-integer
// reads server values: leading blanks skipped, an optional sign, then the
// ASCII digits that follow ("12 ", "7abc", "-3"); 0 without digits.
// Saturates at the bounds of qint64 instead of overflowing.
qint64 integerValueOfText(const QString& text);

}  // namespace os
