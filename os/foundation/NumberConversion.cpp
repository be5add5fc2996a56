/*
 * Reads the integer at the start of a text in one pass from left to right, clamping at the bounds
 * of qint64.
 */
#include "os/foundation/NumberConversion.h"

#include <limits>

namespace os {

qint64 integerValueOfText(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulated as a negative number: its range holds the minimum too.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        const int digit = c - u'0';
        // Tests whether value * 10 - digit still fits, without computing it. At
        // -922337203685477580 a further 8 lands exactly on kMin, while a 9 raises the limit to
        // -922337203685477579 and saturates.
        if (!saturated && value >= (kMin + digit) / 10) {
            value = value * 10 - digit;
        } else {
            saturated = true;
        }
    }
    if (saturated)
        return negative ? kMin : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    // kMin has no positive counterpart, so "9223372036854775808" gives the maximum here instead of
    // overflowing on negation.
    return value == kMin ? std::numeric_limits<qint64>::max() : -value;
}

}  // namespace os
