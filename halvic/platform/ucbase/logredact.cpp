/*
 * Masks credentials and query values in text bound for the log, while keeping enough of each URL
 * to recognise it. Free text is split into words at blanks, quotes and angle brackets, and each
 * word is rewritten in order: scheme, authority, path, then query. A single URL skips the
 * splitting and goes straight to the word step.
 */
#include "logredact.h"

namespace {

constexpr std::string_view kMask = "***";

bool EndsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' || c == '>';
}

// The query "?a=1&b" of a word as "?a=***&***"; the fragment is kept.
void AppendRedactedQuery(std::string_view inQuery, std::string& ioOut)
{
    size_t fragment = inQuery.find('#');
    std::string_view params = inQuery.substr(0, fragment);
    size_t start = 0;
    // The <= also visits the empty piece after a trailing '&'; start then passes the size and the
    // loop ends.
    while (start <= params.size()) {
        size_t end = params.find('&', start);
        if (end == std::string_view::npos)
            end = params.size();
        std::string_view param = params.substr(start, end - start);
        size_t equals = param.find('=');
        if (equals == std::string_view::npos) {
            // A parameter without '=' has no name to keep, so it is masked whole.
            if (!param.empty())
                ioOut += kMask;
        } else {
            ioOut.append(param.substr(0, equals + 1));
            // An empty value stays visible as empty: "a=1&b&c=" becomes "a=***&***&c=".
            if (equals + 1 < param.size())
                ioOut += kMask;
        }
        if (end < params.size())
            ioOut += '&';
        start = end + 1;
    }
    if (fragment != std::string_view::npos)
        ioOut.append(inQuery.substr(fragment));
}

void AppendRedactedWord(std::string_view inWord, std::string& ioOut, bool inAlwaysUrl = false)
{
    size_t scheme = inWord.find("://");
    size_t pathStart = 0;
    if (scheme != std::string_view::npos) {
        size_t authority = scheme + 3;
        size_t authorityEnd = inWord.find_first_of("/?#", authority);
        if (authorityEnd == std::string_view::npos)
            authorityEnd = inWord.size();
        // The last '@' is taken, as a password may hold one itself; the search ends with the
        // authority, so an '@' in the path does not count.
        size_t at = inWord.substr(authority, authorityEnd - authority).rfind('@');
        ioOut.append(inWord.substr(0, authority));
        if (at != std::string_view::npos) {
            ioOut += kMask;
            // Moves to the '@' itself, which is then copied with the host.
            authority += at;
        }
        ioOut.append(inWord.substr(authority, authorityEnd - authority));
        pathStart = authorityEnd;
    }
    size_t query = inWord.find('?', pathStart);
    // Without a scheme, a '/' before the '?' is needed, so ordinary text such as "ready?yes" stays
    // readable.
    bool isUrl = inAlwaysUrl || scheme != std::string_view::npos ||
                 inWord.substr(0, query).find('/') != std::string_view::npos;
    if (query == std::string_view::npos || !isUrl) {
        ioOut.append(inWord.substr(pathStart));
        return;
    }
    ioOut.append(inWord.substr(pathStart, query + 1 - pathStart));
    AppendRedactedQuery(inWord.substr(query + 1), ioOut);
}

} // namespace

std::string RedactUrlSecrets(std::string_view inText)
{
    if (!MayHoldUrlSecrets(inText))
        return std::string(inText);
    std::string out;
    out.reserve(inText.size());
    size_t at = 0;
    while (at < inText.size()) {
        if (EndsWord(inText[at])) {
            out += inText[at++];
            continue;
        }
        // The word has at least one character, so every pass moves forward.
        size_t end = at;
        while (end < inText.size() && !EndsWord(inText[end]))
            ++end;
        AppendRedactedWord(inText.substr(at, end - at), out);
        at = end;
    }
    return out;
}

std::string UrlForLog(std::string_view inUrl)
{
    std::string out;
    out.reserve(inUrl.size());
    // Blanks do not end a value here, and no scheme or '/' is needed: "x?k=v w" becomes "x?k=***".
    AppendRedactedWord(inUrl, out, true);
    return out;
}
