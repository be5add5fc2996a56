/*
 * Does exact decimal arithmetic on 128-bit integers that carry a scale. Sums and comparisons first
 * bring both operands to the larger scale, while products multiply the units and add the scales.
 * Integer and text output both go through rounded() and then fill up missing places.
 */
#include "os/foundation/Decimal.h"

#include <algorithm>
#include <limits>

namespace os {

namespace {

// Two such numbers multiply within 128 bits.
constexpr int kMaxWholeDigits = 12;
constexpr int kMaxFractionDigits = 6;

__int128 power10(int exponent) {
    __int128 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// ASCII digits only: the parser subtracts '0' from the code, which would give wrong values for the
// digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

Decimal Decimal::fromText(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    __int128 units = 0;
    int scale = 0;
    int wholeDigits = 0;
    bool anyDigit = false;
    for (; i < n && isDigit(text.at(i)); ++i) {
        // Leading zeros do not count towards the limit, so "000123" has three whole digits.
        if (units != 0 || text.at(i) != u'0')
            ++wholeDigits;
        if (wholeDigits > kMaxWholeDigits)
            return {};
        units = units * 10 + (text.at(i).unicode() - u'0');
        anyDigit = true;
    }
    if (i < n && text.at(i) == u'.') {
        for (++i; i < n && isDigit(text.at(i)); ++i) {
            // Digits past the limit are still consumed but cut off, not rounded: "0.1234567" gives
            // 123456 at scale 6.
            if (scale < kMaxFractionDigits) {
                units = units * 10 + (text.at(i).unicode() - u'0');
                ++scale;
            }
            anyDigit = true;
        }
    }
    // A lone sign or point reads as zero, while ".5" and "5." both pass.
    if (!anyDigit)
        return {};
    return Decimal(negative ? -units : units, scale);
}

Decimal Decimal::fromUnits(qint64 units, int places) { return Decimal(units, std::max(0, places)); }

qint64 Decimal::toUnits(int places) const {
    places = std::max(0, places);
    const Decimal value = rounded(places);
    // rounded() leaves a smaller scale as it is, so the power supplies the missing places: 12.3
    // for 2 places is 123 * 10 = 1230.
    const __int128 units = value.m_units * power10(places - value.m_scale);
    return qint64(std::clamp<__int128>(units, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
}

Decimal Decimal::rounded(int places) const {
    places = std::max(0, places);
    if (m_scale <= places)
        return *this;
    const __int128 divisor = power10(m_scale - places);
    const bool negative = m_units < 0;
    const __int128 magnitude = negative ? -m_units : m_units;
    __int128 units = magnitude / divisor;
    // Working on the magnitude sends halves away from zero for both signs: -1.25 to one place is
    // 125 / 10 = 12 remainder 5, and 5 * 2 reaches 10, giving -1.3.
    if ((magnitude % divisor) * 2 >= divisor)
        ++units;
    return Decimal(negative ? -units : units, places);
}

QString Decimal::toFixed(int places) const {
    places = std::max(0, places);
    const Decimal value = rounded(places);
    __int128 units = value.m_units * power10(places - value.m_scale);
    // The sign is read after rounding, so -0.004 with two places prints "0.00" without a minus.
    const bool negative = units < 0;
    if (negative)
        units = -units;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(units % 10)));
        units /= 10;
    } while (units != 0);
    // Leaves at least one digit before the point: 5 units with two places become "005", then
    // "0.05".
    if (digits.size() <= places)
        digits.prepend(QString(places - digits.size() + 1, u'0'));
    if (places > 0)
        digits.insert(digits.size() - places, u'.');
    return negative ? QLatin1Char('-') + digits : digits;
}

int Decimal::alignTo(const Decimal& a, const Decimal& b, __int128& aUnits, __int128& bUnits) {
    // Scaling up loses nothing: 1.5 and 1.25 become 150 and 125 at scale 2.
    const int scale = std::max(a.m_scale, b.m_scale);
    aUnits = a.m_units * power10(scale - a.m_scale);
    bUnits = b.m_units * power10(scale - b.m_scale);
    return scale;
}

Decimal Decimal::operator*(const Decimal& other) const {
    return Decimal(m_units * other.m_units, m_scale + other.m_scale);
}

Decimal Decimal::operator+(const Decimal& other) const {
    __int128 a = 0, b = 0;
    const int scale = alignTo(*this, other, a, b);
    return Decimal(a + b, scale);
}

Decimal Decimal::operator-(const Decimal& other) const { return *this + (-other); }

Decimal Decimal::operator-() const { return Decimal(-m_units, m_scale); }

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
    __int128 a = 0, b = 0;
    alignTo(*this, other, a, b);
    // Equality goes by value, not by scale, so 1.5 and 1.50 are equal.
    return a < b ? std::strong_ordering::less : a > b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace os
