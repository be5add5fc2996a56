// PES reassembly of the transport stream reader and the units it outputs:
// whole audio payloads, and video payloads split into runs of NAL units.
#include <algorithm>
#include <cstring>
#include <new>

#include "logwrapper.h"
#include "tsreader.h"
#include "tsstartcode.h"

namespace {

// The caller passes the fourth byte of the packet's start. For these ids the payload follows the
// six start bytes directly, so PushPesData skips both header states and ParsePesHeader never runs.
bool StreamIdHasNoHeader(int inStreamId)
{
    switch (inStreamId) {
    case 0xBC:   // program stream map
    case 0xBF:   // private stream 2
    case 0xF0:   // ECM
    case 0xF1:   // EMM
    case 0xF2:   // DSM-CC
    case 0xF8:   // H.222.1 type E
    case 0xFF:   // program stream directory
        return true;
    default:
        return false;
    }
}

// Joins the 33-bit time stamp from five bytes: bits 1 to 3 of p[0] become bits 30 to 32, the upper
// 15 bits of p[1] and p[2] become bits 15 to 29, and the upper 15 bits of p[3] and p[4] the rest.
// The marker bits are dropped without being checked. The bytes 21 00 05 BF 21 give 2 << 15 |
// 0x5F90 = 90000.
int64_t ParsePts(const uint8_t* p)
{
    return (static_cast<int64_t>(p[0] & 0x0E) << 29) | (static_cast<int64_t>((p[1] << 8) | p[2]) >> 1 << 15) |
           (static_cast<int64_t>((p[3] << 8) | p[4]) >> 1);
}

}  // namespace

bool CTsReader::ReservePesBuffer(TsPesFilter& ioPes, int inSize)
{
    // The buffer grows with the bytes that arrive, up to the packet's
    // announced size: a stream's length fields alone cannot make the reader
    // hold 2 MiB for every PID it has seen.
    if (ioPes.capacity >= inSize)
        return true;
    // Doubling is capped by the announced size, but inSize always wins. With capacity 4096, inSize
    // 4100 and totalSize 65000 the new capacity is min(8192, 65008) = 8192.
    int capacity = std::max({inSize, 4096, std::min(ioPes.capacity * 2, ioPes.totalSize + kTsPesPadding)});
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    if (!grown)
        return false;
    // Only the dataIndex bytes gathered so far are carried over. A failed allocation returned
    // before this point, so the old buffer and capacity are still intact then.
    if (ioPes.dataIndex > 0 && ioPes.buffer)
        std::memcpy(grown.get(), ioPes.buffer.get(), static_cast<size_t>(ioPes.dataIndex));
    ioPes.buffer = std::move(grown);
    ioPes.capacity = capacity;
    return true;
}

// Runs once headerSize bytes are in the header buffer. False means that a time stamp or the
// extension byte would lie past the header's end; PushPesData then skips the packet.
bool CTsReader::ParsePesHeader(TsPesFilter& ioPes)
{
    const uint8_t* header = ioPes.header;
    const uint8_t* end = header + ioPes.headerSize;
    const uint8_t* r = header + kTsPesHeaderSize;
    const int flags = header[7];
    ioPes.pts = ioPes.dts = kTsNoPts;
    // A header too short for the fields its flags announce is corrupt.
    if ((flags & 0xC0) == 0x80) {
        if (r + 5 > end)
            return false;
        // With no separate decoding time the two stamps are the same. The flag pattern 0x40, a DTS
        // without a PTS, matches neither branch and leaves both at kTsNoPts.
        ioPes.pts = ioPes.dts = ParsePts(r);
        r += 5;
    } else if ((flags & 0xC0) == 0xC0) {
        if (r + 10 > end)
            return false;
        ioPes.pts = ParsePts(r);
        ioPes.dts = ParsePts(r + 5);
        r += 10;
    }
    ioPes.streamIdExtension = -1;
    if (flags & 0x01) {
        if (r + 1 > end)
            return false;
        const int extension = *r++;
        // Turns the extension flags into the number of bytes to step over: bit 7 stands for 16
        // bytes, bits 5 and 4 for 2 each. For 0xB1 the masked value is 11, and adding 11 & 9 = 9
        // gives 20 = 16 + 2 + 2. Bit 6 is masked out here, and the test below gives up on the
        // extension when it is set.
        int skip = (extension >> 4) & 0x0B;
        skip += skip & 0x09;
        r += skip;
        if ((extension & 0x41) == 0x01 && r + 2 <= end) {
            if ((r[0] & 0x7F) > 0 && (r[1] & 0x80) == 0)
                ioPes.streamIdExtension = r[1];
        }
    }
    return true;
}

// Feeds the bytes through the states until none are left; a header may be cut at any byte, because
// dataIndex remembers how far it got. In the header states dataIndex counts header bytes, in
// TS_PES_PAYLOAD payload bytes, so it is set to 0 on the change to payload.
void CTsReader::PushPesData(TsPesFilter& ioPes, const uint8_t* inData, int inLength, bool inStart)
{
    if (inStart) {
        // A packet of unbounded length has no other sign of its end than the next start, so the
        // pending payload must go out before dataIndex is reset.
        if (ioPes.state == TS_PES_PAYLOAD && ioPes.dataIndex > 0) {
            OutputPes(ioPes);
            m_pesReady = true;
        }
        ioPes.state = TS_PES_HEADER;
        ioPes.dataIndex = 0;
    }
    const uint8_t* p = inData;
    int left = inLength;
    while (left > 0) {
        switch (ioPes.state) {
        case TS_PES_HEADER: {
            const int length = std::min(kTsPesStartSize - ioPes.dataIndex, left);
            std::memcpy(ioPes.header + ioPes.dataIndex, p, static_cast<size_t>(length));
            ioPes.dataIndex += length;
            p += length;
            left -= length;
            if (ioPes.dataIndex < kTsPesStartSize)
                break;
            const uint8_t* header = ioPes.header;
            const int streamId = header[3];
            // The start must be 00 00 01; 0xBE is the padding stream. In either case the bytes are
            // dropped until the next start.
            if (header[0] != 0 || header[1] != 0 || header[2] != 1 || streamId == 0xBE) {
                ioPes.state = TS_PES_SKIP;
                break;
            }
            ioPes.totalSize = (header[4] << 8) | header[5];
            if (ioPes.totalSize == 0)
                ioPes.totalSize = kTsMaxPesPayload;
            if (StreamIdHasNoHeader(streamId)) {
                // Counting the six start bytes as the header lets the completeness test in
                // TS_PES_PAYLOAD work for these packets too.
                ioPes.headerSize = kTsPesStartSize;
                ioPes.state = TS_PES_PAYLOAD;
                ioPes.dataIndex = 0;
            } else {
                // dataIndex stays at 6, so the next three bytes are stored right behind the start
                // bytes.
                ioPes.state = TS_PES_HEADER_START;
            }
            break;
        }
        case TS_PES_HEADER_START: {
            const int length = std::min(kTsPesHeaderSize - ioPes.dataIndex, left);
            std::memcpy(ioPes.header + ioPes.dataIndex, p, static_cast<size_t>(length));
            ioPes.dataIndex += length;
            p += length;
            left -= length;
            if (ioPes.dataIndex == kTsPesHeaderSize) {
                // header[8] counts the optional bytes after the first nine. Its largest value
                // gives 255 + 9 = 264, exactly kTsMaxPesHeaderSize.
                ioPes.headerSize = ioPes.header[8] + kTsPesHeaderSize;
                ioPes.state = TS_PES_HEADER_FILL;
            }
            break;
        }
        case TS_PES_HEADER_FILL: {
            const int length = std::min(ioPes.headerSize - ioPes.dataIndex, left);
            std::memcpy(ioPes.header + ioPes.dataIndex, p, static_cast<size_t>(length));
            ioPes.dataIndex += length;
            p += length;
            left -= length;
            // With header[8] at 0 nothing is copied, and the test still holds at once, so the
            // state moves on.
            if (ioPes.dataIndex == ioPes.headerSize) {
                if (!ParsePesHeader(ioPes)) {
                    ioPes.state = TS_PES_SKIP;
                    break;
                }
                ioPes.state = TS_PES_PAYLOAD;
                ioPes.dataIndex = 0;
            }
            break;
        }
        case TS_PES_PAYLOAD: {
            int length = left;
            if (ioPes.dataIndex > 0 && ioPes.dataIndex + length > ioPes.totalSize) {
                // Longer than announced: what came so far is one packet.
                OutputPes(ioPes);
                m_pesReady = true;
                // The bytes at hand start a new unit in the same buffer. It has no time stamp, as
                // OutputPes cleared it, and counts as unbounded, so it normally runs to the next
                // start.
                ioPes.totalSize = kTsMaxPesPayload;
            } else if (ioPes.dataIndex == 0 && length > ioPes.totalSize) {
                // A short packet padded up to the transport packet.
                length = ioPes.totalSize;
            }
            if (!ReservePesBuffer(ioPes, ioPes.dataIndex + length + kTsPesPadding)) {
                // Without memory the packet is given up. The bytes gathered are not output either,
                // since only TS_PES_PAYLOAD counts as pending.
                ioPes.state = TS_PES_SKIP;
                left = 0;
                break;
            }
            std::memcpy(ioPes.buffer.get() + ioPes.dataIndex, p, static_cast<size_t>(length));
            ioPes.dataIndex += length;
            left = 0;
            // The length field counts from behind the six start bytes. With a length of 100 and a
            // 14-byte header the packet is complete at 92 payload bytes: 14 + 92 = 100 + 6. If a
            // packet already went out, this one stays pending for the next start or
            // FlushPendingPes.
            if (!m_pesReady && ioPes.totalSize < kTsMaxPesPayload &&
                ioPes.headerSize + ioPes.dataIndex == ioPes.totalSize + kTsPesStartSize) {
                OutputPes(ioPes);
                m_pesReady = true;
                ioPes.state = TS_PES_SKIP;
            }
            break;
        }
        default:
            left = 0;
            break;
        }
    }
}

// Turns the gathered payload into units and empties the filter, but leaves the state to the
// caller: the overlong case goes on in TS_PES_PAYLOAD, the others set a new state.
void CTsReader::OutputPes(TsPesFilter& ioPes)
{
    const int64_t pts = ioPes.pts;
    if (m_firstTimeStamp == -1 && pts != kTsNoPts)
        m_firstTimeStamp = m_currentAudioTimeStamp = m_startTimeStamp = pts;

    CSmartPointer<CBlobData> blob;
    const int length = ioPes.dataIndex;
    const bool audio = ioPes.info.kind == TsCodecKind::Audio;
    const bool video = ioPes.info.kind == TsCodecKind::Video;
    if ((audio || video) && length > 0 && m_outTags)
        CBlobData::Create(blob, static_cast<uint32_t>(length), ioPes.buffer.get());

    // Packets of streams that are neither audio nor video are counted as well, and their stamp,
    // possibly kTsNoPts, is taken too.
    ++m_pesCountSinceSdt;
    ++m_pesCountSincePat;
    m_lastPesTimeStamp = pts;
    if (audio) {
        ++m_audioPesCount;
        m_currentAudioTimeStamp = pts;
        int type = -1;
        if (ioPes.info.codec == TsCodec::Mp3)
            type = TS_TAG_TYPE_MP3;
        else if (ioPes.info.codec == TsCodec::Aac)
            type = TS_TAG_TYPE_AAC;
        else
            UC_ASSERTE(FALSE);   // only MP3 and ADTS AAC are played
        if (type >= 0 && blob) {
            CDataPackage window(blob.Get(), 0);
            window.AdvanceTopLevelWritePtr(static_cast<uint32_t>(length));
            m_outTags->push_back(CSmartPointer<CTsTag>(new CTsTag(type, pts, &window)));
        }
    } else if (video && blob) {
        SplitNalUnits(ioPes.buffer.get(), length, pts, blob.Get());
    }
    ioPes.pts = ioPes.dts = kTsNoPts;
    ioPes.dataIndex = 0;
}

// Adds the bytes from inOffset on as a window on the shared blob. Neighbouring NAL units of one
// type join the last tag, so a picture cut into several slices gives one unit. Empty runs, as
// between two adjacent start codes, are ignored.
void CTsReader::AddNalUnit(CBlobData* inBlob, int inOffset, int inLength, int64_t inPts, int& ioLastType)
{
    if (inLength <= 0)
        return;
    CDataPackage window(inBlob, 0);
    // The write end is set before the read start: for offset 10 and length 20 the window first
    // ends at 30, then begins at 10.
    window.AdvanceTopLevelWritePtr(static_cast<uint32_t>(inOffset + inLength));
    window.AdvanceTopLevelReadPtr(static_cast<uint32_t>(inOffset));
    // The low five bits of the first byte are the H.264 NAL type; 0x65 gives 5.
    const int type = static_cast<uint8_t>(inBlob->GetData()[inOffset]) & 0x1F;
    if (type == ioLastType && !m_outTags->empty()) {
        m_outTags->back()->AppendPackage(window);
        return;
    }
    m_outTags->push_back(CSmartPointer<CTsTag>(new CTsTag(type, inPts, &window)));
    ioLastType = type;
}

void CTsReader::SplitNalUnits(const uint8_t* inData, int inLength, int64_t inPts, CBlobData* inBlob)
{
    int pos = 0;
    // No NAL type is -1, so the first unit of a packet never joins a tag of an earlier one.
    int lastType = -1;
    if (inLength > 6) {
        static const uint8_t kDelimiter[] = {0, 0, 0, 1, 9};
        if (std::memcmp(inData, kDelimiter, sizeof kDelimiter) == 0) {
            // Steps over the five compared bytes and the delimiter's one payload byte.
            pos = 6;
            if (inLength - pos < 4)
                return;
        } else {
            UC_ASSERTE(FALSE);   // every access unit starts with a delimiter
        }
    }
    int offset = 0;
    int size = 0;
    if (inLength - pos != 4) {
        // Finds the first start code; whatever lies before it is not output. Without one, the
        // whole rest goes out as a single unit.
        if (!TsFindStartCode(inData, inLength, pos, inLength - 5, offset, size)) {
            AddNalUnit(inBlob, pos, inLength - pos, inPts, lastType);
            return;
        }
        pos = offset + size;
        if (inLength - pos < 4)
            return;
    }
    // Each round outputs the bytes between two start codes, without the codes. With pos 10 and a
    // three-byte code at 30, the unit is bytes 10 to 29 and pos becomes 33. The limit of inLength
    // - 4 leaves at least one byte behind a code.
    for (;;) {
        if (!TsFindStartCode(inData, inLength, pos, inLength - 4, offset, size)) {
            AddNalUnit(inBlob, pos, inLength - pos, inPts, lastType);
            return;
        }
        AddNalUnit(inBlob, pos, offset - pos, inPts, lastType);
        pos = offset + size;
        if (pos >= inLength)
            return;
        // Three bytes or fewer cannot hold a start code and a byte after it, so they are the last
        // unit.
        if (inLength - pos <= 3) {
            AddNalUnit(inBlob, pos, inLength - pos, inPts, lastType);
            return;
        }
    }
}

// Outputs one packet per call. ReadTags calls it when input has ended, so repeated calls drain the
// filters one by one, lowest PID first.
bool CTsReader::FlushPendingPes()
{
    // The first pending filter in PID order.
    TsPesFilter* first = nullptr;
    for (const auto& filter : m_filters) {
        if (filter->kind != TS_FILTER_PES)
            continue;
        TsPesFilter& pes = *filter->pes;
        if (pes.state == TS_PES_PAYLOAD && pes.dataIndex > 0 && (!first || pes.pid < first->pid))
            first = &pes;
    }
    if (!first)
        return false;
    OutputPes(*first);
    m_pesReady = true;
    first->state = TS_PES_SKIP;
    return true;
}
