#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace os::net::localfileserver {

// A file held open for as long as its reply is being sent.
struct OpenFile {
    int fd = -1;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();
};

// What the file server answers to one request.
struct Reply {
    int status = 404;
    // Fields beside the framing ones, which the head adds itself.
    std::vector<std::pair<std::string, std::string>> fields;
    // Empty: none is sent.
    std::string contentType;
    // The body's bytes: `length` of them from `first` on, out of a whole of
    // `total`, taken from `text` when set, else from `file`. A 206 reply
    // names them in its Content-Range.
    size_t first = 0;
    size_t length = 0;
    size_t total = 0;
    std::optional<std::string> text;
    OpenFile file;
};

// Adds a field, unless a line break in it would let it end the head.
void addField(Reply& reply, std::string name, std::string value);

// The reply's head, blank line included: fields in the order of their
// names (case aside) as before, "Connection: close" when `closing`, else
// the keep-alive terms.
std::string replyHead(const Reply& reply, bool closing, int keepAliveSeconds, int keepAliveMax);

// A head alone: "100 Continue", or an error for a request that could not be read.
std::string bareHead(int status, bool closing, int keepAliveSeconds, int keepAliveMax);

}  // namespace os::net::localfileserver
