// Recorded lectures published as HLS, made at test time by ffmpeg: a short
// H.264/AAC clip (no B-frames, a key frame every second) cut into 2-second
// MPEG-TS segments below "hls/", with a full playlist and an audio-only one,
// and ffprobe's packet lists of both.
#ifndef DEMO_HALVIC_HLS_FIXTURES_H
#define DEMO_HALVIC_HLS_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace hvtest {

struct HlsPacket {
    char type = '?';      // 'a' audio, 'v' video
    uint32_t timeMs = 0;  // presentation time from the stream's first packet
    bool key = false;
};

struct HlsLecture {
    std::string folder;  // ends with '/'; empty when making failed
    std::string playlist = "hls/index.m3u8";
    std::string audioPlaylist = "hls/audio.m3u8";
    std::vector<std::string> segments;       // names relative to folder, in playlist order
    std::vector<std::string> audioSegments;
    std::vector<HlsPacket> packets;          // of the full rendition, in stream order
    std::vector<HlsPacket> audioPackets;     // of the audio-only rendition
    uint32_t durationMs = 0;

    std::string Path(const std::string& name) const { return folder + name; }
};

// A lecture of the given length, made once per length and video rate in this
// process (under MediaFixtureFolder()); a video rate (kbit/s) other than 0
// makes segments large enough for throttled servers. On failure folder is
// empty and outError says why.
const HlsLecture& MakeHlsLecture(uint32_t inSeconds, uint32_t inVideoKbps = 0, std::string* outError = nullptr);

// Copies every file of the lecture below a served folder.
void ServeHlsLecture(const HlsLecture& inLecture, const std::string& inServedFolder);

}  // namespace hvtest

#endif
