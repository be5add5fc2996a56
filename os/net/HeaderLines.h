#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace os::net::detail {

// The header lines of a request as libcurl takes them: the caller's own,
// its content type unless the caller named one, the encodings the client
// decodes itself (unless the caller named its own), the agent, and no
// "Expect:" before a body. Immutable once made, so requests share them.
struct HeaderLines {
    curl_slist* list = nullptr;
    bool decodes = false;  // asks for compressed replies and decodes them itself

    HeaderLines() = default;
    HeaderLines(const HeaderLines&) = delete;
    HeaderLines& operator=(const HeaderLines&) = delete;
    ~HeaderLines() { curl_slist_free_all(list); }
};

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// `multipart`: the body's own content type replaces any the caller named.
std::shared_ptr<const HeaderLines> makeHeaderLines(const HeaderPairs& headers, const QByteArray& contentType,
                                                   bool multipart, bool hasBody);

// The lines made for a client's recent header sets: a client sends the same
// few sets again and again, and making the lines costs several allocations
// per header. `generation` names the client's headers; it changes whenever
// they do. Any thread.
class HeaderLinesCache {
public:
    std::shared_ptr<const HeaderLines> linesFor(std::uint64_t generation, const HeaderPairs& headers,
                                                const QByteArray& contentType, bool hasBody);

private:
    struct Entry {
        std::uint64_t generation = 0;
        QByteArray contentType;
        bool hasBody = false;
        std::shared_ptr<const HeaderLines> lines;  // null when unused
    };
    std::mutex lock_;
    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;  // the entry to replace next
};

}  // namespace os::net::detail
