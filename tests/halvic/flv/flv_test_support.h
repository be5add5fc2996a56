// FLV fixtures made by ffmpeg, ffprobe's view of their packets, and a
// private folder per test for files the tests write.
#ifndef TESTS_HALVIC_FLV_FLV_TEST_SUPPORT_H
#define TESTS_HALVIC_FLV_FLV_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "flvreader.h"

namespace flvtest {

// Bytes written as a C string with embedded zeros.
inline std::string B(const char* text, size_t n) { return std::string(text, n); }

// A 2 s clip, 64x48 H.264 at 25 fps with 44.1 kHz AAC (made once per run).
const std::string& H264AacClip();
// A 2 s clip of 16 kHz Speex audio only.
const std::string& SpeexClip();

struct ProbePacket {
    char type = '?';      // 'a' audio, 'v' video
    int64_t dts = 0;      // milliseconds
    int64_t size = 0;     // payload bytes (tag body without the codec header bytes)
    int64_t pos = 0;      // file offset of the tag
};
// ffprobe's packet list of a file.
std::vector<ProbePacket> ProbePackets(const std::string& path);
// Expects the same packets, field by field (none expected fails).
void ExpectSamePackets(const std::vector<ProbePacket>& expected, const std::vector<ProbePacket>& actual);

// A tag as our reader gave it, with the offset it started at.
struct ReadTag {
    uint8_t type = 0;
    uint32_t timeStamp = 0;
    uint32_t dataSize = 0;
    uint32_t offset = 0;
    std::string body;
};
// Every tag from the reader's current position until it stops; the last
// result code goes to lastResult.
std::vector<ReadTag> ReadAllTags(CFlvReader& reader, int* lastResult = nullptr);
// The tags that ffprobe lists as packets: no AVC/AAC sequence headers, no
// script data; with the payload size ffprobe gives.
std::vector<ProbePacket> AsProbePackets(const std::vector<ReadTag>& tags);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
void AppendFile(const std::string& path, const std::string& bytes);

// Offsets of every tag of a well-formed FLV with a 13-byte header.
std::vector<uint32_t> TagOffsets(const std::string& flv);

// A temporary folder removed when the object goes; Path() ends without "/".
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace flvtest

#endif
