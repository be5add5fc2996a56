// Test helpers for the transport stream code: a small multiplexer that
// writes PAT, PMT, SDT and PES packets byte by byte, media fixtures made by
// ffmpeg with ffprobe's view of them, and a minimal FLV writer and walker.
#ifndef TESTS_HALVIC_TS_TS_STREAM_SUPPORT_H
#define TESTS_HALVIC_TS_TS_STREAM_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tsreader.h"

namespace tstest {

using Bytes = std::string;

Bytes Hex(const char* inHex);   // "00 00 01 65" -> bytes

struct EsEntry {
    int streamType = 0;
    int pid = 0;
    Bytes descriptors;
};

// Builds transport packets; continuity counters are kept per PID.
class TsWriter {
public:
    explicit TsWriter(int inPacketSize = 188) : m_packetSize(inPacketSize) {}

    // A section (table id, extension, body) with its header and CRC, split
    // into packets on the PID. A wrong CRC when inBreakCrc.
    void Section(int inPid, int inTableId, int inExtension, const Bytes& inBody, bool inBreakCrc = false);
    void Pat(const std::vector<std::pair<int, int>>& inPrograms);   // (program number, PMT PID)
    void Pmt(int inPid, int inProgram, int inPcrPid, const std::vector<EsEntry>& inStreams,
             const Bytes& inProgramDescriptors = Bytes());
    void Sdt(int inServiceId, const std::string& inProvider, const std::string& inName);
    // One PES packet (stream id, PTS in 90 kHz or -1, payload); inSized
    // writes the PES packet length, else 0 (unbounded).
    void Pes(int inPid, int inStreamId, int64_t inPts, const Bytes& inPayload, bool inSized = false);
    // A raw packet with the given header fields and payload bytes (stuffed with 0xFF).
    void Packet(int inPid, bool inStart, const Bytes& inPayload, int inAdaptationControl = 1);
    void Raw(const Bytes& inBytes) { m_out += inBytes; }

    const Bytes& Data() const { return m_out; }

private:
    void Payload(int inPid, bool inStart, const Bytes& inData);

    int m_packetSize;
    Bytes m_out;
    int m_cc[8192] = {};
};

// A standard stream: PAT, PMT (H.264 on 0x100, audio of the given stream
// type on 0x101), then the PES packets.
TsWriter StandardStream(int inAudioStreamType = 15, int inPacketSize = 188);

struct Unit {
    int type = 0;
    int64_t pts = 0;
    Bytes data;
};

// Every unit of the reader until the end of complete input.
std::vector<Unit> ReadAllUnits(CTsReader& ioReader, int* outLastResult = nullptr);
// Appends units to ioUnits while the reader answers 0; the first other answer.
int ReadUnitsWhileOk(CTsReader& ioReader, std::vector<Unit>& ioUnits);
std::vector<Unit> ReadAllFromMemory(const Bytes& inStream);
std::vector<Unit> Collect(CTsTagList& ioTags);

// ffmpeg fixtures in hvtest::MediaFixtureFolder(): the path, made once per
// name with "ffmpeg <inArgs> <path>"; "" on failure (the error in outError).
std::string MakeFixture(const std::string& inName, const std::vector<std::string>& inArgs, std::string* outError);
// lavfi inputs: a tiny test picture and a sine tone of the given seconds.
std::vector<std::string> LavfiInputs(double inSeconds, bool inVideo, bool inAudio);

struct ProbePacket {
    std::string codecType;   // "video" or "audio"
    int64_t pts = 0;
    int64_t dts = 0;
    int size = 0;
    bool key = false;
};
// ffprobe's packets of a file in demux order.
std::vector<ProbePacket> ProbePackets(const std::string& inPath);
// One stream entry of ffprobe (e.g. "codec_name", "width") of the first
// stream of the type ("v" or "a").
std::string ProbeStreamField(const std::string& inPath, const std::string& inType, const std::string& inField);
// Number of frames ffprobe decodes in the first stream of the type.
int ProbeFrameCount(const std::string& inPath, const std::string& inType);

// A whole file, or false.
bool ReadFile(const std::string& inPath, Bytes& outBytes);
bool WriteFile(const std::string& inPath, const Bytes& inBytes);

// FLV through the core's own tag code.
struct FlvTag {
    int type = 0;
    uint32_t timeStamp = 0;
    Bytes body;
};
// A file with the header for the streams and the tags; false on failure.
bool WriteFlv(const std::string& inPath, bool inAudio, bool inVideo, const std::vector<FlvTag>& inTags);
// Every tag of a finished FLV file; false when it cannot be read to its end.
bool ReadFlv(const std::string& inPath, std::vector<FlvTag>& outTags);

}  // namespace tstest

#endif
