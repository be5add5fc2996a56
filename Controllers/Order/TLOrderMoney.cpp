/*
 * Parses price texts into exact decimals, calculates on those, and rounds once, in toCents, when
 * the result becomes whole cents.
 */
#include "Controllers/Order/TLOrderMoney.h"

#include "os/foundation/Decimal.h"

#include <algorithm>

namespace TLOrderMoney {

namespace {

qint64 toCents(const os::Decimal& value) { return value.toUnits(2); }

}  // namespace

QString centsText(qint64 cents) { return os::Decimal::fromUnits(cents, 2).toFixed(2); }

qint64 minusCents(const QString& price, const QString& amountOff) {
    // An amount off above the price is cut to 0: "5" less "8" gives 0, not -300.
    return std::max<qint64>(0, toCents(os::Decimal::fromText(price) - os::Decimal::fromText(amountOff)));
}

qint64 discountCents(const QString& price, const QString& rate) {
    // The rate is in tenths.
    const os::Decimal tenth = os::Decimal::fromText(QStringLiteral("0.1"));
    // "99.9" at "8.5" is 84.915, which rounds to 8492 cents.
    return std::max<qint64>(0, toCents(os::Decimal::fromText(price) * os::Decimal::fromText(rate) * tenth));
}

QString twoDecimals(const QString& number) { return os::Decimal::fromText(number).toFixed(2); }

}  // namespace TLOrderMoney
