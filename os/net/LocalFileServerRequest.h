#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace os::net::localfileserver {

// What the file server reads of a request's head. The views point into the
// bytes the head was read from.
struct RequestHead {
    std::string_view method;
    // As sent: percent-encoded, with its query.
    std::string_view target;
    bool http10 = false;
    // "Connection: close", or HTTP/1.0 without "Connection: keep-alive".
    bool wantsClose = false;
    bool hasRange = false;
    std::string_view range;
    std::string_view origin;
    bool expectsContinue = false;
    // Bytes of body that follow the head.
    size_t contentLength = 0;
    // A body whose length only its chunks tell.
    bool chunked = false;
};

enum class HeadStatus {
    Complete,     // the head and its length
    Incomplete,   // its end has not arrived yet
    BadRequest,   // 400
    UriTooLong,   // 414
};

struct HeadParse {
    HeadStatus status = HeadStatus::Incomplete;
    // Bytes of the head, its blank line included.
    size_t length = 0;
};

// The longest request line and header line taken.
constexpr size_t kMaxLineLength = 8192;

// Reads the head at the start of `bytes` into `head`.
HeadParse parseRequestHead(std::string_view bytes, RequestHead& head);

// A byte range as asked: first and last byte; -1 for a side left out
// ("500-": last -1; "-500", the last 500 bytes: first -1).
using ByteRange = std::pair<ssize_t, ssize_t>;

// The ranges of a Range value ("bytes=0-99, 200-"); nullopt when it is not
// one (another unit, or a range that ends before it starts). "-" alone is
// a range that fits no file.
std::optional<std::vector<ByteRange>> parseByteRanges(std::string_view value);

}  // namespace os::net::localfileserver
