#include "os/net/CurlEasy.h"

#include "os/net/TrustAnchors.h"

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

bool ReplyHead::take(const char* data, size_t size) {
    QByteArrayView line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        *this = ReplyHead();
        headers.reserve(8);
        const qsizetype space = line.indexOf(' ');
        const QByteArrayView code = space > 0 ? line.sliced(space + 1) : QByteArrayView();
        const qsizetype end = code.indexOf(' ');
        status = (end < 0 ? code : code.first(end)).toInt();
        return false;
    }
    if (complete) return false;  // trailers of a chunked body: not part of the head
    if (line.isEmpty()) {
        if (status < 200) return false;  // an interim head: the real one follows
        if (isRedirect(status) && !header("Location").isEmpty()) return false;  // followed
        complete = true;
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        headers.append({line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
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
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        if (ok && length >= 0) declaredLength_ = length;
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
