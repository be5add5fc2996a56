#pragma once

#include <QByteArray>

namespace os::net {

// A reply body as sent with its Content-Encoding, decoded: "gzip" (or
// "x-gzip") and "deflate" (zlib, or raw as some servers send it); no
// encoding or "identity" leaves the body as it is. A body that does not
// decode whole (cut short, corrupt, another encoding) is Undecodable; one
// that would grow beyond `maxBytes` (negative: no limit) is TooLarge.
struct DecodedContent {
    enum class Status { Ok, Undecodable, TooLarge };
    Status status = Status::Ok;
    QByteArray body;
};
DecodedContent decodeContent(const QByteArray& contentEncoding, const QByteArray& body, qint64 maxBytes);

}  // namespace os::net
