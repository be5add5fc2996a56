#include "os/net/HeaderLines.h"

#include "os/net/CurlEasy.h"

namespace os::net::detail {

namespace {

constexpr QByteArrayView kContentType("Content-Type");
constexpr QByteArrayView kAcceptEncoding("Accept-Encoding");
constexpr QByteArrayView kUserAgentName("User-Agent");
constexpr char kAcceptEncodingLine[] = "Accept-Encoding: gzip, deflate";

bool named(const QByteArray& name, QByteArrayView wanted) {
    return name.size() == wanted.size() && name.compare(wanted, Qt::CaseInsensitive) == 0;
}

}  // namespace

std::shared_ptr<const HeaderLines> makeHeaderLines(const HeaderPairs& headers, const QByteArray& contentType,
                                                   bool multipart, bool hasBody) {
    auto lines = std::make_shared<HeaderLines>();
    bool namesEncodings = false;
    bool namesType = false;
    bool namesAgent = false;
    QByteArray line;
    for (const auto& [name, value] : headers) {
        if (named(name, kContentType)) {
            if (multipart) continue;
            namesType = true;
        }
        if (named(name, kAcceptEncoding)) namesEncodings = true;
        if (named(name, kUserAgentName)) namesAgent = true;
        line.clear();
        line.append(name).append(": ").append(value);
        lines->list = curl_slist_append(lines->list, line.constData());
    }
    if (!contentType.isEmpty() && !namesType) {
        line.clear();
        line.append(kContentType).append(": ").append(contentType);
        lines->list = curl_slist_append(lines->list, line.constData());
    }
    // Compressed replies are decoded by the client, not by the transport, so
    // that their declared length is measured as sent and a cut one is seen;
    // unless the caller names its own encodings. This line and the agent's
    // go in the list as they stand: libcurl's options for them would have
    // it format both lines anew for every request.
    lines->decodes = !namesEncodings;
    if (lines->decodes) lines->list = curl_slist_append(lines->list, kAcceptEncodingLine);
    if (!namesAgent) lines->list = curl_slist_append(lines->list, kUserAgentLine);
    // libcurl sends "Expect: 100-continue" only before a body.
    if (hasBody) lines->list = curl_slist_append(lines->list, "Expect:");
    return lines;
}

std::shared_ptr<const HeaderLines> HeaderLinesCache::linesFor(std::uint64_t generation, const HeaderPairs& headers,
                                                              const QByteArray& contentType, bool hasBody) {
    std::lock_guard guard(lock_);
    for (const Entry& entry : entries_) {
        if (entry.lines && entry.generation == generation && entry.hasBody == hasBody &&
            entry.contentType == contentType)
            return entry.lines;
    }
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    entry = {generation, contentType, hasBody, makeHeaderLines(headers, contentType, false, hasBody)};
    return entry.lines;
}

}  // namespace os::net::detail
