// The live HLS playlist as the HLS live player reads it: the segment names
// after each "#EXTINF" line and the target duration, which sets how often
// the playlist is polled.
#ifndef HALVIC_OFFLINEPLAY_HLSPLAYLIST_H
#define HALVIC_OFFLINEPLAY_HLSPLAYLIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "hlslimits.h"

struct HlsPlaylist {
    std::vector<std::string> segments;   // relative names, oldest first
    double targetDuration = 0;           // the last "#EXT-X-TARGETDURATION", 0 when absent
};

// Lines end at "\n"; a trailing "\r" goes with it. Text after the last "\n"
// is an unfinished line and is not read.
HlsPlaylist ParseHlsPlaylist(const std::string& inBody);

// Milliseconds to the next poll: half the target duration (whole seconds),
// never below 1.5 s.
uint32_t HlsPollIntervalMs(double inTargetDuration);

#endif
