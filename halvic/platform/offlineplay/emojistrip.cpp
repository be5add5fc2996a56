/*
 * Copies a text and puts the replacement in place of each character that lies outside the Basic
 * Multilingual Plane. The scan asks at every position whether such a character starts there.
 */
#include "emojistrip.h"

#include <cstddef>
#include <cstdint>

namespace {

bool IsContinuation(uint8_t inByte)
{
    return (inByte & 0xC0) == 0x80;
}

// Length of the special character at pos, or 0 when there is none there.
size_t SpecialLength(const std::string& inText, size_t inPos)
{
    const auto at = [&](size_t i) { return static_cast<uint8_t>(inText[inPos + i]); };
    const size_t left = inText.size() - inPos;
    const uint8_t lead = at(0);
    // The length test comes before the later bytes are read. U+1F600 matches here as ED A0 BD ED
    // B8 80 and below as F0 9F 98 80.
    if (lead == 0xED && left >= 6 && at(1) >= 0xA0 && at(1) <= 0xAF && IsContinuation(at(2)) && at(3) == 0xED &&
        at(4) >= 0xB0 && at(4) <= 0xBF && IsContinuation(at(5)))
        return 6;
    if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && IsContinuation(at(1)) && IsContinuation(at(2)) &&
        IsContinuation(at(3)))
        return 4;
    return 0;
}

}  // namespace

std::string StripSpecialEmoji(const std::string& strText, const std::string& strReplacement)
{
    std::string out;
    out.reserve(strText.size());
    for (size_t pos = 0; pos < strText.size();) {
        const size_t length = SpecialLength(strText, pos);
        if (length == 0) {
            // A cut-off sequence also passes unchanged, byte by byte.
            out += strText[pos++];
            continue;
        }
        out += strReplacement;
        pos += length;
    }
    return out;
}
