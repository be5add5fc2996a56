// The transport stream reader on segments made by ffmpeg, checked against
// ffprobe's packet list of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ts_stream_support.h"
#include "tsreader.h"

using namespace tstest;

namespace {

// The order counts: ffmpeg applies options to the next file named, so the inputs have to come
// before the output arguments.
std::vector<std::string> Join(std::vector<std::string> inFirst, const std::vector<std::string>& inSecond)
{
    inFirst.insert(inFirst.end(), inSecond.begin(), inSecond.end());
    return inFirst;
}

// A failed run is only recorded here, because gtest's ASSERT macros need a function returning
// void. The path then comes back empty, and each caller stops on that with its own ASSERT_FALSE.
std::string AvSegment(const std::string& inName, const std::vector<std::string>& inOutputArgs, double inSeconds = 1)
{
    std::string error;
    std::string path = MakeFixture(inName, Join(LavfiInputs(inSeconds, true, true), inOutputArgs), &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
}

// A failed Open gives an empty list and leaves outPacketSize as it was, so a test sees the failure
// in the units and not in the size.
std::vector<Unit> ReadAllFromFile(const std::string& inPath, int* outPacketSize = nullptr)
{
    CTsReader reader;
    if (reader.Open(inPath, false, true) != 0)
        return {};
    if (outPacketSize)
        *outPacketSize = reader.GetRawPacketSize();
    return ReadAllUnits(reader);
}

// ADTS frames of a unit, by their frame length fields; -1 when the unit is not
// a whole number of ADTS frames.
int CountAdtsFrames(const Bytes& inData)
{
    size_t pos = 0;
    int frames = 0;
    // An ADTS header takes at least seven bytes. A shorter tail ends the loop with pos short of
    // the size, which gives -1.
    while (pos + 7 <= inData.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(inData.data() + pos);
        if (p[0] != 0xFF || (p[1] & 0xF0) != 0xF0)
            return -1;
        // Thirteen bits over three bytes: the low two of p[3], all of p[4], the top three of p[5].
        // For 80 2E 7F that is 0 + 368 + 3 = 371 bytes, header included.
        const size_t length = ((p[3] & 0x03u) << 11) | (p[4] << 3) | (p[5] >> 5);
        // Since the length counts the header, less than 7 cannot be a frame; a length of 0 would
        // also keep pos in place and loop for ever.
        if (length < 7)
            return -1;
        pos += length;
        ++frames;
    }
    // A last frame longer than the data leaves pos beyond the size and is refused too. Empty data
    // gives 0, not -1.
    return pos == inData.size() ? frames : -1;
}

std::vector<ProbePacket> OfType(const std::vector<ProbePacket>& inPackets, const std::string& inType)
{
    std::vector<ProbePacket> out;
    std::copy_if(inPackets.begin(), inPackets.end(), std::back_inserter(out),
                 [&](const ProbePacket& p) { return p.codecType == inType; });
    return out;
}

// Every video access unit holds one slice here (tiny pictures): the slice
// units are ffprobe's video packets in the same order, key frames as IDR
// slices; every audio unit starts at one of ffprobe's audio packets and the
// audio units hold exactly ffprobe's audio frames.
enum class AudioCheck { Adts, StartsOnly, None };

void ExpectMatchesProbe(const std::vector<Unit>& inUnits, const std::string& inPath, AudioCheck inAudio)
{
    const bool inAdts = inAudio == AudioCheck::Adts;
    const std::vector<ProbePacket> packets = ProbePackets(inPath);
    const std::vector<ProbePacket> video = OfType(packets, "video");
    const std::vector<ProbePacket> audio = OfType(packets, "audio");
    ASSERT_FALSE(video.empty());

    std::vector<Unit> slices;
    std::vector<Unit> audioUnits;
    for (const Unit& unit : inUnits) {
        // Type 1 is a slice of an ordinary picture, 5 of an IDR picture; 32 and 33 are the
        // reader's types for MP3 and AAC audio. Other units, such as parameter sets, are left out,
        // as ffprobe lists no packet for them.
        if (unit.type == 1 || unit.type == 5)
            slices.push_back(unit);
        else if (unit.type == 32 || unit.type == 33)
            audioUnits.push_back(unit);
    }
    ASSERT_EQ(video.size(), slices.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].pts, slices[i].pts) << "video packet " << i;
        EXPECT_EQ(video[i].key, slices[i].type == 5) << "video packet " << i;
    }

    if (inAudio == AudioCheck::None)
        return;
    ASSERT_FALSE(audio.empty());
    // An audio unit may hold several frames but carries the time of the first one, so units and
    // packets are not paired by index; a unit's time only has to be among the packets' times.
    std::set<int64_t> audioPts;
    for (const ProbePacket& packet : audio)
        audioPts.insert(packet.pts);
    int frames = 0;
    for (const Unit& unit : audioUnits) {
        EXPECT_TRUE(audioPts.count(unit.pts)) << unit.pts;
        if (inAdts) {
            const int n = CountAdtsFrames(unit.data);
            ASSERT_GT(n, 0);
            frames += n;
        }
    }
    if (inAdts) {
        EXPECT_EQ(static_cast<int>(audio.size()), frames);
    }
    ASSERT_FALSE(audioUnits.empty());
    // Membership in the set would still hold if the first units were lost, so the start is
    // compared by itself.
    EXPECT_EQ(audio.front().pts, audioUnits.front().pts);
}

}  // namespace

TEST(TsReaderFfmpeg, H264AndAacSegmentMatchesFfprobe)
{
    const std::string path = AvSegment("av.ts", {"-c:v", "libx264", "-g", "25", "-c:a", "aac", "-f", "mpegts"});
    ASSERT_FALSE(path.empty());
    int packetSize = 0;
    const std::vector<Unit> units = ReadAllFromFile(path, &packetSize);
    EXPECT_EQ(188, packetSize);
    ExpectMatchesProbe(units, path, AudioCheck::Adts);
    // Parameter sets come as their own units in front of each key frame.
    EXPECT_TRUE(std::any_of(units.begin(), units.end(), [](const Unit& u) { return u.type == 7; }));
    EXPECT_TRUE(std::any_of(units.begin(), units.end(), [](const Unit& u) { return u.type == 8; }));
}

TEST(TsReaderFfmpeg, PacketsOf192BytesMatchFfprobe)
{
    // ffmpeg's own 192-byte mode names AAC as private data, which the reader
    // does not hand out: its video is compared there, and audio and video of
    // a 188-byte segment given a 4-byte prefix per packet.
    const std::string m2ts = AvSegment("av.m2ts", {"-c:v", "libx264", "-c:a", "aac", "-f", "mpegts",
                                                   "-mpegts_m2ts_mode", "1"});
    ASSERT_FALSE(m2ts.empty());
    int packetSize = 0;
    std::vector<Unit> units = ReadAllFromFile(m2ts, &packetSize);
    EXPECT_EQ(192, packetSize);
    ExpectMatchesProbe(units, m2ts, AudioCheck::None);

    const std::string path = AvSegment("av.ts", {"-c:v", "libx264", "-g", "25", "-c:a", "aac", "-f", "mpegts"});
    ASSERT_FALSE(path.empty());
    Bytes plain;
    ASSERT_TRUE(ReadFile(path, plain));
    Bytes prefixed;
    // Only whole packets are copied: 376 bytes of input become two packets and 384 bytes. The
    // prefix goes in front, so a packet's sync byte ends up at offset 4 of its 192 bytes.
    for (size_t pos = 0; pos + 188 <= plain.size(); pos += 188)
        prefixed += Bytes("\x01\x02\x03\x04", 4) + plain.substr(pos, 188);
    const std::string prefixedPath = path + ".192";
    ASSERT_TRUE(WriteFile(prefixedPath, prefixed));
    units = ReadAllFromFile(prefixedPath, &packetSize);
    EXPECT_EQ(192, packetSize);
    ExpectMatchesProbe(units, prefixedPath, AudioCheck::Adts);
}

TEST(TsReaderFfmpeg, Mp3AudioGivesMp3Units)
{
    const std::string path = AvSegment("mp3.ts", {"-c:v", "libx264", "-c:a", "libmp3lame", "-f", "mpegts"});
    ASSERT_FALSE(path.empty());
    const std::vector<Unit> units = ReadAllFromFile(path);
    EXPECT_TRUE(std::none_of(units.begin(), units.end(), [](const Unit& u) { return u.type == 33; }));
    // MP3 frames have no ADTS header to count by, so just the unit times are checked against the
    // packets.
    ExpectMatchesProbe(units, path, AudioCheck::StartsOnly);
}

TEST(TsReaderFfmpeg, MemoryAndFileInputGiveTheSameUnits)
{
    const std::string path = AvSegment("av.ts", {"-c:v", "libx264", "-g", "25", "-c:a", "aac", "-f", "mpegts"});
    ASSERT_FALSE(path.empty());
    Bytes bytes;
    ASSERT_TRUE(ReadFile(path, bytes));
    const std::vector<Unit> fromFile = ReadAllFromFile(path);
    const std::vector<Unit> fromMemory = ReadAllFromMemory(bytes);
    ASSERT_EQ(fromFile.size(), fromMemory.size());
    for (size_t i = 0; i < fromFile.size(); ++i) {
        EXPECT_EQ(fromFile[i].type, fromMemory[i].type);
        EXPECT_EQ(fromFile[i].pts, fromMemory[i].pts);
        EXPECT_EQ(fromFile[i].data, fromMemory[i].data);
    }
}

TEST(TsReaderFfmpeg, SegmentShorterThanTheProbeIsDemultiplexed)
{
    std::string error;
    // 0.2 seconds at 25 frames a second are five pictures.
    const std::string path = MakeFixture(
        "one-frame.ts",
        {"-f", "lavfi", "-i", "testsrc2=size=32x32:rate=25:duration=0.2", "-c:v", "libx264", "-f", "mpegts"}, &error);
    ASSERT_FALSE(path.empty()) << error;
    Bytes bytes;
    ASSERT_TRUE(ReadFile(path, bytes));
    // Keeps the test to its subject: should the segment grow to the probe's size, it fails here
    // and does not quietly pass as an ordinary read.
    ASSERT_LT(bytes.size(), static_cast<size_t>(CTsReader::kProbeSize));
    const std::vector<ProbePacket> video = OfType(ProbePackets(path), "video");
    ASSERT_FALSE(video.empty());
    std::vector<Unit> slices;
    for (const Unit& unit : ReadAllFromMemory(bytes)) {
        if (unit.type == 1 || unit.type == 5)
            slices.push_back(unit);
    }
    // A reader that held back the last picture for want of a following packet would come out one
    // short.
    ASSERT_EQ(video.size(), slices.size());
    EXPECT_EQ(video[0].pts, slices[0].pts);
    EXPECT_EQ(5, slices[0].type);
}
