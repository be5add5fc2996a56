/*
 * Looks up values in a recorded request and decodes URL-encoded text into name and value pairs.
 * The lookups share one linear search that returns the first match, with header names compared
 * regardless of case and query and form names exactly. parseUrlEncoded() splits the text and
 * leaves the unescaping of the pieces to percentDecode().
 */
#include "demo/RecordedRequest.h"

#include <strings.h>

#include <charconv>

namespace demo {

namespace {

// The pointer leads into `list` and is valid as long as that list is unchanged. Null means absent,
// which lets hasHeader() tell a missing header from an empty one.
const std::string* findValue(const NameValueList& list, const std::string& name, bool caseless) {
    for (const auto& [k, v] : list) {
        if (caseless ? strcasecmp(k.c_str(), name.c_str()) == 0 : k == name) return &v;
    }
    return nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    const std::string* v = findValue(headers, name, true);
    return v ? *v : std::string();
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    return findValue(headers, name, true) != nullptr;
}

std::string RecordedRequest::queryValue(const std::string& name) const {
    const std::string* v = findValue(query, name, false);
    return v ? *v : std::string();
}

int RecordedRequest::queryCount(const std::string& name, int fallback) const {
    const std::string text = queryValue(name);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12" gives 12, while "12a", "", "-3" and a number too
    // large for int give the fallback.
    return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : fallback;
}

std::string RecordedRequest::formValue(const std::string& name) const {
    const std::string* v = findValue(form, name, false);
    return v ? *v : std::string();
}

const RecordedPart* RecordedRequest::part(const std::string& name) const {
    for (const auto& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::string percentDecode(const std::string& text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An escape needs two characters after the "%", so the "%" of "100%" or of a final "%2"
        // stays as it is. So does one followed by anything but hex digits.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Added directly, past the plus rule below: "%2B" stays a plus sign even when "+"
                // reads as a space.
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusAsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

NameValueList parseUrlEncoded(const std::string& text) {
    NameValueList items;
    size_t start = 0;
    // The last item sets `start` to size + 1, which ends the loop; empty text passes once and adds
    // nothing.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        // Empty items, as in "a=1&&b=2", are skipped.
        if (!item.empty()) {
            // Split before decoding, so escaped separators stay in the value: "a=1%262" gives
            // "1&2". The first "=" divides, so "a=b=c" has the value "b=c".
            size_t eq = item.find('=');
            if (eq == std::string::npos)
                items.emplace_back(percentDecode(item, true), std::string());
            else
                items.emplace_back(percentDecode(item.substr(0, eq), true),
                                   percentDecode(item.substr(eq + 1), true));
        }
        start = end + 1;
    }
    return items;
}

}  // namespace demo
