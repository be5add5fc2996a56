#include "Controllers/Order/TLOrderMoney.h"

#include <algorithm>

namespace TLOrderMoney {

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

// units / 10^scale to cents, half away from zero.
qint64 roundToCents(__int128 units, int scale) {
    if (scale <= 2)
        return qint64(units * power10(2 - scale));
    const __int128 divisor = power10(scale - 2);
    const bool negative = units < 0;
    const __int128 magnitude = negative ? -units : units;
    __int128 cents = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor)
        ++cents;
    return qint64(negative ? -cents : cents);
}

}  // namespace

Decimal read(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    Decimal value;
    int wholeDigits = 0;
    bool anyDigit = false;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') {
        if (value.units != 0 || text.at(i) != u'0')
            ++wholeDigits;
        if (wholeDigits > kMaxWholeDigits)
            return {};
        value.units = value.units * 10 + (text.at(i).unicode() - u'0');
        anyDigit = true;
        ++i;
    }
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') {
            if (value.scale < kMaxFractionDigits) {
                value.units = value.units * 10 + (text.at(i).unicode() - u'0');
                ++value.scale;
            }
            anyDigit = true;
            ++i;
        }
    }
    if (!anyDigit)
        return {};
    if (negative)
        value.units = -value.units;
    return value;
}

qint64 toCents(const Decimal& value) { return roundToCents(value.units, value.scale); }

QString centsText(qint64 cents) {
    const bool negative = cents < 0;
    const qint64 magnitude = negative ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

qint64 minusCents(const QString& price, const QString& amountOff) {
    const Decimal a = read(price);
    const Decimal b = read(amountOff);
    const int scale = std::max(a.scale, b.scale);
    const __int128 units = a.units * power10(scale - a.scale) - b.units * power10(scale - b.scale);
    return std::max<qint64>(0, roundToCents(units, scale));
}

qint64 discountCents(const QString& price, const QString& rate) {
    const Decimal a = read(price);
    const Decimal b = read(rate);
    // The rate is in tenths: one more decimal place.
    return std::max<qint64>(0, roundToCents(a.units * b.units, a.scale + b.scale + 1));
}

QString twoDecimals(const QString& number) { return centsText(toCents(read(number))); }

}  // namespace TLOrderMoney
