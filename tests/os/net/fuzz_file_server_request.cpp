// Request heads come from any local program: every byte sequence is read
// or refused, and what is read lies inside the bytes it came from.
#include "os/net/LocalFileServerRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace os::net::localfileserver;

// An empty part passes wherever it points, since an empty view may hold a null pointer.
bool inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RequestHead head;
    const HeadParse parse = parseRequestHead(bytes, head);
    if (parse.status == HeadStatus::Complete) {
        // The order of the tests matters: a length under 4 would wrap in the subtraction, and one
        // past the size could make substr throw.
        if (parse.length < 4 || parse.length > size || bytes.substr(parse.length - 4, 4) != "\r\n\r\n")
            std::abort();
        // The views are checked against the head alone, so one that reaches into the bytes after
        // it aborts too.
        const std::string_view read = bytes.substr(0, parse.length);
        for (const std::string_view part : {head.method, head.target, head.range, head.origin})
            if (!inside(part, read))
                std::abort();
        if (head.method.empty() || head.target.empty())
            std::abort();
    } else if (parse.length != 0) {
        std::abort();
    }
    if (const auto ranges = parseByteRanges(bytes)) {
        if (ranges->empty())
            std::abort();
        // -1 is the lowest bound accepted, and the order counts only when both are non-negative:
        // (5, -1) passes, (9, 3) aborts.
        for (const auto& [first, last] : *ranges)
            if (first < -1 || last < -1 || (first >= 0 && last >= 0 && first > last))
                std::abort();
    }
    return 0;
}
