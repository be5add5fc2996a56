#include "hlsplaylist.h"

#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kTargetDuration = "#EXT-X-TARGETDURATION";
constexpr std::string_view kExtInf = "#EXTINF";

}  // namespace

HlsPlaylist ParseHlsPlaylist(const std::string& inBody)
{
    HlsPlaylist playlist;
    bool nameFollows = false;
    size_t start = 0;
    for (size_t end = inBody.find('\n'); end != std::string::npos; start = end + 1, end = inBody.find('\n', start)) {
        std::string_view line(inBody.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (nameFollows) {
            playlist.segments.emplace_back(line);
            nameFollows = false;
            continue;
        }
        // The first tag found decides; "#EXTM3U", "#EXT-X-VERSION" and
        // "#EXT-X-MEDIA-SEQUENCE" lines carry nothing the player uses.
        if (line.find("#EXTM3U") != std::string_view::npos || line.find("#EXT-X-VERSION") != std::string_view::npos)
            continue;
        if (const size_t at = line.find(kTargetDuration); at != std::string_view::npos) {
            const std::string value(line.substr(at + kTargetDuration.size() + 1 > line.size()
                                                    ? line.size()
                                                    : at + kTargetDuration.size() + 1));
            playlist.targetDuration = std::atof(value.c_str());
            continue;
        }
        if (line.find("#EXT-X-MEDIA-SEQUENCE") != std::string_view::npos)
            continue;
        if (line.find(kExtInf) != std::string_view::npos)
            nameFollows = true;
    }
    return playlist;
}

uint32_t HlsPollIntervalMs(double inTargetDuration)
{
    // Cut to whole seconds as an unsigned number: 7.9 polls as 7. A value
    // out of that range counts as none, so polling never stops.
    uint32_t seconds = 0;
    if (inTargetDuration >= 1 && inTargetDuration < 4294967296.0)
        seconds = static_cast<uint32_t>(inTargetDuration);
    const uint64_t ms = static_cast<uint64_t>(seconds < 3 ? 3 : seconds) * 500;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}
