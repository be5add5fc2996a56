/*
 * Turns attribute and element text into numbers, pieces and colours, giving a fallback value
 * instead of reporting an error. One template does the decimal work for both integer widths. An
 * annotation colour passes through split, then intValue for the flag and hexValue for the
 * channels. The pieces from trimmed and split are views into the caller's text, which must outlive
 * them.
 */
#include "halvic/sdk/kit/xml/TextValues.h"

#include <charconv>
#include <limits>

namespace hvkit::xml {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view skipSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

template <class Int>
Int decimal(std::string_view text)
{
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulated as a negative number, whose range is the larger one.
    constexpr Int kMin = std::numeric_limits<Int>::min();
    Int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const int digit = c - '0';
        // Tested before multiplying, so the signed value never overflows. In 32 bits, after
        // 214748364 a digit 8 still fits and gives the minimum, while a 9 saturates.
        if (value < (kMin + digit) / 10) {
            value = kMin;
            break;
        }
        value = static_cast<Int>(value * 10 - digit);
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "2147483648" gives 2147483647 in 32 bits.
    return value == kMin ? std::numeric_limits<Int>::max() : static_cast<Int>(-value);
}

}  // namespace

int32_t intValue(std::string_view text) { return decimal<int32_t>(text); }
int64_t longLongValue(std::string_view text) { return decimal<int64_t>(text); }

float floatValue(std::string_view text)
{
    text = skipSpace(text);
    // std::from_chars does not accept a leading plus sign.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return ec == std::errc() ? value : 0.0f;
}

uint32_t hexValue(std::string_view text)
{
    // Held in 64 bits so that one more digit cannot overflow before the limit is checked. "1ffz"
    // stops at the z and gives 511.
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

std::string_view trimmed(std::string_view text)
{
    text = skipSpace(text);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Empty parts are kept: "a,,b" gives three parts and "a," gives two, the last one empty.
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

Rgba colorFromHex(std::string_view text, bool opaque)
{
    // The check for empty text is needed because substr(1) would throw on it. "#FF8000" gives red
    // 1, green 128/255 and blue 0; digits above the low 24 bits are ignored.
    const uint32_t v = text.empty() ? 0 : hexValue(text.substr(1));
    return Rgba{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, opaque ? 1.0 : 0.5};
}

std::optional<Rgba> annoColour(std::optional<std::string_view> text, bool penColour)
{
    if (!text)
        return std::nullopt;
    const auto parts = split(*text, ',');
    if (parts.size() != 2)
        return std::nullopt;
    // "#FF0000,0" has alpha 0.5 for a pen and 1 for other kinds, yet the second part must be
    // present for both.
    return colorFromHex(parts[0], penColour ? intValue(parts[1]) != 0 : true);
}

}  // namespace hvkit::xml
