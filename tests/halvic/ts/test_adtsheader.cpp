// ADTS headers in front of raw AAC frames from FLV audio tags, checked by
// ffprobe decoding the rebuilt stream.
#include <gtest/gtest.h>

#include "adtsheader.h"
#include "ts_stream_support.h"

using namespace tstest;

namespace {

// The builder reads inRoom as the space it may fill. The seven bytes come back whatever the
// outcome, so they mean something only when *outResult is 1; callers must check it.
Bytes Header(const Bytes& inConfig, int inRawLength, int* outResult, int inRoom = 7)
{
    uint8_t header[16] = {};
    int length = inRoom;
    *outResult = BuildAdtsHeader(header, &length, reinterpret_cast<const uint8_t*>(inConfig.data()),
                                 static_cast<int>(inConfig.size()), inRawLength);
    return Bytes(reinterpret_cast<const char*>(header), 7);
}

}  // namespace

TEST(AdtsHeader, FromTwoAndFiveByteConfigurations)
{
    struct Case {
        const char* config;
        int raw;
        const char* header;
    };
    // The frame length counts the seven header bytes: 371 + 7 = 378, whose 13 bits split into 00,
    // 0x2F and 010, giving the bytes 80 2F 5F. The channel count is split as well: 6 is binary
    // 110, its top bit turns 0x50 into 0x51 and its low bits 10 give 0x80.
    const Case cases[] = {
        {"12 10", 371, "FF F1 50 80 2F 5F FC"},          // AAC LC, 44100 Hz, stereo
        {"11 88", 0, "FF F1 4C 40 00 FF FC"},            // AAC LC, 48000 Hz, mono, empty frame
        {"1B 08", 100, "FF F1 98 40 0D 7F FC"},          // AAC SSR, 24000 Hz, mono
        {"12 10 56 E5 00", 371, "FF F9 50 80 2F 5F FC"}, // MPEG-2 ID, profile LC
        {"12 38 56 E5 00", 10, "FF F9 50 00 02 3F FC"},  // 7 channels become 8: low bits 0
        {"12 30 56 E5 00", 10, "FF F9 51 80 02 3F FC"},  // 6 channels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        int result = 0;
        EXPECT_EQ(Hex(c.header), Header(Hex(c.config), c.raw, &result));
        EXPECT_EQ(1, result);
    }
}

TEST(AdtsHeader, RefusesWhatItCannotDescribe)
{
    // Starts at 1 so that the first expected 0 has to come from the call. The three calls pass a
    // configuration too short, one of three bytes, and room for six bytes only.
    int result = 1;
    Header(Hex("12"), 10, &result);
    EXPECT_EQ(0, result);
    Header(Hex("12 10 00"), 10, &result);
    EXPECT_EQ(0, result);
    Header(Hex("12 10"), 10, &result, 6);
    EXPECT_EQ(0, result);
    // The 13-bit frame length ends at 8191 bytes with the header.
    Header(Hex("12 10"), kAdtsMaxRawFrame + 1, &result);
    EXPECT_EQ(0, result);
    // The largest raw frame must still pass, so that the limit is tested from both sides.
    Header(Hex("12 10"), kAdtsMaxRawFrame, &result);
    EXPECT_EQ(1, result);
    int length = 7;
    const uint8_t config[] = {0x12, 0x10};
    EXPECT_EQ(0, BuildAdtsHeader(nullptr, &length, config, 2, 10));
    uint8_t header[7];
    EXPECT_EQ(0, BuildAdtsHeader(header, nullptr, config, 2, 10));
    EXPECT_EQ(0, BuildAdtsHeader(header, &length, nullptr, 2, 10));
    // The length is an input and an output: 9 bytes of room go in, the 7 bytes used come back.
    length = 9;
    EXPECT_EQ(1, BuildAdtsHeader(header, &length, reinterpret_cast<const uint8_t*>("\x12\x10\x56\xE5\x00"), 5, 10));
    EXPECT_EQ(7, length);
}

TEST(AdtsHeaderFfmpeg, FlvAudioRebuiltAsAdtsDecodesEveryFrame)
{
    std::string error;
    const std::string flv = MakeFixture(
        "audio.flv", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "aac", "-f", "flv"},
        &error);
    ASSERT_FALSE(flv.empty()) << error;
    std::vector<FlvTag> tags;
    ASSERT_TRUE(ReadFlv(flv, tags));
    Bytes config;
    Bytes stream;
    int frames = 0;
    for (const FlvTag& tag : tags) {
        // Audio tags are type 8 and AAC is sound format 10 in the high four bits. The size check
        // comes before the reads of the first two body bytes.
        if (tag.type != 8 || tag.body.size() < 2 || (static_cast<uint8_t>(tag.body[0]) >> 4) != 10)
            continue;
        // Packet type 0 carries the configuration, other AAC tags a raw frame. Each header is
        // built from the latest configuration, which therefore has to come before the frames.
        if (tag.body[1] == 0) {
            config = tag.body.substr(2);
            continue;
        }
        const Bytes raw = tag.body.substr(2);
        int result = 0;
        stream += Header(config, static_cast<int>(raw.size()), &result) + raw;
        ASSERT_EQ(1, result);
        ++frames;
    }
    // ffmpeg's encoder writes the 5-byte form (with the SBR sync extension).
    ASSERT_TRUE(config.size() == 2 || config.size() == 5) << config.size();
    // One second at 44100 Hz, in frames of 1024 samples, makes about 43 frames.
    ASSERT_GT(frames, 40);
    const std::string aac = flv + ".aac";
    ASSERT_TRUE(WriteFile(aac, stream));
    EXPECT_EQ("aac", ProbeStreamField(aac, "a", "codec_name"));
    EXPECT_EQ("44100", ProbeStreamField(aac, "a", "sample_rate"));
    EXPECT_EQ("1", ProbeStreamField(aac, "a", "channels"));
    EXPECT_EQ(frames, ProbeFrameCount(aac, "a"));
}
