/*
 * Turns the ways an HTTP request can fail into os::Error values in one error domain. A failed
 * libcurl transfer takes two steps: its CURLcode is mapped to a URL error code, and that code is
 * given a fixed text when the error is built. A reply with a failing status takes a separate path,
 * where the text is composed from a phrase for the status, and the body and status travel along.
 * Nothing here keeps state, so the functions may be called in any order.
 */
#include "os/net/HttpErrors.h"

#include <curl/curl.h>

namespace os::net {

// Looks for an exact match first and falls back to the status's hundred, so the result is never
// empty: 404 gives "not found", while 418 has no entry and gives "client error".
QString httpStatusPhrase(int status) {
    switch (status) {
    case 100: return QStringLiteral("continue");
    case 101: return QStringLiteral("switching protocols");
    case 200: return QStringLiteral("no error");
    case 201: return QStringLiteral("created");
    case 202: return QStringLiteral("accepted");
    case 203: return QStringLiteral("non-authoritative information");
    case 204: return QStringLiteral("no content");
    case 205: return QStringLiteral("reset content");
    case 206: return QStringLiteral("partial content");
    case 300: return QStringLiteral("multiple choices");
    case 301: return QStringLiteral("moved permanently");
    case 302: return QStringLiteral("found");
    case 303: return QStringLiteral("see other");
    case 304: return QStringLiteral("not modified");
    case 305: return QStringLiteral("needs proxy");
    case 307: return QStringLiteral("temporarily redirected");
    case 308: return QStringLiteral("permanently redirected");
    case 400: return QStringLiteral("bad request");
    case 401: return QStringLiteral("unauthorized");
    case 402: return QStringLiteral("payment required");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 405: return QStringLiteral("method not allowed");
    case 406: return QStringLiteral("unacceptable");
    case 407: return QStringLiteral("proxy authentication required");
    case 408: return QStringLiteral("request timed out");
    case 409: return QStringLiteral("conflict");
    case 410: return QStringLiteral("no longer exists");
    case 411: return QStringLiteral("length required");
    case 412: return QStringLiteral("precondition failed");
    case 413: return QStringLiteral("request too large");
    case 414: return QStringLiteral("requested URL too long");
    case 415: return QStringLiteral("unsupported media type");
    case 416: return QStringLiteral("requested range not satisfiable");
    case 417: return QStringLiteral("expectation failed");
    case 422: return QStringLiteral("unprocessable entity");
    case 429: return QStringLiteral("too many requests");
    case 500: return QStringLiteral("internal server error");
    case 501: return QStringLiteral("unimplemented");
    case 502: return QStringLiteral("bad gateway");
    case 503: return QStringLiteral("service unavailable");
    case 504: return QStringLiteral("gateway timed out");
    case 505: return QStringLiteral("HTTP version not supported");
    default: break;
    }
    // Reached only by statuses without a phrase of their own: 299 becomes "success", although 200
    // itself reads "no error".
    if (status >= 100 && status < 200) return QStringLiteral("informational");
    if (status >= 200 && status < 300) return QStringLiteral("success");
    if (status >= 300 && status < 400) return QStringLiteral("redirected");
    if (status >= 400 && status < 500) return QStringLiteral("client error");
    // Takes whatever no range above caught, so not only 599 but also 0 or 700.
    return QStringLiteral("server error");
}

namespace {

// Supplies the description for urlError(). kURLErrorBadServerResponse has no entry because
// statusError() composes its own text; passed here, it would read "unknown error", as
// kURLErrorUnknown does.
QString describe(int code) {
    switch (code) {
    case kURLErrorCancelled: return QStringLiteral("cancelled");
    case kURLErrorBadURL: return QStringLiteral("bad URL");
    case kURLErrorTimedOut: return QStringLiteral("The request timed out.");
    case kURLErrorUnsupportedURL: return QStringLiteral("unsupported URL");
    case kURLErrorCannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case kURLErrorCannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case kURLErrorNetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case kURLErrorHTTPTooManyRedirects: return QStringLiteral("too many HTTP redirects");
    case kURLErrorNotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case kURLErrorUserAuthenticationRequired: return QStringLiteral("user authentication required");
    case kURLErrorCannotDecodeContentData: return QStringLiteral("cannot decode content data");
    case kURLErrorCannotParseResponse: return QStringLiteral("cannot parse response");
    case kURLErrorDataLengthExceedsMaximum: return QStringLiteral("resource exceeds maximum size");
    case kURLErrorSecureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    default: return QStringLiteral("unknown error");
    }
}

}  // namespace

os::Error urlError(int code, const QUrl& url) {
    QVariantMap info{{kLocalizedDescriptionKey, describe(code)}};
    // An empty address leaves the key out altogether, so a reader must allow for its absence. The
    // value is stored as text, not as a QUrl.
    if (!url.isEmpty()) info.insert(kErrorFailingURLKey, url.toString());
    return os::Error(kURLErrorDomain, code, info);
}

// Takes a plain int, so the header need not include curl's. Call it only for a transfer that
// failed: CURLE_OK has no case and would come out as kURLErrorUnknown.
int urlErrorCodeForCurl(int curlCode) {
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_CONNECT:
    // An unresolved proxy counts as failing to connect, since the host in the request's address is
    // not the name that failed to resolve.
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kURLErrorCannotConnectToHost;
    case CURLE_COULDNT_RESOLVE_HOST: return kURLErrorCannotFindHost;
    case CURLE_GOT_NOTHING:
    // The connection ended before the declared length arrived, for example after 600 of 1000
    // bytes.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
        return kURLErrorNetworkConnectionLost;
    case CURLE_OPERATION_TIMEDOUT: return kURLErrorTimedOut;
    case CURLE_ABORTED_BY_CALLBACK: return kURLErrorCancelled;
    case CURLE_SSL_CONNECT_ERROR:
    // libcurl defines CURLE_SSL_CACERT as another name for this value, so a case for it would be a
    // duplicate and not compile.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return kURLErrorSecureConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS: return kURLErrorHTTPTooManyRedirects;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return kURLErrorUserAuthenticationRequired;
    case CURLE_UNSUPPORTED_PROTOCOL: return kURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return kURLErrorBadURL;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return kURLErrorCannotParseResponse;
    case CURLE_FILESIZE_EXCEEDED: return kURLErrorDataLengthExceedsMaximum;
    // CURLE_WRITE_ERROR also ends here, so a transfer stopped by its write callback gets -1 unless
    // the caller picks the code itself.
    default: return kURLErrorUnknown;
    }
}

// The status is not checked: 200 would also produce an error, reading "Request failed: no error
// (200)".
os::Error statusError(int status, const QByteArray& body, const QUrl& url) {
    QVariantMap info{
        {kLocalizedDescriptionKey,
         QStringLiteral("Request failed: %1 (%2)").arg(httpStatusPhrase(status)).arg(status)},
        {kResponseStatusKey, status},
        {kResponseDataKey, body},
    };
    if (!url.isEmpty()) info.insert(kErrorFailingURLKey, url.toString());
    return os::Error(kURLErrorDomain, kURLErrorBadServerResponse, info);
}

}  // namespace os::net
