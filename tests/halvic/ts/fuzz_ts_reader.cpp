// Transport streams from random bytes: the reader must read them to the end
// without faults, give the same units whether the bytes come at once or in
// two parts, and the H.264 repackaging must take its units and payloads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "logwrapper.h"
#include "tscrc.h"
#include "tsreader.h"
#include "tsvideoflv.h"

namespace {

struct Unit {
    int type;
    int64_t pts;
    std::string data;
    bool operator==(const Unit& o) const { return type == o.type && pts == o.pts && data == o.data; }
};

void Take(CTsTagList& ioTags, std::vector<Unit>& ioUnits)
{
    for (const CSmartPointer<CTsTag>& tag : ioTags)
        ioUnits.push_back({tag->GetType(), tag->GetTimeStamp(), tag->GetPackage() ? tag->GetPackage()->FlattenPackage() : std::string()});
    ioTags.clear();
}

// Reads until a negative answer, at most inLimit calls; the last answer.
int ReadBounded(CTsReader& ioReader, std::vector<Unit>& ioUnits, size_t inLimit)
{
    int rv = 0;
    for (size_t i = 0; i < inLimit; ++i) {
        CTsTagList tags;
        rv = ioReader.ReadTags(tags);
        Take(tags, ioUnits);
        if (rv < 0)
            break;
    }
    return rv;
}

// Reads until the end; a bounded number of calls (each returns at least one
// packet's progress or the end).
int ReadToEnd(CTsReader& ioReader, std::vector<Unit>& ioUnits, size_t inLimit)
{
    const int rv = ReadBounded(ioReader, ioUnits, inLimit);
    if (rv < 0)
        return rv;
    abort();   // the reader never reached the end
}

std::string Packet(int inPid, bool inStart, int inCc, const std::string& inPayload)
{
    std::string packet;
    packet.push_back(0x47);
    packet.push_back(static_cast<char>((inStart ? 0x40 : 0) | (inPid >> 8)));
    packet.push_back(static_cast<char>(inPid & 0xFF));
    packet.push_back(static_cast<char>(0x10 | (inCc & 0x0F)));
    packet += inPayload.substr(0, 184);
    packet.resize(188, static_cast<char>(0xFF));
    return packet;
}

std::string Section(int inTableId, int inExtension, const std::string& inBody)
{
    std::string section;
    const size_t length = 5 + inBody.size() + 4;
    section += static_cast<char>(inTableId);
    section += static_cast<char>(0xB0 | (length >> 8));
    section += static_cast<char>(length & 0xFF);
    section += static_cast<char>(inExtension >> 8);
    section += static_cast<char>(inExtension & 0xFF);
    section += std::string("\xC1\x00\x00", 3);
    section += inBody;
    const uint32_t crc = TsCrc32(reinterpret_cast<const uint8_t*>(section.data()), section.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        section += static_cast<char>(crc >> shift);
    return std::string(1, '\0') + section;
}

// A PAT and a PMT with H.264, AAC and MP3 streams, so that the fuzzer starts
// behind the tables.
const std::string& TablePrefix()
{
    static const std::string prefix =
        Packet(0, true, 0, Section(0x00, 1, std::string("\x00\x01\xF0\x00", 4))) +
        Packet(0x1000, true, 0,
               Section(0x02, 1, std::string("\xE1\x00\xF0\x00\x1B\xE1\x00\xF0\x00\x0F\xE1\x01\xF0\x00\x03\xE1\x02\xF0\x00", 19)));
    return prefix;
}

// The fuzzer's bytes as packet payloads: each chunk's first byte picks the
// PID and the start indicator, the header is made well-formed.
std::string Packetize(const uint8_t* inData, size_t inSize)
{
    static const int kPids[] = {0x100, 0x101, 0x102, 0x000, 0x1000, 0x011, 0x100, 0x101};
    std::string out;
    int cc[8] = {};
    for (size_t pos = 0; pos < inSize;) {
        const uint8_t selector = inData[pos++];
        const size_t n = inSize - pos < 184 ? inSize - pos : 184;
        const int index = selector & 7;
        out += Packet(kPids[index], (selector & 0x08) != 0, cc[index]++,
                      std::string(reinterpret_cast<const char*>(inData + pos), n));
        pos += n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CLogWrapper::Instance()->SetSink([](int, const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[2];
    std::string stream;
    if (mode & 0x01)
        stream = TablePrefix();
    if (mode & 0x02)
        stream += Packetize(data + 3, size - 3);
    else
        stream.append(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t cut = (static_cast<size_t>(data[0]) << 8 | data[1]) % (stream.size() + 1);
    // Every call consumes at least one packet start or ends the input.
    const size_t limit = stream.size() + 16;

    std::vector<Unit> whole;
    {
        CTsReader reader;
        if (reader.Open(stream, true, true) != 0)
            abort();
        if (ReadToEnd(reader, whole, limit) != TS_READ_END)
            abort();
    }

    std::vector<Unit> parts;
    {
        CTsReader reader;
        if (reader.Open(stream.substr(0, cut), true, false) != 0)
            abort();
        if (ReadBounded(reader, parts, limit) == TS_READ_NEED_MORE) {
            reader.SetInput(stream, true, true);
            if (ReadToEnd(reader, parts, limit) != TS_READ_END)
                abort();
        }
    }
    if (!(whole == parts))
        abort();

    CTs2FlvH264 toFlv;
    static CFlv2TsH264 toAnnexB;
    for (const Unit& unit : whole) {
        CDataPackage package(static_cast<uint32_t>(unit.data.size()), unit.data.data(), 0,
                             static_cast<uint32_t>(unit.data.size()));
        CDataPackage* out = nullptr;
        int kind = -1;
        if (toFlv.Transfer(unit.type, unit.data.empty() ? nullptr : &package, kind, out) == 0) {
            if (!out)
                abort();
            std::string payload = out->FlattenPackage();
            out->DestroyPackage();
            uint8_t* annexB = nullptr;
            uint32_t length = 0;
            toAnnexB.PackNalus(kind, reinterpret_cast<const uint8_t*>(payload.data()),
                               static_cast<uint32_t>(payload.size()), annexB, length);
        }
        uint8_t* annexB = nullptr;
        uint32_t length = 0;
        toAnnexB.PackNalus(unit.type % 3, reinterpret_cast<const uint8_t*>(unit.data.data()),
                           static_cast<uint32_t>(unit.data.size()), annexB, length);
        if (length > CFlv2TsH264::MAX_BUF_SIZE)
            abort();
    }
    return 0;
}
