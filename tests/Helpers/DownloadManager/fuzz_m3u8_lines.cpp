// Playlists are outside input: every line rule takes any bytes, and what it
// finds stays inside the line or body it came from.
#include "Helpers/DownloadManager/M3U8Lines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Aborts when a rule is broken, which the fuzzer reports with the input that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const std::string_view line : M3U8Lines::splitLines(body)) {
        // A line comes without its line break.
        if (line.find('\n') != std::string_view::npos)
            std::abort();
        total += line.size();
        (void)M3U8Lines::classify(line);
        for (const char* name : {"URI", "METHOD", "IV"}) {
            if (const auto attribute = M3U8Lines::findAttribute(line, name)) {
                // The range is checked before substr(), which throws when it starts past the end.
                if (attribute->begin > attribute->end || attribute->end > line.size() ||
                    line.substr(attribute->begin, attribute->end - attribute->begin) != attribute->value)
                    std::abort();
            }
        }
    }
    // Lines may lose bytes but not gain them: "a\nb" has 3 bytes and 2 in its lines.
    if (total > size)
        std::abort();
    const M3U8Lines::MediaPlaylist playlist = M3U8Lines::parseMediaPlaylist(body);
    for (const auto& segment : playlist.segmentUrl) {
        // Empty text is found in any body, so it is ruled out separately.
        if (segment.empty() || body.find(segment) == std::string_view::npos)
            std::abort();
    }
    if (const auto rendition = M3U8Lines::chooseRendition(body)) {
        // Whatever is chosen must name one of the two renditions.
        if (rendition->find("/hd/") == std::string::npos && rendition->find("/sd/") == std::string::npos)
            std::abort();
    }
    return 0;
}
