// zlib inflation with a ceiling: the output grows with what the stream
// really holds, never to a size the data only claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class SwfInflateEnd {
    AtMost,   // up to limit bytes; a stream cut short keeps what it gave
    Exactly,  // exactly limit bytes, or failure
};

bool SwfInflate(const uint8_t* data, size_t size, size_t limit, SwfInflateEnd end, std::vector<uint8_t>& out);
