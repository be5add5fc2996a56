/*
 * Checks that the number and string readers for XML text accept untidy input and settle on a fixed
 * value instead of failing.
 */
#include "halvic/sdk/kit/xml/TextValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace hvkit::xml;

namespace {

TEST(TextValues, LenientNumbers)
{
    // Reading stops at the first character that doesn't fit, so "  -7x" gives -7 and "x1", with no
    // leading digit, gives 0. Eleven nines exceed 32 bits and clamp to the limit of their sign.
    const std::pair<const char*, int32_t> ints[] = {{"42", 42}, {"  -7x", -7}, {"+3", 3}, {"", 0}, {"x1", 0},
                                                    {"99999999999", std::numeric_limits<int32_t>::max()},
                                                    {"-99999999999", std::numeric_limits<int32_t>::min()}};
    for (auto [text, value] : ints)
        EXPECT_EQ(intValue(text), value) << text;
    EXPECT_EQ(longLongValue("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(longLongValue("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(longLongValue("99999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(longLongValue("4294967296"), 4294967296LL);
    const std::pair<const char*, float> floats[] = {{"1.5", 1.5f}, {" -2", -2.f}, {"+0.25", 0.25f}, {"abc", 0.f}, {"", 0.f}, {"3px", 3.f}};
    for (auto [text, value] : floats)
        EXPECT_EQ(floatValue(text), value) << text;
    EXPECT_EQ(hexValue("ff0000"), 0xff0000u);
    EXPECT_EQ(hexValue("12g4"), 0x12u);
    EXPECT_EQ(hexValue("fffffffff"), 0xffffffffu);
    EXPECT_EQ(trimmed(" \n\t a b \r\n"), "a b");
    // An empty text still counts as one field, and neighbouring separators keep the empty field
    // between them.
    EXPECT_EQ(split("", ',').size(), 1u);
    EXPECT_EQ(split("a,,b", ',').size(), 3u);
}

}  // namespace
