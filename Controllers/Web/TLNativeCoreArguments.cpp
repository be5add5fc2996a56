/*
 * Turns the loosely typed JSON values a page passes into text or integers, without reporting
 * errors: an unusable value becomes a null text or 0.
 */
#include "Controllers/Web/TLNativeCoreArguments.h"

#include <cmath>
#include <limits>

namespace TLNativeCoreArguments {

QString text(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below 9.0e15, just under 2^53, a double holds whole numbers exactly, so the cast loses
        // nothing: 3.0 gives "3".
        if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<long long>(number));
        return QString::number(number, 'g', 17);
    }
    return {};
}

long long integer(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        if (!std::isfinite(number))
            return 0;
        // The maximum rounds up to 2^63 as a double, so >= also catches that first value that does
        // not fit; casting it would be undefined.
        if (number >= static_cast<double>(std::numeric_limits<long long>::max()))
            return std::numeric_limits<long long>::max();
        if (number <= static_cast<double>(std::numeric_limits<long long>::min()))
            return std::numeric_limits<long long>::min();
        return static_cast<long long>(number);
    }
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isString())
        return 0;
    const QString digits = value.toString().trimmed();
    qsizetype end = 0;
    if (end < digits.size() && (digits[end] == QLatin1Char('-') || digits[end] == QLatin1Char('+')))
        ++end;
    // isDigit() also accepts digits of other scripts, hence the ASCII limit.
    while (end < digits.size() && digits[end].isDigit() && digits[end].unicode() < 128)
        ++end;
    bool ok = false;
    // "3px" stops at end 1 and gives 3; "", "-" and numbers too long for the type fail to parse
    // and give 0.
    const long long parsed = digits.left(end).toLongLong(&ok);
    return ok ? parsed : 0;
}

}  // namespace TLNativeCoreArguments
