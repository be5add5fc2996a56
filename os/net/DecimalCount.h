#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace os::net {

// A count written in decimal digits alone, as header fields carry it (no
// sign, no spaces); nothing when it is empty, holds anything else, or does
// not fit `Unsigned`.
template <typename Unsigned>
std::optional<Unsigned> decimalCount(std::string_view digits) {
    Unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

}  // namespace os::net
