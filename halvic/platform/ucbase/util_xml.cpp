/*
 * Picks elements and attributes out of XML text with plain string searches, without building a
 * tree. GetXmlTagValue uses FindOpening to locate an element and moves the caller's position past
 * it, so repeated calls walk through elements of the same name. GetAttributeValue copies what
 * FindAttributeValue finds as a view. FindLastNoCase is a separate backward search.
 */
#include <strings.h>

#include <cctype>
#include <cstring>

#include "resultcode.h"
#include "util.h"
#include "util_strings.h"

namespace {

// "<tag" followed by the end of the name, so "<i" does not match "<item".
size_t FindOpening(const std::string& text, size_t from, const std::string& tag)
{
    const std::string opening = "<" + tag;
    for (size_t at = text.find(opening, from); at != std::string::npos; at = text.find(opening, at + 1)) {
        size_t after = at + opening.size();
        // A name that ends exactly at the end of the text is no match, since nothing shows that
        // the name is complete.
        if (after < text.size() && (text[after] == '>' || text[after] == '/' || IsBlankChar(text[after])))
            return at;
    }
    return std::string::npos;
}

} // namespace

// On failure pos and value stay as they were, so a loop can stop at the first error. With two
// adjacent elements of 8 characters each, the first call moves pos from 0 to 8 and the second to
// 16.
int GetXmlTagValue(const std::string& text, size_t& pos, const std::string& tag, std::string& value, bool whole)
{
    if (tag.empty() || pos > text.size())
        return RV_ERROR_FAILURE;
    size_t start = FindOpening(text, pos, tag);
    if (start == std::string::npos)
        return RV_ERROR_FAILURE;
    size_t gt = text.find('>', start);
    if (gt == std::string::npos)
        return RV_ERROR_FAILURE;
    // An element closed within its own tag has no content, so value receives the tag itself,
    // whatever whole says.
    if (text[gt - 1] == '/') {
        value = text.substr(start, gt + 1 - start);
        pos = gt + 1;
        return RV_OK;
    }
    const std::string closing = "</" + tag + ">";
    size_t close = text.find(closing, gt + 1);
    if (close == std::string::npos)
        return RV_ERROR_FAILURE;
    size_t end = close + closing.size();
    // The content starts after the opening tag's ">", attributes or not.
    value = whole ? text.substr(start, end - start) : text.substr(gt + 1, close - gt - 1);
    pos = end;   // right after the element, so an adjacent one is found next
    return RV_OK;
}

// The value is a view into text and is valid only as long as those characters are. On failure
// value and *nameAt are left untouched. Searching for id skips uid, because a blank must come
// before the name; a match at position 0 is skipped for the same reason.
int FindAttributeValue(std::string_view text, std::string_view key, std::string_view& value, size_t* nameAt)
{
    if (key.empty())
        return RV_ERROR_NOT_FOUND;
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        if (at == 0 || !IsBlankChar(text[at - 1]))
            continue;
        size_t i = at + key.size();
        // The name must end here, so id does not match idx.
        if (i >= text.size() || (text[i] != '=' && !IsBlankChar(text[i])))
            continue;
        // The value belongs to this key only: key, "=", then a quote.
        while (i < text.size() && IsBlankChar(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && IsBlankChar(text[i]))
            ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            continue;
        // Only the same kind of quote closes the value, so it may contain the other kind. Without
        // a closing quote the search ends instead of trying later matches.
        size_t closeQuote = text.find(text[i], i + 1);
        if (closeQuote == std::string_view::npos)
            return RV_ERROR_NOT_FOUND;
        value = text.substr(i + 1, closeQuote - i - 1);
        if (nameAt)
            *nameAt = at;
        return RV_OK;
    }
    return RV_ERROR_NOT_FOUND;
}

int GetAttributeValue(const std::string& text, const std::string& key, std::string& value)
{
    std::string_view found;
    int rv = FindAttributeValue(text, key, found);
    if (rv == RV_OK)
        value.assign(found.data(), found.size());
    return rv;
}

const char* FindLastNoCase(const char* text, const char* pattern)
{
    if (!text || !pattern || !*text || !*pattern)
        return nullptr;
    size_t textLen = strlen(text);
    size_t patLen = strlen(pattern);
    if (patLen > textLen)
        return nullptr;
    // The test runs before the decrement, so the unsigned index reaches 0 without wrapping. With
    // lengths 5 and 2 the loop starts at 4 and compares at 3, 2, 1 and 0.
    for (size_t at = textLen - patLen + 1; at-- > 0;) {
        if (strncasecmp(text + at, pattern, patLen) == 0)
            return text + at;
    }
    return nullptr;
}
