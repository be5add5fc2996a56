/*
 * Reads HTTP request heads and Range values without copying text: what it finds are views into the
 * caller's bytes. parseRequestHead() cuts the bytes into lines, gives the first to
 * parseRequestLine() and the others to takeHeader(), and stops at the blank line. It keeps nothing
 * between calls, so after Incomplete the caller passes the head again from its first byte, with
 * more bytes behind it. parseByteRanges() is a separate step for the Range value found that way,
 * and knows nothing of the file's size.
 */
#include "os/net/LocalFileServerRequest.h"

#include "os/net/DecimalCount.h"

#include <climits>
#include <cstdint>

namespace os::net::localfileserver {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Whether the comma-separated list `value` holds `token`, in any case.
bool hasToken(std::string_view value, std::string_view token) {
    // For "close, Keep-Alive" the first round looks at "close" and the second at " Keep-Alive"
    // with its space trimmed. Without a comma, substr() takes all that is left.
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        while (!item.empty() && isSpaceOrTab(item.front()))
            item.remove_prefix(1);
        while (!item.empty() && isSpaceOrTab(item.back()))
            item.remove_suffix(1);
        if (sameLetters(item, token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Compared with case, unlike field names: "get" is not known and makes the request a 400.
bool isKnownMethod(std::string_view method) {
    for (std::string_view known : {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"})
        if (method == known)
            return true;
    return false;
}

// "METHOD target HTTP/1.x", parts apart by one or more spaces.
bool parseRequestLine(std::string_view line, RequestHead& head) {
    std::string_view parts[3];
    size_t count = 0;
    for (size_t at = 0; at < line.size();) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        // The last part has no space after it, so find() gives npos and min() brings that back to
        // the line's end.
        const size_t end = std::min(line.find(' ', at), line.size());
        // A fourth part makes the line unreadable; this check also keeps the write below inside
        // `parts`.
        if (count == 3)
            return false;
        parts[count++] = line.substr(at, end - at);
        at = end;
    }
    if (count != 3 || !isKnownMethod(parts[0]) || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return false;
    head.method = parts[0];
    head.target = parts[1];
    head.http10 = parts[2] == "HTTP/1.0";
    return true;
}

// One header line; false when it makes the request unreadable. Lines
// without a colon are passed over.
bool takeHeader(std::string_view line, RequestHead& head, bool& keepAliveAsked) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return true;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && isSpaceOrTab(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isSpaceOrTab(value.back()))
        value.remove_suffix(1);
    // The first of each field counts.
    if (sameLetters(name, "Range")) {
        // `hasRange` is kept apart from `range` so that a Range field with an empty value still
        // counts as sent.
        if (!head.hasRange) {
            head.hasRange = true;
            head.range = value;
        }
    } else if (sameLetters(name, "Connection")) {
        // Tokens add up over several Connection lines; a later line cannot take back an earlier
        // "close".
        head.wantsClose |= hasToken(value, "close");
        keepAliveAsked |= hasToken(value, "keep-alive");
    } else if (sameLetters(name, "Content-Length")) {
        // Without a readable length the end of the body is unknown, so the whole request is
        // refused instead of the field being passed over.
        const std::optional<size_t> length = decimalCount<size_t>(value);
        if (!length)
            return false;
        head.contentLength = *length;
    } else if (sameLetters(name, "Transfer-Encoding")) {
        head.chunked |= hasToken(value, "chunked");
    } else if (sameLetters(name, "Expect")) {
        head.expectsContinue |= sameLetters(value, "100-continue");
    } else if (sameLetters(name, "Origin")) {
        if (head.origin.empty())
            head.origin = value;
    }
    return true;
}

}  // namespace

// `head` is reset first, so nothing of an earlier parse stays in it. Unless the result is Complete
// it may be only partly filled. Its views last no longer than the storage behind `bytes`.
HeadParse parseRequestHead(std::string_view bytes, RequestHead& head) {
    head = RequestHead();
    bool keepAliveAsked = false;
    for (size_t at = 0, index = 0;; ++index) {
        const size_t newline = bytes.find('\n', at);
        if (newline == std::string_view::npos) {
            // An unfinished line that is already too long is refused now instead of waiting for
            // its end. Index 0 is the request line, hence 414 there and 400 for a header line.
            if (bytes.size() - at > kMaxLineLength)
                return {index == 0 ? HeadStatus::UriTooLong : HeadStatus::BadRequest, 0};
            return {HeadStatus::Incomplete, 0};
        }
        // Every line ends in CR LF.
        if (newline == at || bytes[newline - 1] != '\r')
            return {HeadStatus::BadRequest, 0};
        // Leaves out the CR. The check above ensures that one stands before the newline, so the
        // length cannot wrap: in "GET / HTTP/1.1" plus CR LF the newline is at 15 and the line is
        // 14 long.
        const std::string_view line = bytes.substr(at, newline - 1 - at);
        if (line.size() > kMaxLineLength)
            return {index == 0 ? HeadStatus::UriTooLong : HeadStatus::BadRequest, 0};
        at = newline + 1;
        // The first line is parsed even when empty, and then fails: blank lines before a request
        // are not skipped.
        if (index == 0) {
            if (!parseRequestLine(line, head))
                return {HeadStatus::BadRequest, 0};
            continue;
        }
        // The HTTP/1.0 default can be settled only here, once every header line has had its chance
        // to ask for keep-alive. It only ever sets `wantsClose`, so an explicit "close" stands.
        if (line.empty()) {
            if (head.http10 && !keepAliveAsked)
                head.wantsClose = true;
            // `at` is now just past the blank line, which makes it both the head's length and the
            // place where a body starts.
            return {HeadStatus::Complete, at};
        }
        if (!takeHeader(line, head, keepAliveAsked))
            return {HeadStatus::BadRequest, 0};
    }
}

// "bytes=0-99, 200-" gives {0, 99} and {200, -1}. One bad item makes the whole value nullopt; the
// good ones are not kept.
std::optional<std::vector<ByteRange>> parseByteRanges(std::string_view value) {
    constexpr std::string_view kUnit = "bytes=";
    if (value.substr(0, kUnit.size()) != kUnit)
        return std::nullopt;
    value.remove_prefix(kUnit.size());
    std::vector<ByteRange> ranges;
    for (bool first = true;; first = false) {
        // Blanks are skipped only after a comma. Anywhere else they fail the digit check below.
        if (!first) {
            while (!value.empty() && isSpaceOrTab(value.front()))
                value.remove_prefix(1);
        }
        const size_t comma = value.find(',');
        const std::string_view item = value.substr(0, comma);
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const std::string_view from = item.substr(0, dash);
        const std::string_view to = item.substr(dash + 1);
        for (const char c : item)
            if (c != '-' && (c < '0' || c > '9'))
                return std::nullopt;
        // The split was at the first dash, so "1-2-3" leaves "2-3" here and is refused.
        if (to.find('-') != std::string_view::npos)
            return std::nullopt;
        // SIZE_MAX marks a side left out, so that nullopt means only a number that could not be
        // read. Written numbers above SSIZE_MAX are refused, or the cast below could turn them
        // negative, like the -1 of a missing side.
        const std::optional<size_t> start = from.empty() ? std::optional<size_t>(SIZE_MAX) : decimalCount<size_t>(from);
        const std::optional<size_t> end = to.empty() ? std::optional<size_t>(SIZE_MAX) : decimalCount<size_t>(to);
        if (!start || !end || (!from.empty() && *start > size_t(SSIZE_MAX)) || (!to.empty() && *end > size_t(SSIZE_MAX)))
            return std::nullopt;
        const ssize_t startValue = from.empty() ? -1 : ssize_t(*start);
        const ssize_t endValue = to.empty() ? -1 : ssize_t(*end);
        // Compared only when both sides are given: "5-5" is one byte, "5-2" is refused, and "-"
        // passes as {-1, -1}.
        if (startValue >= 0 && endValue >= 0 && startValue > endValue)
            return std::nullopt;
        ranges.emplace_back(startValue, endValue);
        if (comma == std::string_view::npos)
            return ranges;
        // After a trailing comma nothing is left, and the next round refuses the empty item for
        // want of a dash.
        value.remove_prefix(comma + 1);
    }
}

}  // namespace os::net::localfileserver
