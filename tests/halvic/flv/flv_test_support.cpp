/*
 * Supplies the FLV tests with clips, with two comparable views of their packets, and with file
 * helpers. Clips are made by ffmpeg and reused. ffprobe lists a clip's packets on one side; on the
 * other, ReadAllTags drains our reader and AsProbePackets reduces its tags to what ffprobe would
 * list. ExpectSamePackets then compares both lists in order, so type, time, payload size and file
 * offset must be computed the same way on both sides.
 */
#include "flv_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo/live/ProgramRunner.h"

namespace flvtest {

namespace {

// An existing file is returned as it is, so changed arguments take effect only under a new name or
// in an empty folder. The path is appended last, where ffmpeg expects its output. A failed run
// marks the test as failed but still returns the path.
std::string MakeClip(const std::string& name, const std::vector<std::string>& args) {
    const std::string path = hvtest::MediaFixtureFolder() + "/" + name;
    if (std::filesystem::exists(path))
        return path;
    std::vector<std::string> all = args;
    all.push_back(path);
    std::string error;
    if (!hvtest::RunFfmpeg(all, &error))
        ADD_FAILURE() << "ffmpeg failed for " << name << ": " << error;
    return path;
}

// Reads three bytes, high byte first: 00 01 2C gives 300. The casts to uint8_t keep a byte of 0x80
// or more from being sign-extended where char is signed. The caller makes sure that at + 2 lies
// inside the string.
uint32_t Be24(const std::string& s, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8) | static_cast<uint8_t>(s[at + 2]);
}

}  // namespace

// At 25 frames per second, "-g 25" puts key frames at most one second apart.
const std::string& H264AacClip() {
    static const std::string path =
        MakeClip("flv-h264-aac.flv", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "libx264", "-preset",
                                      "ultrafast", "-g", "25", "-c:a", "aac", "-b:a", "32k", "-f", "flv"});
    return path;
}

const std::string& SpeexClip() {
    static const std::string path = MakeClip(
        "flv-speex.flv", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "2", "-c:a", "libspeex",
                          "-ar", "16000", "-f", "flv"});
    return path;
}

// The fields are split in the order type, dts, size, pos, and "p=0" drops the section name that
// would otherwise come first. The last three must be numbers, as std::stoll throws on anything
// else.
std::vector<ProbePacket> ProbePackets(const std::string& path) {
    std::vector<ProbePacket> packets;
    std::istringstream lines(hvtest::RunFfprobe(
        {"-show_packets", "-show_entries", "packet=codec_type,dts,size,pos", "-of", "csv=p=0", path}));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string type, dts, size, pos;
        std::getline(fields, type, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, pos, ',');
        ProbePacket p;
        p.type = type.empty() ? '?' : type[0];
        p.dts = std::stoll(dts);
        p.size = std::stoll(size);
        p.pos = std::stoll(pos);
        packets.push_back(p);
    }
    return packets;
}

void ExpectSamePackets(const std::vector<ProbePacket>& expected, const std::vector<ProbePacket>& actual) {
    ASSERT_FALSE(expected.empty());
    // Equal sizes are required before the loop, which indexes both lists with the same i. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].type, expected[i].type) << i;
        EXPECT_EQ(actual[i].dts, expected[i].dts) << i;
        EXPECT_EQ(actual[i].size, expected[i].size) << i;
        EXPECT_EQ(actual[i].pos, expected[i].pos) << i;
    }
}

std::vector<ReadTag> ReadAllTags(CFlvReader& reader, int* lastResult) {
    std::vector<ReadTag> tags;
    for (;;) {
        // Taken before the read, because GetNextTag moves the position past the tag.
        const uint32_t offset = reader.GetReadPosition();
        CSmartPointer<CUCFlvTag> tag;
        int rv = reader.GetNextTag(tag);
        // Success without a tag ends the loop too, so lastResult can be RV_OK.
        if (rv != RV_OK || !tag) {
            if (lastResult)
                *lastResult = rv;
            return tags;
        }
        ReadTag t;
        t.type = tag->GetTagType();
        t.timeStamp = tag->GetTimeStamp();
        t.dataSize = tag->GetDataSize();
        t.offset = offset;
        if (tag->GetData())
            t.body = tag->GetData()->FlattenPackage();
        tags.push_back(t);
    }
}

// The first body byte names the codec: sound format in the high four bits (0xAF gives 10, AAC),
// video codec in the low four (0x17 gives 7, AVC). AAC has one more byte before its payload, AVC
// four more (packet type and three bytes of composition time), hence 2 and 5 against 1. The size
// tests come before body[1] is read, so a short body is skipped.
std::vector<ProbePacket> AsProbePackets(const std::vector<ReadTag>& tags) {
    std::vector<ProbePacket> packets;
    for (const ReadTag& t : tags) {
        if (t.body.empty())
            continue;
        const uint8_t first = static_cast<uint8_t>(t.body[0]);
        ProbePacket p;
        p.dts = t.timeStamp;
        p.pos = t.offset;
        if (t.type == FLV_TAG_AUDIO) {
            p.type = 'a';
            const bool aac = (first >> 4) == 10;
            if (aac && (t.body.size() < 2 || t.body[1] == 0))
                continue;  // AAC sequence header
            p.size = static_cast<int64_t>(t.body.size()) - (aac ? 2 : 1);
        } else if (t.type == FLV_TAG_VIDEO) {
            p.type = 'v';
            const bool avc = (first & 0x0F) == 7;
            if (avc && (t.body.size() < 5 || t.body[1] != 1))
                continue;  // AVC sequence header or end of sequence
            p.size = static_cast<int64_t>(t.body.size()) - (avc ? 5 : 1);
        } else {
            continue;
        }
        packets.push_back(p);
    }
    return packets;
}

// A file that can't be opened gives an empty string, so callers check for that.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void AppendFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint32_t> TagOffsets(const std::string& flv) {
    std::vector<uint32_t> offsets;
    // Begins behind the 9-byte header and the 4-byte size field after it. A tag takes 11 header
    // bytes, its data and a 4-byte trailing size: with 300 data bytes, the tag at 13 is followed
    // by one at 328. The loop condition keeps the size field readable, but a tag whose data is cut
    // off is still listed.
    size_t at = 13;
    while (at + 11 <= flv.size()) {
        offsets.push_back(static_cast<uint32_t>(at));
        at += 11 + Be24(flv, at + 1) + 4;
    }
    return offsets;
}

TempFolder::TempFolder() {
    // mkdtemp writes the final name into the pattern, so it needs a writable string. If it fails,
    // m_path stays empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "halvic-flv-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

}  // namespace flvtest
