/*
 * Builds H.264 test input by running ffmpeg and takes ffmpeg's own decoding of the same file as
 * the reference. A clip's recipe becomes an FLV file, whose video tags are split into one
 * configuration record and the frames in file order, and the result is cached for later callers.
 * The reference functions run ffmpeg again on the cached path, so both sides start from the same
 * bytes. The remaining helpers take records apart, build new ones and write H.264 syntax by hand;
 * they share no state with the clips.
 */
#include "h264dec_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "demo/live/ProgramRunner.h"
#include "flvreader.h"
#include "resultcode.h"
#include "util.h"

namespace h264test {

namespace {

struct ClipRecipe {
    const char* name;
    int width;
    int height;
    std::vector<std::string> encoder;   // duration and libx264 settings
};

// The sizes matter to the tests: 1080 is no multiple of 16, so the coded height is 1088, and 200
// is 12 * 16 + 8. Only MainBFrames asks for B-frames, which make output order differ from decoding
// order.
ClipRecipe Recipe(Clip aClip) {
    switch (aClip) {
    case Clip::Baseline:
        return {"baseline", 320, 240, {"-t", "2", "-profile:v", "baseline", "-g", "25"}};
    case Clip::MainBFrames:
        return {"main-bframes", 320, 240, {"-t", "2", "-profile:v", "main", "-bf", "3", "-g", "25"}};
    case Clip::FullHd:
        return {"fullhd", 1920, 1080, {"-t", "0.4", "-preset", "ultrafast", "-g", "25"}};
    case Clip::OddWidth:
        return {"oddwidth", 200, 120, {"-t", "1", "-profile:v", "baseline", "-g", "25"}};
    }
    return {"none", 0, 0, {}};
}

AvcStream MakeStream(Clip aClip) {
    const ClipRecipe recipe = Recipe(aClip);
    AvcStream stream;
    stream.width = recipe.width;
    stream.height = recipe.height;
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=" + std::to_string(recipe.width) + "x" +
                                         std::to_string(recipe.height) + ":rate=25"};
    // These follow the input, so -t limits the output: 2 seconds at 25 pictures a second give 50
    // frames.
    args.insert(args.end(), recipe.encoder.begin(), recipe.encoder.end());
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-an", "-f", "flv"});
    std::string error;
    stream.path = hvtest::MakeMediaFixture(std::string("h264-") + recipe.name + ".flv", args, &error);
    if (stream.path.empty()) {
        ADD_FAILURE() << "ffmpeg could not make the " << recipe.name << " clip: " << error;
        return stream;
    }

    CFlvReader reader;
    CFlvFileHeader header;
    if (reader.Open(stream.path, true, false, true) != RV_OK || reader.ReadHeader(header) != RV_OK) {
        ADD_FAILURE() << "our reader cannot open " << stream.path;
        return stream;
    }
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        if (reader.GetNextTag(tag) != RV_OK || !tag)
            break;
        if (tag->GetTagType() != FLV_TAG_VIDEO || !tag->GetData())
            continue;
        const std::string body = tag->GetData()->FlattenPackage();
        // The FLV video header takes 5 bytes: frame type and codec, packet type, and a 3-byte
        // composition time. A first byte of 0x17 means key frame (1) and AVC (7).
        if (body.size() < 5 || (body[0] & 0x0F) != 7)
            continue;
        const Bytes payload(body.begin() + 5, body.end());
        // Packet type 0 carries the record, where a later one replaces an earlier one, and type 1
        // carries NAL units. Other types, such as end of sequence, are skipped.
        if (body[1] == 0) {
            stream.record = payload;
        } else if (body[1] == 1) {
            AvcFrame frame;
            frame.data = payload;
            frame.key = ((uint8_t(body[0]) >> 4) == 1);
            stream.frames.push_back(std::move(frame));
        }
    }
    if (stream.record.empty() || stream.frames.empty())
        ADD_FAILURE() << "no AVC record or frames in " << stream.path;
    return stream;
}

}  // namespace

// The lock is held while the clip is made, so two threads cannot make the same one. References
// stay valid because std::map does not move its elements. A failed clip is cached too: it reports
// its failure once, and later callers get it without frames.
const AvcStream& Stream(Clip aClip) {
    static std::mutex lock;
    static std::map<Clip, AvcStream> streams;
    std::lock_guard<std::mutex> guard(lock);
    auto found = streams.find(aClip);
    if (found == streams.end())
        found = streams.emplace(aClip, MakeStream(aClip)).first;
    return found->second;
}

std::vector<std::string> FfmpegFrameMd5(const std::string& aPath) {
    const hvtest::ProgramResult result =
        hvtest::RunProgram({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", aPath, "-fps_mode",
                            "passthrough", "-f", "framemd5", "-pix_fmt", "yuv420p", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> sums;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The checksum is the last comma-separated field of a framemd5 line.
        const size_t comma = line.rfind(", ");
        if (comma != std::string::npos)
            sums.push_back(line.substr(comma + 2));
    }
    return sums;
}

std::vector<Bytes> FfmpegPlanarFrames(const std::string& aPath, int aWidth, int aHeight) {
    const hvtest::ProgramResult result =
        hvtest::RunProgram({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", aPath, "-fps_mode",
                            "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const size_t frameSize = size_t(aWidth) * aHeight * 3 / 2;
    std::vector<Bytes> frames;
    // A 320x240 picture takes 115200 bytes. An incomplete picture at the end is dropped, and a
    // zero size skips the loop, which would otherwise not advance.
    for (size_t at = 0; frameSize && at + frameSize <= result.out.size(); at += frameSize)
        frames.emplace_back(result.out.begin() + at, result.out.begin() + at + frameSize);
    return frames;
}

std::string Md5Hex(const uint8_t* aData, size_t aLength) {
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, aData, static_cast<unsigned>(aLength));
    MD5Final(&context);
    std::string hex;
    char digits[3];
    for (unsigned char byte : context.digest) {
        snprintf(digits, sizeof(digits), "%02x", byte);
        hex += digits;
    }
    return hex;
}

void AppendUnit16(Bytes& aOut, const Bytes& aUnit) {
    aOut.push_back(uint8_t(aUnit.size() >> 8));
    aOut.push_back(uint8_t(aUnit.size()));
    aOut.insert(aOut.end(), aUnit.begin(), aUnit.end());
}

Bytes MakeRecord(const std::vector<Bytes>& aSps, const std::vector<Bytes>& aPps) {
    const Bytes& first = aSps.empty() ? Bytes{0x67, 66, 0, 30} : aSps.front();
    // The fifth byte, 0xFF, announces 4-byte unit lengths. The sixth has three set bits above a
    // 5-bit SPS count, so at most 31 fit. Without an SPS the stand-by bytes fill in profile and
    // level only; the count stays 0.
    Bytes record = {1, first.size() > 1 ? first[1] : uint8_t(66), first.size() > 2 ? first[2] : uint8_t(0),
                    first.size() > 3 ? first[3] : uint8_t(30), 0xFF, uint8_t(0xE0 | aSps.size())};
    for (const Bytes& sps : aSps)
        AppendUnit16(record, sps);
    record.push_back(uint8_t(aPps.size()));
    for (const Bytes& pps : aPps)
        AppendUnit16(record, pps);
    return record;
}

Bytes RecordSps(const Bytes& aRecord) {
    if (aRecord.size() < 8)
        return {};
    const size_t length = (size_t(aRecord[6]) << 8) | aRecord[7];
    if (8 + length > aRecord.size())
        return {};
    return Bytes(aRecord.begin() + 8, aRecord.begin() + 8 + length);
}

// Expects exactly one SPS in the record. With an SPS of 25 bytes spsEnd is 33: the PPS count is at
// 33, the length at 34 and 35, and the PPS starts at 36.
Bytes RecordPps(const Bytes& aRecord) {
    const size_t spsEnd = 8 + RecordSps(aRecord).size();
    if (spsEnd + 3 > aRecord.size())
        return {};
    const size_t length = (size_t(aRecord[spsEnd + 1]) << 8) | aRecord[spsEnd + 2];
    if (spsEnd + 3 + length > aRecord.size())
        return {};
    return Bytes(aRecord.begin() + spsEnd + 3, aRecord.begin() + spsEnd + 3 + length);
}

void BitWriter::Bits(uint32_t aValue, int aCount) {
    for (int i = aCount - 1; i >= 0; --i) {
        if (m_bitCount % 8 == 0)
            m_bytes.push_back(0);
        if ((aValue >> i) & 1)
            m_bytes.back() |= uint8_t(0x80 >> (m_bitCount % 8));
        ++m_bitCount;
    }
}

// Exp-Golomb code: value + 1 in binary behind as many zeros as it has bits after the first. For 3
// the code is 100, so 00100 is written. The 64-bit sum keeps the largest value from wrapping to 0.
void BitWriter::Ue(uint32_t aValue) {
    const uint64_t code = uint64_t(aValue) + 1;
    int bits = 0;
    while ((code >> bits) > 1)
        ++bits;
    Bits(0, bits);
    for (int i = bits; i >= 0; --i)
        Bits(uint32_t((code >> i) & 1), 1);
}

// Maps 1, -1, 2, -2 to 1, 2, 3, 4, and 0 to 0.
void BitWriter::Se(int32_t aValue) { Ue(aValue > 0 ? uint32_t(aValue) * 2 - 1 : uint32_t(-int64_t(aValue)) * 2); }

void BitWriter::AlignZero() {
    while (m_bitCount % 8)
        Bit(false);
}

// Call once, at the end: the stop bit stays in the writer. A payload already on a byte boundary
// gains a whole byte, 0x80.
Bytes BitWriter::Finish() {
    Bit(true);
    while (m_bitCount % 8)
        Bit(false);
    return m_bytes;
}

Bytes AddEmulationPrevention(const Bytes& aRbsp) {
    Bytes out;
    int zeros = 0;
    for (const uint8_t byte : aRbsp) {
        // The count restarts after an inserted 3, so four zero bytes become 0 0 3 0 0.
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

}  // namespace h264test
