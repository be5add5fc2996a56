// HLS media playlists of a recorded lecture: the segment list with each
// segment's span on the lecture's time line (running sums of "#EXTINF") and
// the playlist's target duration.
#ifndef HALVIC_DFLVREADER_HLSPLAYLIST_H
#define HALVIC_DFLVREADER_HLSPLAYLIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "hlslimits.h"

struct CHlsSegment {
    uint32_t m_dwStart = 0;   // ms, lecture time
    uint32_t m_dwEnd = 0;     // ms; the segment covers [start, end)
    std::string m_strName;    // playlist prefix + URI line
};

using CHlsSegmentList = std::vector<CHlsSegment>;

// The part of a playlist name up to and including its first "/" (segment
// names are relative to it); empty without "/".
std::string HlsPlaylistPrefix(const std::string& playlistName);

// Appends the segments of playlist text to list. Only complete lines count:
// text after the last "\n" is ignored. 0 with the target duration (ms) in
// segDuration; RV_ERROR_FAILURE when the playlist has no target duration
// (the entries stay), when the running times wrap (the list is emptied) or
// when a segment name would leave the cache folder (the list is emptied).
int ParseHlsPlaylist(const std::string& text, const std::string& prefix, CHlsSegmentList& list,
                     uint32_t& segDuration);

// The index of the segment with start <= t < end, or -1.
int FindHlsSegment(const CHlsSegmentList& list, uint32_t t);

#endif
