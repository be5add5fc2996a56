// Playlist text and AAC units from outside: the parser and the ADTS splitter
// must take any bytes without reading past them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hlsadts.h"
#include "hlsplaylist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CHlsSegmentList list;
    uint32_t duration = 0;
    ParseHlsPlaylist(text, HlsPlaylistPrefix(text.substr(0, 16)), list, duration);
    for (const CHlsSegment& segment : list) {
        if (segment.m_dwEnd < segment.m_dwStart || segment.m_strName.empty())
            __builtin_trap();
    }
    std::vector<CAdtsFrame> frames;
    SplitAdtsFrames(data, static_cast<uint32_t>(size), frames);
    for (const CAdtsFrame& frame : frames) {
        if (frame.m_dwLength == 0 || frame.m_dwOffset + frame.m_dwLength > size)
            __builtin_trap();
    }
    AdtsFrameTicks90k(data, static_cast<uint32_t>(size));
    return 0;
}
