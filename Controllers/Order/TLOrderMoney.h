#pragma once

#include <QString>

// Exact money arithmetic of the order pages. Amounts are decimal texts from
// the school ("99.9", "8.5"); they are read as scaled integers, never as
// floating point, so a sum never drifts and rounds the way a cashier does.
namespace TLOrderMoney {

// A decimal read from text: value = units / 10^scale.
struct Decimal {
    __int128 units = 0;
    int scale = 0;
};

// The leading number of a text as the platform reads numbers: blanks, one
// sign, digits, an optional point and digits; whatever follows is ignored.
// A text without a leading number, or with more than 12 whole digits, reads
// as 0. Fraction digits after the sixth are dropped.
Decimal read(const QString& text);

// `value` in cents, rounded half away from zero.
qint64 toCents(const Decimal& value);
// "12.30" for 1230 cents; "-0.50" for -50.
QString centsText(qint64 cents);

// price - amount off, in cents, 0 or more.
qint64 minusCents(const QString& price, const QString& amountOff);
// price x rate / 10 (rate in tenths), in cents, 0 or more.
qint64 discountCents(const QString& price, const QString& rate);
// The rate with two decimals ("8.50" for "8.5").
QString twoDecimals(const QString& number);

}  // namespace TLOrderMoney
