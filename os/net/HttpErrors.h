#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QUrl>

namespace os::net {

// NSURLErrorDomain codes the client reports.
enum URLErrorCode {
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorNotConnectedToInternet = -1009,
    kURLErrorBadServerResponse = -1011,
    kURLErrorUserAuthenticationRequired = -1013,
    kURLErrorCannotDecodeContentData = -1016,
    kURLErrorCannotParseResponse = -1017,
    kURLErrorDataLengthExceedsMaximum = -1103,
    kURLErrorSecureConnectionFailed = -1200,
};

// The failing address under this user-info key.
inline const QString kErrorFailingURLKey = QStringLiteral("NSErrorFailingURLKey");

// The lower-case phrase of an HTTP status ("not found" for 404).
QString httpStatusPhrase(int status);

// A transport error in NSURLErrorDomain with its usual description.
os::Error urlError(int code, const QUrl& url);

// The NSURLErrorDomain code for a failed libcurl transfer (its CURLcode).
int urlErrorCodeForCurl(int curlCode);

// A reply whose status is outside 200-299: code -1011, the body and the status
// in the user info, "Request failed: <phrase> (<status>)" as description.
os::Error statusError(int status, const QByteArray& body, const QUrl& url);

}  // namespace os::net
