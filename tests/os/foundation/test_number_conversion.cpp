/*
 * Checks how texts and doubles become integers: a text counts up to its first character that is no
 * digit, a double is cut toward zero, and both stop at the limits of the type instead of wrapping.
 */
#include "os/foundation/NumberConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumberConversion, LeadingIntegerOfServerTexts) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Blanks and one sign may lead. "0x10" stops at the x and gives 0, and "- 4" gives 0 because a
    // blank follows the sign. 9223372036854775808 is one past kMax and stays there, while its
    // negative is exactly kMin.
    const struct {
        const char* text;
        qint64 value;
    } cases[] = {
        {"7", 7},
        {"404", 404},
        {"  12 ", 12},
        {"\t-3", -3},
        {"+5", 5},
        {"7abc", 7},
        {"2007.9", 2007},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"abc", 0},
        {"- 4", 0},
        {"0x10", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"-99999999999999999999999", kMin},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::integerValueOfText(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
    // Digits of other scripts are not ASCII digits.
    EXPECT_EQ(os::integerValueOfText(QString::fromUtf8("٣")), 0);
    EXPECT_EQ(os::integerValueOfText(QString::fromUtf8("１２")), 0);
}

TEST(NumberConversion, JSONNumbersToIntegersSaturate) {
    EXPECT_EQ(os::clampedInteger<int>(42.9), 42);
    // Cut toward zero; rounding down would give -43.
    EXPECT_EQ(os::clampedInteger<int>(-42.9), -42);
    EXPECT_EQ(os::clampedInteger<int>(1e30), std::numeric_limits<int>::max());
    EXPECT_EQ(os::clampedInteger<int>(-1e30), std::numeric_limits<int>::min());
    EXPECT_EQ(os::clampedInteger<int>(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());
    // NaN compares false with both limits, so it needs a case of its own before the cast.
    EXPECT_EQ(os::clampedInteger<int>(std::nan("")), 0);
    // This is 2^53 - 1, within the range where a double holds each integer exactly.
    EXPECT_EQ(os::clampedInteger<qint64>(9007199254740991.0), 9007199254740991LL);
    EXPECT_EQ(os::clampedInteger<qint64>(1e19), std::numeric_limits<qint64>::max());
    EXPECT_EQ(os::clampedInteger<quint8>(-3), 0);
    EXPECT_EQ(os::clampedInteger<quint8>(300), 255);
}

}  // namespace
