#pragma once

#include <QString>

// Money of the order pages, worked out in exact decimals (os::Decimal):
// amounts are decimal texts from the school ("99.9", "8.5"), and a result
// rounds the way a cashier does, halves away from zero.
namespace TLOrderMoney {

// "12.30" for 1230 cents; "-0.50" for -50.
QString centsText(qint64 cents);

// price - amount off, in cents, 0 or more.
qint64 minusCents(const QString& price, const QString& amountOff);
// price x rate / 10 (rate in tenths), in cents, 0 or more.
qint64 discountCents(const QString& price, const QString& rate);
// The rate with two decimals ("8.50" for "8.5").
QString twoDecimals(const QString& number);

}  // namespace TLOrderMoney
