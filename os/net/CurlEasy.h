#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <curl/curl.h>

#include <optional>

namespace os::net::detail {

// The agent every request names unless its caller names its own (as Qt
// Network did), alone and as a whole header line.
inline constexpr char kUserAgent[] = "Mozilla/5.0";
inline constexpr char kUserAgentLine[] = "User-Agent: Mozilla/5.0";

// A libcurl easy handle for one HTTP/1.1 request to `url`, set up as every
// request of the app goes: redirects followed as Qt Network did (http and
// https only, at most 50), no proxy from the environment, no signals.
// Owned by the caller (curl_easy_cleanup).
CURL* newEasy(const QUrl& url);
// The same set-up on a handle that is new or was reset (curl_easy_reset).
void setUpEasy(CURL* easy, const QUrl& url);
// The same, for the address already encoded (QUrl::toEncoded()).
void setUpEasy(CURL* easy, const QByteArray& encodedUrl);
// The trust anchors a set-up gives a handle now (empty: the transport's
// own), and the set-up with them.
QByteArray currentTrustAnchors();
void setUpEasy(CURL* easy, const QByteArray& encodedUrl, const QByteArray& anchors);

// Whether `url` can be asked for at all: http or https with a host.
bool isHttpUrl(const QUrl& url);

// The head of the reply being read, taken line by line as libcurl hands the
// lines on; an interim (1xx) head or the head of a redirect that is followed
// is replaced by the next one.
struct ReplyHead {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool complete = false;  // the final head has ended

    // One line as sent; true when it ended the final head.
    bool take(const char* data, size_t size);
    QByteArray header(const QByteArray& name) const;
    // Noted as the lines arrive: every reply asks for them.
    std::optional<qint64> contentLength() const { return declaredLength_; }
    const QByteArray& contentEncoding() const { return contentEncoding_; }

private:
    void noteHeader(const QByteArray& name, const QByteArray& value);

    std::optional<qint64> declaredLength_;
    QByteArray contentEncoding_;
    bool lengthSeen_ = false;    // the first of several counts, as header() finds it
    bool encodingSeen_ = false;
};

}  // namespace os::net::detail
