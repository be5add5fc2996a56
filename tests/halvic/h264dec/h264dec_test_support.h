// H.264 streams made by ffmpeg's libx264 into FLV, read back with our FLV
// reader as the configuration record and the frames a player hands to the
// decoder, and ffmpeg's own decoding of the same files as the reference.
#ifndef TESTS_HALVIC_H264DEC_H264DEC_TEST_SUPPORT_H
#define TESTS_HALVIC_H264DEC_H264DEC_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace h264test {

using Bytes = std::vector<uint8_t>;

struct AvcFrame {
    Bytes data;   // NAL units behind 4-byte lengths
    bool key = false;
};

struct AvcStream {
    std::string path;
    int width = 0;
    int height = 0;
    Bytes record;   // the AVC configuration record
    std::vector<AvcFrame> frames;
};

// The kinds of stream the tests use (each made once per run).
enum class Clip { Baseline, MainBFrames, FullHd, OddWidth };

// The FLV made for the clip, read through CFlvReader; a test failure (and no
// frames) when ffmpeg or the reader failed.
const AvcStream& Stream(Clip aClip);

// ffmpeg's decoding of the file: the MD5 (lower-case hex) of each picture as
// planar yuv420p, in output order.
std::vector<std::string> FfmpegFrameMd5(const std::string& aPath);
// ffmpeg's decoded pictures as raw yuv420p, one entry per picture.
std::vector<Bytes> FfmpegPlanarFrames(const std::string& aPath, int aWidth, int aHeight);

std::string Md5Hex(const uint8_t* aData, size_t aLength);

// Big-endian 16-bit length and the bytes.
void AppendUnit16(Bytes& aOut, const Bytes& aUnit);
// A configuration record with these parameter sets (profile bytes from the first SPS).
Bytes MakeRecord(const std::vector<Bytes>& aSps, const std::vector<Bytes>& aPps);
// The first SPS and PPS of a record (empty when not there).
Bytes RecordSps(const Bytes& aRecord);
Bytes RecordPps(const Bytes& aRecord);

// A unit's payload as it goes on the wire: 3 inserted after two zero bytes
// that a byte of 0 to 3 follows.
Bytes AddEmulationPrevention(const Bytes& aRbsp);

// Writes H.264 syntax bit by bit, most significant bit first.
class BitWriter {
public:
    void Bits(uint32_t aValue, int aCount);
    void Bit(bool aValue) { Bits(aValue ? 1 : 0, 1); }
    void Ue(uint32_t aValue);
    void Se(int32_t aValue);
    // Zero bits to the byte boundary.
    void AlignZero();
    // rbsp_stop_one_bit and zero bits to the byte boundary.
    Bytes Finish();

private:
    Bytes m_bytes;
    int m_bitCount = 0;
};

}  // namespace h264test

#endif
