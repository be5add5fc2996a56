/*
 * Checks a decimal number type that keeps its digits exactly: reading from text, rounding,
 * arithmetic and comparison. The tables turn text into values through d() and mostly compare the
 * result as fixed-place text, so no binary floating point enters on either side.
 */
#include "os/foundation/Decimal.h"

#include <gtest/gtest.h>

namespace {

using os::Decimal;

// Text without a readable number becomes zero and raises no error, so a mistyped case below would
// quietly test zero.
Decimal d(const char* text) { return Decimal::fromText(QString::fromUtf8(text)); }

TEST(Decimal, ReadsTheLeadingNumberOfAText) {
    // Leading spaces are skipped, a sign must touch its number ("- 4" is zero), and reading stops
    // at the first character that does not fit: "1,5" gives 1 and "0x10" gives 0. Leading zeros do
    // not count towards the twelve whole digits; a thirteenth makes the whole value zero instead
    // of cutting it. Digits outside ASCII are not read.
    const struct {
        const char* text;
        const char* fixed2;
    } cases[] = {
        {"99.00", "99.00"},     {"10", "10.00"},         {"  8.5", "8.50"},       {"-0.5", "-0.50"},
        {"+3.25kg", "3.25"},    {".5", "0.50"},          {"7.", "7.00"},          {"1234567.89", "1234567.89"},
        {"", "0.00"},           {"abc", "0.00"},         {"-", "0.00"},           {".", "0.00"},
        {"- 4", "0.00"},        {"1,5", "1.00"},         {"0x10", "0.00"},        {"000000000000012.5", "12.50"},
        {"999999999999.99", "999999999999.99"},          {"1000000000000", "0.00"},  // 13 whole digits
        {"0.1234567", "0.12"},  {"٣", "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d(c.text).toFixed(2), QString::fromUtf8(c.fixed2)) << '"' << c.text << '"';
}

TEST(Decimal, FixedPlacesRoundHalvesAwayFromZero) {
    // Rounding happens once, from all the digits: 0.124999 gives 0.12, where going through 0.12500
    // would give 0.13. A carry may lengthen the whole part, as 9.995 becomes 10.00, and a negative
    // value that rounds to zero loses its sign.
    const struct {
        const char* text;
        int places;
        const char* fixed;
    } cases[] = {
        {"0.125", 2, "0.13"},  {"-0.125", 2, "-0.13"}, {"0.124999", 2, "0.12"}, {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},     {"0.004", 2, "0.00"},   {"9.995", 2, "10.00"},   {"1.5", 3, "1.500"},
        {"0", 2, "0.00"},      {"-0.001", 2, "0.00"},  {"12", 0, "12"},         {"0.000001", 6, "0.000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d(c.text).toFixed(c.places), QString::fromUtf8(c.fixed)) << c.text << " to " << c.places;
    EXPECT_EQ(d("12.345").rounded(2), d("12.35"));
    // Units are the value times ten to the given places, rounded in the same way: 12.345 is 1234.5
    // hundredths, so 1235.
    EXPECT_EQ(d("12.345").toUnits(2), 1235);
    EXPECT_EQ(d("-12.345").toUnits(2), -1235);
    EXPECT_EQ(Decimal::fromUnits(1230, 2).toFixed(2), QStringLiteral("12.30"));
    EXPECT_EQ(Decimal::fromUnits(-50, 2).toFixed(2), QStringLiteral("-0.50"));
}

TEST(Decimal, MultipliesExactly) {
    // The largest case multiplies two numbers of 99999999999999 hundredths each. That product is
    // near 10 to the 28th, beyond a 64-bit integer, and still has to come out exact.
    const struct {
        const char* a;
        const char* b;
        const char* product;
    } cases[] = {
        {"10.00", "10", "100.00"},
        {"1234567.89", "1", "1234567.89"},  // a float reads this as 1234567.875
        {"0.1", "0.2", "0.02"},
        {"99.99", "100", "9999.00"},
        {"19.99", "3", "59.97"},
        {"-1.5", "2", "-3.00"},
        {"999999999999.99", "999999999999.99", "999999999999980000000000.00"},
        {"abc", "5", "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((d(c.a) * d(c.b)).toFixed(2), QString::fromUtf8(c.product)) << c.a << " x " << c.b;
    EXPECT_EQ((d("0.1") + d("0.2")).toFixed(2), QStringLiteral("0.30"));
    EXPECT_EQ((d("5") - d("7.25")).toFixed(2), QStringLiteral("-2.25"));
}

TEST(Decimal, ComparesAcrossScales) {
    // Equality goes by value, not by the number of places written.
    EXPECT_EQ(d("100"), d("100.00"));
    EXPECT_TRUE(d("100.00") <= d("100"));
    EXPECT_TRUE(d("100.00") > d("99.99"));
    EXPECT_TRUE(d("99.999999") < d("100"));
    EXPECT_TRUE(d("-1") < Decimal());
    // A float would read both of these as 1234567.875 and call them equal.
    EXPECT_TRUE(d("1234567.89") > d("1234567.88"));
    EXPECT_FALSE(d("1234567.89") < d("1234567.89"));
    EXPECT_TRUE(d("-0.01").isNegative());
    EXPECT_FALSE(d("abc").isNegative());
    EXPECT_EQ(d("abc"), Decimal(0));
}

}  // namespace
