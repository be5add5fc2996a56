/*
 * Writes MPEG transport streams for tests, drains a CTsReader into plain units, and handles media
 * fixtures, ffprobe output and FLV files. The table writers build a body and pass it to Section,
 * which adds header and CRC. Section and Pes hand their bytes to Payload, which cuts them into
 * packets, and Packet appends each to m_out. Output order is call order, and m_cc numbers the
 * packets of each PID across calls.
 */
#include "ts_stream_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo/live/ProgramRunner.h"
#include "flashstream.h"
#include "flvreader.h"
#include "tscrc.h"
#include "ucflvtag.h"

namespace tstest {

// Each word between blanks becomes one byte, so "1b" gives 0x1B; a longer word keeps only its low
// eight bits.
Bytes Hex(const char* inHex)
{
    Bytes out;
    std::istringstream in(inHex);
    std::string word;
    while (in >> word)
        out.push_back(static_cast<char>(std::strtoul(word.c_str(), nullptr, 16)));
    return out;
}

// inPid must be 0 to 8191, since it indexes m_cc directly.
void TsWriter::Packet(int inPid, bool inStart, const Bytes& inPayload, int inAdaptationControl)
{
    // A packet size of 192 puts four zero bytes in front of the sync byte; the packet itself stays
    // 188 bytes.
    if (m_packetSize > 188)
        m_out.append(static_cast<size_t>(m_packetSize - 188), '\0');
    Bytes packet;
    packet.push_back(0x47);
    packet.push_back(static_cast<char>((inStart ? 0x40 : 0) | ((inPid >> 8) & 0x1F)));
    packet.push_back(static_cast<char>(inPid & 0xFF));
    // 1 marks payload only, 3 an adaptation field followed by payload.
    packet.push_back(static_cast<char>((inAdaptationControl << 4) | (m_cc[inPid] & 0x0F)));
    m_cc[inPid] = (m_cc[inPid] + 1) & 0x0F;
    packet += inPayload.substr(0, 184);
    // Trailing 0xFF is harmless after a section, whose length tells where it ends, but in a PES
    // packet it would count as data.
    packet.resize(188, static_cast<char>(0xFF));
    m_out += packet;
}

void TsWriter::Payload(int inPid, bool inStart, const Bytes& inData)
{
    size_t pos = 0;
    bool start = inStart;
    // Runs at least once, so empty data still gives one packet.
    do {
        const size_t left = inData.size() - pos;
        if (left >= 184) {
            Packet(inPid, start, inData.substr(pos, 184));
            pos += 184;
        } else {
            // Adaptation field stuffing in front of a short payload.
            const size_t fieldLength = 183 - left;
            // 184 bytes have to be filled: with 100 left, fieldLength is 83, giving one length
            // byte, one flags byte, 82 stuffing bytes and the data. With 183 left, the length byte
            // stands alone.
            Bytes body;
            body.push_back(static_cast<char>(fieldLength));
            if (fieldLength > 0) {
                body.push_back(0);
                body.append(fieldLength - 1, static_cast<char>(0xFF));
            }
            body += inData.substr(pos);
            Packet(inPid, start, body, 3);
            pos = inData.size();
        }
        start = false;
    } while (pos < inData.size());
}

void TsWriter::Section(int inPid, int inTableId, int inExtension, const Bytes& inBody, bool inBreakCrc)
{
    Bytes section;
    // Counts what follows the length field: five header bytes, body and CRC. A PAT with one
    // program has a 4-byte body, so 13.
    const size_t length = 5 + inBody.size() + 4;
    section.push_back(static_cast<char>(inTableId));
    section.push_back(static_cast<char>(0xB0 | ((length >> 8) & 0x0F)));
    section.push_back(static_cast<char>(length & 0xFF));
    section.push_back(static_cast<char>(inExtension >> 8));
    section.push_back(static_cast<char>(inExtension & 0xFF));
    section.push_back(static_cast<char>(0xC1));
    section.push_back(0);
    section.push_back(0);
    section += inBody;
    // The CRC covers everything from the table id to the end of the body and is appended highest
    // byte first.
    uint32_t crc = TsCrc32(reinterpret_cast<const uint8_t*>(section.data()), section.size());
    if (inBreakCrc)
        crc ^= 1;
    for (int shift = 24; shift >= 0; shift -= 8)
        section.push_back(static_cast<char>(crc >> shift));
    // The zero byte in front is the pointer field: the section starts right after it.
    Payload(inPid, true, Bytes(1, '\0') + section);
}

// Program 1 with PMT PID 0x1000 becomes 00 01 F0 00: the three reserved bits above the 13-bit PID
// are set.
void TsWriter::Pat(const std::vector<std::pair<int, int>>& inPrograms)
{
    Bytes body;
    for (auto [number, pid] : inPrograms) {
        body.push_back(static_cast<char>(number >> 8));
        body.push_back(static_cast<char>(number & 0xFF));
        body.push_back(static_cast<char>(0xE0 | (pid >> 8)));
        body.push_back(static_cast<char>(pid & 0xFF));
    }
    Section(0, 0x00, 1, body);
}

// The program number travels as the section's extension. A stream of type 0x1B on PID 0x100
// without descriptors becomes 1B E1 00 F0 00.
void TsWriter::Pmt(int inPid, int inProgram, int inPcrPid, const std::vector<EsEntry>& inStreams,
                   const Bytes& inProgramDescriptors)
{
    Bytes body;
    body.push_back(static_cast<char>(0xE0 | (inPcrPid >> 8)));
    body.push_back(static_cast<char>(inPcrPid & 0xFF));
    body.push_back(static_cast<char>(0xF0 | (inProgramDescriptors.size() >> 8)));
    body.push_back(static_cast<char>(inProgramDescriptors.size() & 0xFF));
    body += inProgramDescriptors;
    for (const EsEntry& es : inStreams) {
        body.push_back(static_cast<char>(es.streamType));
        body.push_back(static_cast<char>(0xE0 | (es.pid >> 8)));
        body.push_back(static_cast<char>(es.pid & 0xFF));
        body.push_back(static_cast<char>(0xF0 | (es.descriptors.size() >> 8)));
        body.push_back(static_cast<char>(es.descriptors.size() & 0xFF));
        body += es.descriptors;
    }
    Section(inPid, 0x02, inProgram, body);
}

void TsWriter::Sdt(int inServiceId, const std::string& inProvider, const std::string& inName)
{
    Bytes descriptor;
    descriptor.push_back(0x48);
    // The 3 stands for the service type and the two name length bytes: provider "A" and name "BC"
    // give 6.
    descriptor.push_back(static_cast<char>(3 + inProvider.size() + inName.size()));
    descriptor.push_back(0x01);
    descriptor.push_back(static_cast<char>(inProvider.size()));
    descriptor += inProvider;
    descriptor.push_back(static_cast<char>(inName.size()));
    descriptor += inName;
    Bytes body = Hex("ff 01 ff");
    body.push_back(static_cast<char>(inServiceId >> 8));
    body.push_back(static_cast<char>(inServiceId & 0xFF));
    body.push_back(static_cast<char>(0xFC));
    body.push_back(static_cast<char>(0x80 | (descriptor.size() >> 8)));
    body.push_back(static_cast<char>(descriptor.size() & 0xFF));
    body += descriptor;
    // Extension 1 is the same transport stream id that Pat writes.
    Section(17, 0x42, 1, body);
}

void TsWriter::Pes(int inPid, int inStreamId, int64_t inPts, const Bytes& inPayload, bool inSized)
{
    Bytes header;
    if (inPts >= 0) {
        // The 33-bit PTS is split into 3, 15 and 15 bits, each group closed by a marker bit of 1.
        // One second, 90000, becomes 21 00 05 BF 21.
        header.push_back(static_cast<char>(0x21 | ((inPts >> 29) & 0x0E)));
        header.push_back(static_cast<char>((inPts >> 22) & 0xFF));
        header.push_back(static_cast<char>(((inPts >> 14) & 0xFE) | 1));
        header.push_back(static_cast<char>((inPts >> 7) & 0xFF));
        header.push_back(static_cast<char>(((inPts << 1) & 0xFE) | 1));
    }
    Bytes pes = Hex("00 00 01");
    pes.push_back(static_cast<char>(inStreamId));
    // Counts the bytes behind the length field: with a PTS and 10 payload bytes, 3 + 5 + 10 = 18.
    // The field has 16 bits, so a sized packet must stay within 65535.
    const size_t length = inSized ? 3 + header.size() + inPayload.size() : 0;
    pes.push_back(static_cast<char>(length >> 8));
    pes.push_back(static_cast<char>(length & 0xFF));
    pes.push_back(static_cast<char>(0x80));
    pes.push_back(static_cast<char>(inPts >= 0 ? 0x80 : 0x00));
    pes.push_back(static_cast<char>(header.size()));
    pes += header;
    pes += inPayload;
    Payload(inPid, true, pes);
}

// Writes the two tables only; the caller adds PES packets to the returned writer, whose counters
// go on from there.
TsWriter StandardStream(int inAudioStreamType, int inPacketSize)
{
    TsWriter ts(inPacketSize);
    ts.Pat({{1, 0x1000}});
    ts.Pmt(0x1000, 1, 0x100, {{0x1B, 0x100, {}}, {inAudioStreamType, 0x101, {}}});
    return ts;
}

std::vector<Unit> Collect(CTsTagList& ioTags)
{
    std::vector<Unit> units;
    for (const CSmartPointer<CTsTag>& tag : ioTags)
        units.push_back({tag->GetType(), tag->GetTimeStamp(), tag->GetPackage() ? tag->GetPackage()->FlattenPackage() : Bytes()});
    ioTags.clear();
    return units;
}

std::vector<Unit> ReadAllUnits(CTsReader& ioReader, int* outLastResult)
{
    std::vector<Unit> units;
    int rv = 0;
    // Ends at the first negative result; zero and positive results both read on. The bound stops a
    // reader that would never report an end.
    for (int guard = 0; guard < 1000000; ++guard) {
        CTsTagList tags;
        rv = ioReader.ReadTags(tags);
        // Taken before the result is checked, so tags delivered together with the final result are
        // kept.
        for (Unit& unit : Collect(tags))
            units.push_back(std::move(unit));
        if (rv < 0)
            break;
    }
    if (outLastResult)
        *outLastResult = rv;
    return units;
}

// Unlike ReadAllUnits, stops at a positive result as well, and still keeps the tags that came with
// it.
int ReadUnitsWhileOk(CTsReader& ioReader, std::vector<Unit>& ioUnits)
{
    int rv = 0;
    do {
        CTsTagList tags;
        rv = ioReader.ReadTags(tags);
        for (Unit& unit : Collect(tags))
            ioUnits.push_back(std::move(unit));
    } while (rv == 0);
    return rv;
}

std::vector<Unit> ReadAllFromMemory(const Bytes& inStream)
{
    CTsReader reader;
    if (reader.Open(inStream, true, true) != 0)
        return {};
    return ReadAllUnits(reader);
}

std::string MakeFixture(const std::string& inName, const std::vector<std::string>& inArgs, std::string* outError)
{
    return hvtest::MakeMediaFixture(inName, inArgs, outError);
}

std::vector<std::string> LavfiInputs(double inSeconds, bool inVideo, bool inAudio)
{
    std::vector<std::string> args;
    const std::string duration = std::to_string(inSeconds);
    if (inVideo) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=" + duration});
    }
    if (inAudio) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + duration});
    }
    return args;
}

std::vector<ProbePacket> ProbePackets(const std::string& inPath)
{
    std::vector<ProbePacket> packets;
    // A line looks like codec_type=video|pts=0|dts=0|size=812|flags=K__; after the first field,
    // the others are found by key, not by place.
    std::istringstream lines(hvtest::RunFfprobe(
        {"-show_entries", "packet=codec_type,pts,dts,size,flags", "-of", "compact=p=0", inPath}));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("codec_type=", 0) != 0)
            continue;
        ProbePacket packet;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const size_t eq = field.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = field.substr(0, eq);
            const std::string value = field.substr(eq + 1);
            // A pts or dts of N/A becomes -1, which keeps it apart from a real time of 0.
            if (key == "codec_type")
                packet.codecType = value;
            else if (key == "pts")
                packet.pts = value == "N/A" ? -1 : std::stoll(value);
            else if (key == "dts")
                packet.dts = value == "N/A" ? -1 : std::stoll(value);
            else if (key == "size")
                packet.size = std::stoi(value);
            else if (key == "flags")
                packet.key = !value.empty() && value[0] == 'K';
        }
        packets.push_back(packet);
    }
    return packets;
}

std::string ProbeStreamField(const std::string& inPath, const std::string& inType, const std::string& inField)
{
    std::string out = hvtest::RunFfprobe({"-select_streams", inType + ":0", "-show_entries", "stream=" + inField, "-of",
                                          "default=nw=1:nk=1", inPath});
    return out.substr(0, out.find('\n'));
}

int ProbeFrameCount(const std::string& inPath, const std::string& inType)
{
    std::string text = hvtest::RunFfprobe({"-count_frames", "-select_streams", inType + ":0", "-show_entries",
                                           "stream=nb_read_frames", "-of", "default=nw=1:nk=1", inPath});
    text = text.substr(0, text.find('\n'));
    // Empty output gives -1, while text that is no number gives 0 from atoi.
    return text.empty() ? -1 : std::atoi(text.c_str());
}

bool ReadFile(const std::string& inPath, Bytes& outBytes)
{
    std::ifstream in(inPath, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    // An empty file sets the fail bit of all, not of in; outBytes then becomes empty and the
    // result is still true.
    all << in.rdbuf();
    outBytes = all.str();
    return true;
}

bool WriteFile(const std::string& inPath, const Bytes& inBytes)
{
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out.write(inBytes.data(), static_cast<std::streamsize>(inBytes.size()));
    return static_cast<bool>(out);
}

bool WriteFlv(const std::string& inPath, bool inAudio, bool inVideo, const std::vector<FlvTag>& inTags)
{
    // The file is put together in memory and written only after every tag has been encoded, so a
    // failing tag leaves an existing file untouched.
    Bytes file;
    CFlvFileHeader header(inAudio ? 1 : 0, inVideo ? 1 : 0);
    CFlashStream headerStream(CFlvFileHeader::kSize);
    if (header.Encode(headerStream) != 0)
        return false;
    file += headerStream.GetPackage()->FlattenPackage();
    for (const FlvTag& tag : inTags) {
        CSmartPointer<CUCFlvTag> flvTag(new CUCFlvTag());
        flvTag->SetTagType(static_cast<uint8_t>(tag.type));
        flvTag->SetTimeStamp(tag.timeStamp);
        CDataPackage body(static_cast<uint32_t>(tag.body.size()), tag.body.data(), 0,
                          static_cast<uint32_t>(tag.body.size()));
        if (flvTag->SetData(&body) != 0)
            return false;
        CFlashStream tagStream(static_cast<uint32_t>(tag.body.size()) + CUCFlvTag::kHeaderSize +
                               CUCFlvTag::kTrailerSize);
        if (flvTag->Encode(tagStream) != 0)
            return false;
        file += tagStream.GetPackage()->FlattenPackage();
    }
    return WriteFile(inPath, file);
}

bool ReadFlv(const std::string& inPath, std::vector<FlvTag>& outTags)
{
    CFlvReader reader;
    if (reader.Open(inPath, true, false, true) != 0)
        return false;
    CFlvFileHeader header;
    if (reader.ReadHeader(header) != 0)
        return false;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        const int rv = reader.GetNextTag(tag);
        // Any nonzero result ends the walk; only IsEof tells a complete read from an error. Tags
        // read before an error stay in outTags.
        if (rv != 0)
            return reader.IsEof() != 0;
        if (!tag)
            return false;
        FlvTag out;
        out.type = tag->GetTagType();
        out.timeStamp = tag->GetTimeStamp();
        if (tag->GetData())
            out.body = tag->GetData()->FlattenPackage();
        outTags.push_back(std::move(out));
    }
}

}  // namespace tstest
