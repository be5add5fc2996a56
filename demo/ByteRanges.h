#pragma once

#include "demo/RecordedRequest.h"
#include "demo/SchoolServer.h"

#include <ctime>
#include <string>

namespace demo {

// The validators of a served file: a strong entity tag made of its size and
// modification time, and that time as an HTTP date.
struct FileValidators {
    std::string etag;          // "\"<size hex>-<mtime hex>\""
    std::string lastModified;  // "Sun, 06 Nov 1994 08:49:37 GMT"
};
FileValidators fileValidators(size_t size, std::time_t modified);

// The reply for a GET of a whole file `content` as a web server gives it:
// ETag and Last-Modified always; a single "Range: bytes=a-b" (or "a-", or
// "-n") answers 206 with Content-Range, unless an If-Range names another
// validator (then the whole file, 200); a range starting past the end is
// 416. The reply's ranges are its own (Reply::rangesApplied).
Reply fileReply(const RecordedRequest& request, std::string content, const std::string& contentType,
                const FileValidators& validators);

}  // namespace demo
