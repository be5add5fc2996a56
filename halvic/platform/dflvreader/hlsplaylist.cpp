/*
 * Turns the text of an HLS playlist into segments with spans on one running time line, and finds
 * the segment that covers a given time. ParseHlsPlaylist walks the text line by line: an "#EXTINF"
 * line sets the span, and the line right after it gives the name. Names are the caller's prefix,
 * which HlsPlaylistPrefix can cut from a playlist name, plus that line. FindHlsSegment then
 * searches the filled list. No state is kept between calls.
 */
#include "hlsplaylist.h"

#include <cstdlib>

#include "lecturepath.h"
#include "logwrapper.h"
#include "resultcode.h"

namespace {

// The leading decimal number (fraction allowed) of text, in ms, truncated.
uint32_t SecondsToMs(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
    }
    if (end == i)
        return 0;
    const double seconds = std::strtod(text.substr(i, end - i).c_str(), nullptr);
    // Decimal seconds such as 9.98 are not exact in binary: the small margin
    // keeps 9.98 s at 9980 ms rather than 9979.
    const double ms = seconds * 1000.0 + 1e-6;
    // Written as a negated >= so that NaN is refused too; values beyond uint32_t would make the
    // cast below undefined.
    if (!(ms >= 0.0) || ms > 4294967295.0)
        return 0;
    return static_cast<uint32_t>(ms);
}

}  // namespace

std::string HlsPlaylistPrefix(const std::string& playlistName)
{
    const size_t slash = playlistName.find('/');
    return slash == std::string::npos ? std::string() : playlistName.substr(0, slash + 1);
}

int ParseHlsPlaylist(const std::string& text, const std::string& prefix, CHlsSegmentList& list,
                     uint32_t& segDuration)
{
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t lastDuration = 0;
    uint32_t target = 0;
    bool uriNext = false;
    size_t pos = 0;
    for (size_t nl = text.find('\n', pos); nl != std::string::npos; pos = nl + 1, nl = text.find('\n', pos)) {
        std::string line = text.substr(pos, nl - pos);
        if (uriNext) {
            uriNext = false;
            // Here start equals the previous segment's end, so a smaller end means the 32-bit sum
            // wrapped: 4294960000 + 10000 gives 2704.
            if (end < start) {
                UC_ERROR_TRACE("CHlsPlayer::ParseM3u8 error,dwStartTimeStamp=" << start
                               << " dwStopTimeStamp=" << end);
                list.clear();
                return RV_ERROR_FAILURE;
            }
            // Tolerate CRLF playlists; a name must stay inside the cache folder.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string name = prefix + line;
            if (!IsLectureFileName(name) || name.front() == '/') {
                UC_ERROR_TRACE("CHlsPlayer::ParseM3u8 error,unusable segment name=" << name);
                list.clear();
                return RV_ERROR_FAILURE;
            }
            list.push_back(CHlsSegment{start, end, name});
            continue;
        }
        size_t at;
        if (line.find("#EXTM3U") != std::string::npos || line.find("#EXT-X-VERSION") != std::string::npos)
            continue;
        if ((at = line.find("#EXT-X-TARGETDURATION")) != std::string::npos) {
            // 22 is the length of the tag with its colon; a line cut off before that counts as 0.
            target = at + 22 <= line.size() ? SecondsToMs(line.substr(at + 22)) : 0;
        } else if ((at = line.find("#EXTINF")) != std::string::npos) {
            const size_t value = at + 8;
            const uint32_t d = value <= line.size() ? SecondsToMs(line.substr(value)) : 0;
            // The previous duration moves start, the new one moves end: durations 10 s and 5 s
            // give [0, 10000) and [10000, 15000).
            start += lastDuration;
            end += d;
            lastDuration = d;
            uriNext = true;
        }
    }
    if (target == 0) {
        UC_ERROR_TRACE("CHlsPlayer::ParseM3u8 error,EXT-X-TARGETDURATION=" << 0);
        return RV_ERROR_FAILURE;
    }
    segDuration = target;
    return RV_OK;
}

int FindHlsSegment(const CHlsSegmentList& list, uint32_t t)
{
    for (size_t i = 0; i < list.size(); ++i) {
        // The end is exclusive, so a time on a border belongs to the later segment, and a segment
        // of zero length is not found.
        if (list[i].m_dwStart <= t && t < list[i].m_dwEnd)
            return static_cast<int>(i);
    }
    return -1;
}
