#include "os/net/CurlEasy.h"

#include "os/foundation/UserDefaults.h"
#include "os/net/DecimalCount.h"
#include "os/net/TrustAnchors.h"

#include <cstring>
#include <limits>

namespace os::net::detail {

namespace {

constexpr long kMaxRedirects = 50;  // Qt Network's bound

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

bool isHttpUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

CURL* newEasy(const QUrl& url) {
    CURL* easy = curl_easy_init();
    if (easy) setUpEasy(easy, url);
    return easy;
}

void setUpEasy(CURL* easy, const QUrl& url) { setUpEasy(easy, url.toEncoded()); }

void setUpEasy(CURL* easy, const QByteArray& encodedUrl) { setUpEasy(easy, encodedUrl, currentTrustAnchors()); }

QByteArray currentTrustAnchors() {
    // Mostly no extra anchor is named: one look tells, before the list is read
    // (each request asks, so that it trusts the anchors of its time).
    if (!os::UserDefaults::standard().contains(QStringLiteral("CAFiles"))) return {};
    // The system's anchors plus those of "CAFiles"; verification stays on.
    // The system's come from their hashed folder when there is one: a new
    // connection then parses only the extra anchors, not the whole bundle.
    return systemAnchorFolder().isEmpty() ? trustBundlePem() : extraAnchorsPem();
}

void setUpEasy(CURL* easy, const QByteArray& encodedUrl, const QByteArray& anchors) {
    curl_easy_setopt(easy, CURLOPT_URL, encodedUrl.constData());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Qt Network used no proxy unless told; nor does the app now. Naming
    // every host as proxy-free also spares the search of the environment
    // for no_proxy that each connection would make.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    if (!anchors.isEmpty()) {
        const QByteArray folder = systemAnchorFolder();
        curl_blob blob{const_cast<char*>(anchors.constData()), size_t(anchors.size()), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        if (!folder.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAPATH, folder.constData());
    }
}

namespace {

bool isHeadSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // as QByteArray::trimmed()

// A declared length as decimal digits (a sign is read as QByteArray reads
// one): every reply has one, and the locale-aware reader costs more than
// the rest of its line.
std::optional<qint64> declaredLengthOf(QByteArrayView value) {
    std::string_view digits(value.data(), size_t(value.size()));
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    const std::optional<quint64> length = decimalCount<quint64>(digits);
    if (!length || *length > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    if (negative) return *length == 0 ? std::optional<qint64>(0) : std::nullopt;
    return qint64(*length);
}

// A header's name as sent. The names nearly every reply carries, spelled
// as servers send them, are shared constants: no copy to make and free.
QByteArray headerName(QByteArrayView name) {
    static const QByteArray kCommon[] = {
        QByteArrayLiteral("Content-Length"), QByteArrayLiteral("Content-Type"),
        QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("Connection"),
        QByteArrayLiteral("Keep-Alive"), QByteArrayLiteral("Date"),
        QByteArrayLiteral("Server"), QByteArrayLiteral("Transfer-Encoding"),
        QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("Location"),
        QByteArrayLiteral("Set-Cookie"), QByteArrayLiteral("ETag"),
        QByteArrayLiteral("Last-Modified"), QByteArrayLiteral("Vary"),
        QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("Expires"),
    };
    for (const QByteArray& common : kCommon) {
        if (common.size() == name.size() && std::memcmp(common.constData(), name.data(), size_t(name.size())) == 0)
            return common;
    }
    return name.toByteArray();
}

}  // namespace

// Every reply passes here line by line: the line is cut and trimmed in place,
// and only a header's name and value are copied out.
bool ReplyHead::take(const char* data, size_t size) {
    const char* begin = data;
    const char* end = data + size;
    while (end > begin && (end[-1] == '\n' || end[-1] == '\r')) --end;
    const QByteArrayView line(begin, end - begin);
    if (line.startsWith("HTTP/")) {
        if (status != 0 || !headers.isEmpty() || complete) *this = ReplyHead();
        headers.reserve(8);
        const qsizetype space = line.indexOf(' ');
        const QByteArrayView code = space > 0 ? line.sliced(space + 1) : QByteArrayView();
        const qsizetype codeEnd = code.indexOf(' ');
        status = (codeEnd < 0 ? code : code.first(codeEnd)).toInt();
        return false;
    }
    if (complete) return false;  // trailers of a chunked body: not part of the head
    if (line.isEmpty()) {
        if (status < 200) return false;  // an interim head: the real one follows
        if (isRedirect(status) && !header("Location").isEmpty()) return false;  // followed
        complete = true;
        return true;
    }
    const char* colon = static_cast<const char*>(std::memchr(begin, ':', size_t(end - begin)));
    if (colon && colon != begin) {
        const char* nameBegin = begin;
        const char* nameEnd = colon;
        while (nameBegin < nameEnd && isHeadSpace(*nameBegin)) ++nameBegin;
        while (nameEnd > nameBegin && isHeadSpace(nameEnd[-1])) --nameEnd;
        const char* valueBegin = colon + 1;
        const char* valueEnd = end;
        while (valueBegin < valueEnd && isHeadSpace(*valueBegin)) ++valueBegin;
        while (valueEnd > valueBegin && isHeadSpace(valueEnd[-1])) --valueEnd;
        headers.emplaceBack(headerName(QByteArrayView(nameBegin, nameEnd - nameBegin)),
                            QByteArray(valueBegin, valueEnd - valueBegin));
        noteHeader(headers.constLast().first, headers.constLast().second);
    }
    return false;
}

void ReplyHead::noteHeader(const QByteArray& name, const QByteArray& value) {
    // Names of another length are told apart without comparing any letter.
    static constexpr QByteArrayView kLength("Content-Length");
    static constexpr QByteArrayView kEncoding("Content-Encoding");
    if (name.size() != kLength.size() && name.size() != kEncoding.size()) return;
    if (!lengthSeen_ && name.compare(kLength, Qt::CaseInsensitive) == 0) {
        lengthSeen_ = true;
        declaredLength_ = declaredLengthOf(value);
    } else if (!encodingSeen_ && name.compare(kEncoding, Qt::CaseInsensitive) == 0) {
        encodingSeen_ = true;
        contentEncoding_ = value;
    }
}

QByteArray ReplyHead::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

}  // namespace os::net::detail
