/*
 * Encodes bytes and text for transport (Base64, form-style URL encoding, XML entities) and checks
 * text for valid UTF-8. The functions keep no state and hand results back through an output
 * string. UrlEncoded is a wrapper that gives UrlEncode's result by value.
 */
#include "resultcode.h"
#include "util.h"

// Empty or null input is a success with an empty result, unlike in UrlEncode. The bytes must not
// lie inside out, which is cleared before they are read.
int Base64Encode(const unsigned char* bytes, size_t count, std::string& out)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    if (!bytes || count == 0)
        return RV_OK;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < count; i += 3) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 0x3f];
        out += kAlphabet[(v >> 12) & 0x3f];
        out += kAlphabet[(v >> 6) & 0x3f];
        out += kAlphabet[v & 0x3f];
    }
    // One or two bytes are left; the missing ones count as zero bits and show as "=". The single
    // byte 0x4D gives the indexes 19 and 16, so "TQ==".
    if (i < count) {
        uint32_t v = bytes[i] << 16;
        if (i + 1 < count)
            v |= bytes[i + 1] << 8;
        out += kAlphabet[(v >> 18) & 0x3f];
        out += kAlphabet[(v >> 12) & 0x3f];
        out += i + 1 < count ? kAlphabet[(v >> 6) & 0x3f] : '=';
        out += '=';
    }
    return RV_OK;
}

int UrlEncode(const unsigned char* bytes, size_t count, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (!bytes || count == 0)
        return RV_ERROR_FAILURE;
    // Built aside, so out keeps its old content on failure and the input may point into out. The
    // reserve covers the worst case of three characters per byte.
    std::string encoded;
    encoded.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = bytes[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            encoded += static_cast<char>(c);
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0f];
        }
    }
    out = encoded;
    return RV_OK;
}

// Walks from lead byte to lead byte; the lead sets the sequence length and the range of the second
// byte, which is where overlong forms, surrogates and too large values show. E0 80 80 fails
// because 0x80 is below 0xA0. Empty text is well formed.
bool IsWellFormedUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;  // no overlong form
            else if (lead == 0xED)
                high = 0x9F;  // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;  // nothing above U+10FFFF
        } else {
            // Reached by stray continuation bytes, by C0 and C1, which could only start overlong
            // forms, and by F5 and above.
            return false;
        }
        // The length test must come first: it keeps p[1] and the later bytes within the text when
        // a sequence is cut off at the end.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

std::string UrlEncoded(const std::string& text)
{
    std::string out;
    // UrlEncode reports empty input as a failure, so it is skipped and empty text simply gives an
    // empty string.
    if (!text.empty())
        UrlEncode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
    return out;
}

// Each input character is replaced once, so the ampersand of an inserted entity is not escaped
// again. Input that already holds entities does get its ampersands escaped. Since the result is
// built aside, text and out may be the same string.
int XmlEscape(const std::string& text, std::string& out)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '\'': escaped += "&apos;"; break;
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c; break;
        }
    }
    out = escaped;
    return RV_OK;
}
