// The record XML's own text scanner, beside TinyXML and expat. The reader
// keeps the whole record XML as one text and its items as byte ranges into
// it, and rescans ranges of it on a seek: a parser would first copy every
// element and attribute into nodes or callbacks. This finds the elements of
// one tag by "<" + tag within a range, searching each byte once, and reads
// only the attributes asked for, with the value readings the lecture's time
// line needs (saturating, independent of the C locale).
#ifndef HALVIC_DFLVREADER_RECORDXMLSCAN_H
#define HALVIC_DFLVREADER_RECORDXMLSCAN_H

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "logwrapper.h"
#include "resultcode.h"
#include "util.h"

namespace recordxml {

inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
inline constexpr char kAssertAttribute[] = "RV_SUCCEEDED(rv)";
inline constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Leading decimal digits after optional blanks and sign; a negative value
// reads as 0 and one above max as max.
inline uint64_t ReadUnsigned(std::string_view v, uint64_t max)
{
    size_t i = 0;
    while (i < v.size() && IsBlank(v[i]))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    uint64_t value = 0;
    bool any = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        any = true;
        if (value <= max)
            value = value * 10 + static_cast<uint64_t>(v[i] - '0');
    }
    if (!any || (negative && value != 0))
        return 0;
    return value > max ? max : value;
}

uint32_t ToU32(std::string_view v) { return static_cast<uint32_t>(ReadUnsigned(v, kAllOnes)); }
uint16_t ToU16(std::string_view v) { return static_cast<uint16_t>(ReadUnsigned(v, 0xFFFF)); }
uint8_t ToU8(std::string_view v) { return static_cast<uint8_t>(ReadUnsigned(v, 0xFF)); }

// Decimal seconds: blanks, sign, digits, fraction and exponent; anything
// else ends the number. Independent of the C locale.
inline double ReadSeconds(std::string_view v)
{
    size_t i = 0;
    while (i < v.size() && IsBlank(v[i]))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    size_t begin = i;
    size_t digits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i, ++digits;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        size_t e = i + 1;
        if (e < v.size() && (v[e] == '+' || v[e] == '-'))
            ++e;
        if (e < v.size() && v[e] >= '0' && v[e] <= '9') {
            while (e < v.size() && v[e] >= '0' && v[e] <= '9')
                ++e;
            i = e;
        }
    }
    double value = 0;
    auto result = std::from_chars(v.data() + begin, v.data() + i, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the C library tells which.
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
        value = strtod_l(std::string(v.substr(begin, i - begin)).c_str(), nullptr, cLocale);
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// Milliseconds that fit the lecture's 32-bit time line: below 0 (and NaN)
// reads as 0, beyond it as all ones.
inline uint32_t SaturateMs(double ms)
{
    if (!(ms > 0))
        return 0;
    if (ms >= 4294967295.0)
        return kAllOnes;
    return static_cast<uint32_t>(ms);
}

inline uint32_t MsTruncated(std::string_view v) { return SaturateMs(ReadSeconds(v) * 1000); }
inline uint32_t MsRounded(std::string_view v) { return SaturateMs(ReadSeconds(v) * 1000 + 0.5); }
// The recorder wrote these through single precision.
inline uint32_t MsSingle(std::string_view v)
{
    double seconds = ReadSeconds(v);
    if (!(seconds > 0))
        return 0;
    if (seconds >= 4294967.295)
        return kAllOnes;
    float ms = static_cast<float>(seconds) * 1000.0f;
    return SaturateMs(ms);
}

// The first place of a pattern at or after a position that lies whole
// before a limit (npos when none does). The last answer is kept: the scans
// move forward, so each byte up to the limit is searched once.
class Finder {
public:
    Finder(const std::string& text, std::string pattern, size_t limit)
        : m_text(text), m_pattern(std::move(pattern)), m_limit(std::min(limit, text.size())) {}

    size_t From(size_t pos) {
        if (pos >= m_from && (m_hit == std::string::npos || m_hit >= pos))
            return m_hit;
        m_from = pos;
        m_hit = Find(pos, m_limit);
        return m_hit;
    }
    // Anywhere in the text, the limit ignored (not kept).
    size_t Anywhere(size_t pos) const { return Find(pos, m_text.size()); }
    size_t Length() const { return m_pattern.size(); }

private:
    // The first byte by memchr, the rest compared: markup is sparse in
    // record text, so this skips most bytes many at a time.
    size_t Find(size_t pos, size_t limit) const {
        const size_t rest = m_pattern.size() - 1;
        if (pos >= limit || limit - pos <= rest)
            return std::string::npos;
        const char* data = m_text.data();
        const char* const last = data + limit - rest;   // a match starts before this
        const char first = m_pattern[0];
        for (const char* at = data + pos; at < last; ++at) {
            at = static_cast<const char*>(std::memchr(at, first, static_cast<size_t>(last - at)));
            if (!at)
                break;
            if (std::memcmp(at + 1, m_pattern.data() + 1, rest) == 0)
                return static_cast<size_t>(at - data);
        }
        return std::string::npos;
    }

    const std::string& m_text;
    std::string m_pattern;
    size_t m_limit;
    size_t m_from = std::string::npos;
    size_t m_hit = std::string::npos;
};

enum class Form { Paired, SelfClosing, Either };

// Elements of one tag that end by a limit, found by "<" + tag (a longer tag
// that begins with it matches too). Paired: to the first closing tag;
// self-closing: to the first "/>"; either: paired when its closing tag comes
// before the next element of the tag, else to the first "/>". An element
// that would end past the limit ends the scan. The searches stop at the
// limit, so the last element of a range does not scan the rest of the text.
class ElementScanner {
public:
    ElementScanner(const std::string& text, const std::string& tag, Form form, size_t limit)
        : m_form(form), m_open(text, "<" + tag, limit),
          m_close(text, form == Form::SelfClosing ? std::string("/>") : "</" + tag + ">", limit),
          m_selfClose(text, "/>", limit) {}

    // The next element at or after pos: [begin, end). False when none ends
    // by the limit.
    bool Next(size_t pos, size_t& begin, size_t& end) {
        size_t open = m_open.From(pos);
        if (open == std::string::npos)
            return false;
        size_t n = open + 1;
        size_t close = m_close.From(n);
        size_t nextOpen = m_open.From(n);
        if (close != std::string::npos && (nextOpen == std::string::npos || close < nextOpen)) {
            end = close + m_close.Length();
        } else if (m_form == Form::Either) {
            if (close == std::string::npos) {
                // A closing tag past the limit before any next element makes
                // this element paired, and so too long.
                size_t far = m_close.Anywhere(n);
                size_t farOpen = far == std::string::npos ? far : m_open.Anywhere(n);
                if (far != std::string::npos && (farOpen == std::string::npos || far < farOpen))
                    return false;
            }
            size_t selfClose = m_selfClose.From(n);
            if (selfClose == std::string::npos)
                return false;
            end = selfClose + 2;
        } else {
            if (close == std::string::npos)
                return false;
            end = close + m_close.Length();
        }
        begin = open;
        return true;
    }

private:
    Form m_form;
    Finder m_open;
    Finder m_close;
    Finder m_selfClose;
};

// The end of an element's head: its first ">" outside quoted values, or the
// element's end. The head is [begin, result].
inline size_t HeadEnd(const std::string& text, size_t begin, size_t end)
{
    char quote = 0;
    for (size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return end == begin ? begin : end - 1;
}

// Attribute lookups on a head: the whole name after a blank.
class Head {
public:
    Head(const std::string& text, size_t begin, size_t headEnd)
        : m_view(text.data() + begin, headEnd + 1 - begin) {}
    explicit Head(std::string_view view) : m_view(view) {}

    bool Get(const char* name, std::string_view& value) const {
        return FindAttributeValue(m_view, name, value) == RV_OK;
    }
    bool Has(const char* name) const {
        std::string_view ignored;
        return Get(name, ignored);
    }
    std::string Text(const char* name) const {
        std::string_view value;
        return Get(name, value) ? std::string(value) : std::string();
    }
    // A required attribute: a missing one is logged and reads as empty.
    std::string_view Required(const char* name, bool& ok) const {
        std::string_view value;
        if (!Get(name, value)) {
            UC_ASSERTE_AS(UC_HERE, false, kAssertAttribute);
            ok = false;
            return {};
        }
        return value;
    }
    std::string_view View() const { return m_view; }

private:
    std::string_view m_view;
};

// A file name from the record XML that would leave the lecture folder is
// refused (the caller drops the element or forgets the value).
inline bool SafeFileName(std::string_view name, const char* what, const void* reader)
{
    if (name.empty() || IsLectureFileName(std::string(name)))
        return true;
    UC_WARNING_TRACE("CXmlReader, file name outside the lecture folder refused, attribute=" << what
                     << " this=" << reader);
    return false;
}

inline bool Contains(const std::string& text, const std::string& name)
{
    return !name.empty() && text.find(name) != std::string::npos;
}

} // namespace recordxml

#endif
