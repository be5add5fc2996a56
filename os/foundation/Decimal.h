#pragma once

#include <QString>

#include <compare>

namespace os {

// An exact decimal number for money: units / 10^scale in 128 bits, so sums,
// products and comparisons of amounts never drift the way floats do
// (1234567.89 stays 1234567.89).
//
// Text is read as the platform reads a number: blanks, one sign, digits, an
// optional point and digits; whatever follows is ignored. A text without a
// leading number, or with more than 12 whole digits, reads as 0; fraction
// digits after the sixth are dropped. The product of two numbers read from
// text is exact.
class Decimal {
public:
    Decimal() = default;
    Decimal(qint64 integer) : m_units(integer) {}  // NOLINT(google-explicit-constructor): 2 is a Decimal

    static Decimal fromText(const QString& text);
    // units / 10^places ("fromUnits(1230, 2)" is 12.30).
    static Decimal fromUnits(qint64 units, int places);

    // The number times 10^places, halves away from zero, as an integer
    // (cents for 2); beyond the 64-bit range it saturates.
    qint64 toUnits(int places) const;

    // The number with `places` decimals, halves away from zero.
    Decimal rounded(int places) const;
    // The text with exactly `places` decimals, halves away from zero
    // ("12.30", "-0.50", "3").
    QString toFixed(int places) const;

    Decimal operator*(const Decimal& other) const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator-() const;

    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return (*this <=> other) == std::strong_ordering::equal; }

    bool isNegative() const { return m_units < 0; }

private:
    Decimal(__int128 units, int scale) : m_units(units), m_scale(scale) {}
    // Both numbers' units at the larger of the two scales.
    static int alignTo(const Decimal& a, const Decimal& b, __int128& aUnits, __int128& bUnits);

    __int128 m_units = 0;
    int m_scale = 0;
};

}  // namespace os
