#include "resultcode.h"
#include "util.h"

int Base64Encode(const unsigned char* bytes, size_t count, std::string& out)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    if (!bytes || count == 0)
        return RV_OK;
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < count; i += 3) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 0x3f];
        out += kAlphabet[(v >> 12) & 0x3f];
        out += kAlphabet[(v >> 6) & 0x3f];
        out += kAlphabet[v & 0x3f];
    }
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

std::string UrlEncoded(const std::string& text)
{
    std::string out;
    if (!text.empty())
        UrlEncode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
    return out;
}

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
