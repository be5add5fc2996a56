// What the HLS tests share: the program's nginx (started once), the live
// segments ffmpeg makes for it and the playlists that name them.
#ifndef TESTS_HALVIC_LIVEPLAY_HLS_TEST_SUPPORT_H
#define TESTS_HALVIC_LIVEPLAY_HLS_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "demo/live/NginxPeer.h"
#include "demo/live/PeerProcess.h"

namespace hvtest {

inline constexpr int kHlsSegments = 5;

NginxPeer& HlsNginx();
// Five 2-second segments of a 10-second H.264/AAC clip (a key frame every
// second), made once; "" for a segment on failure.
const std::vector<std::string>& HlsSegmentPaths();
// The same clip at 1280x720 with a key frame every two seconds: each
// segment opens with one, and its pictures take a while to decode.
const std::vector<std::string>& HlsLargeSegmentPaths();
// A live window naming seg<inFirst>.ts to seg<inLast>.ts; no target
// duration line for an empty inTarget.
std::string HlsWindow(int inFirst, int inLast, const std::string& inTarget, const std::string& inEol);

}  // namespace hvtest

#endif
