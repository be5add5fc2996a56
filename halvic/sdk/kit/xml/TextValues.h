#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lenient readings of attribute and text values, as the producers' XML
// readers take them: leading white space skipped, reading stops at the first
// character that does not fit, nothing readable gives 0.
namespace hvkit::xml {

// A decimal integer in 32 bits (saturated at the limits).
int32_t intValue(std::string_view text);
// A decimal integer in 64 bits (saturated at the limits).
int64_t longLongValue(std::string_view text);
// A decimal number in single precision.
float floatValue(std::string_view text);
// Hexadecimal digits from the start (saturated at 32 bits).
uint32_t hexValue(std::string_view text);

// The text without white space and line breaks at either end.
std::string_view trimmed(std::string_view text);
// The parts of `text` between the separators (an empty text is one empty part).
std::vector<std::string_view> split(std::string_view text, char separator);

// An RGBA colour, each channel 0..1.
struct Rgba {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Rgba&) const = default;
};

// "#RRGGBB" (the first character is skipped): opaque, or half transparent
// when `opaque` is false.
Rgba colorFromHex(std::string_view text, bool opaque);

// An annotation's "color" attribute, "#RRGGBB,flag": exactly two parts, or
// no colour. The flag (non-zero = opaque, 0 = a half transparent
// highlighter) counts only where `penColour` says so. Every annotation
// renderer reads colours through this one reader.
std::optional<Rgba> annoColour(std::optional<std::string_view> text, bool penColour);

}  // namespace hvkit::xml
