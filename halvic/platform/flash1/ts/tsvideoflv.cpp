/*
 * Converts H.264 in both directions between start-code units and length-prefixed FLV payloads.
 * CTs2FlvH264 remembers the latest SPS and PPS and builds a sequence header from them, while
 * slices pass through with a length in front. CFlv2TsH264 works the other way: a sequence header
 * is parsed into a stored prefix, and later frames are copied behind that prefix or a bare start
 * code into one reused buffer. The sequence header therefore has to be passed in before any frame.
 */
#include "tsvideoflv.h"

#include <cstring>

#include "logwrapper.h"
#include "tsbytes.h"

namespace {

constexpr const char* kSource = "tsvideoflv.cpp";
constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

// The local package ends with this function, so the caller receives a duplicate and has to destroy
// it.
CDataPackage* PackageOf(const std::string& inBytes)
{
    CDataPackage package(static_cast<uint32_t>(inBytes.size()), inBytes.data(), CDataPackage::OWN_MEMORY,
                         static_cast<uint32_t>(inBytes.size()));
    return package.DuplicatePackage();
}

}  // namespace

int CTs2FlvH264::Transfer(int inNalType, const CDataPackage* inUnit, int& outFrameKind, CDataPackage*& outPackage)
{
    outPackage = nullptr;
    const uint32_t dwLen = inUnit ? inUnit->GetPackageLength() : 0;
    if (dwLen == 0) {
        UC_ASSERTE_AS(UC_AT(kSource, 19), false, "dwLen > 0");
        return RV_ERROR_FAILURE;
    }
    switch (inNalType) {
    case 1:
    case 5: {
        // The prefix is the unit's length in big-endian order, without counting its own four
        // bytes: a 300-byte unit starts with 00 00 01 2C and gives a 304-byte payload.
        std::string frame(4 + dwLen, '\0');
        frame[0] = static_cast<char>(dwLen >> 24);
        frame[1] = static_cast<char>(dwLen >> 16);
        frame[2] = static_cast<char>(dwLen >> 8);
        frame[3] = static_cast<char>(dwLen);
        const_cast<CDataPackage*>(inUnit)->Read(frame.data() + 4, dwLen, nullptr, false);
        outFrameKind = inNalType == 5 ? AVC_KEY_FRAME : AVC_INTER_FRAME;
        outPackage = PackageOf(frame);
        return RV_OK;
    }
    case 7:
    case 8: {
        // A new parameter set replaces the stored one of its type. The first of the pair returns
        // RV_ERROR_FAILURE because no header can be built yet; once both are held, each further
        // SPS or PPS yields a fresh sequence header, even if its bytes did not change.
        std::string& target = inNalType == 7 ? m_strSPS : m_strPPS;
        target = inUnit->FlattenPackage();
        if (m_strSPS.empty() || m_strPPS.empty())
            return RV_ERROR_FAILURE;
        UC_ASSERTE_AS(UC_AT(kSource, 46), m_strSPS.size() > 4, "dwLen > 4");
        outPackage = MakeSequenceHeader();
        if (!outPackage)
            return RV_ERROR_FAILURE;
        outFrameKind = AVC_SEQUENCE_HEADER;
        return RV_OK;
    }
    default:
        UC_INFO_TRACE("CTs2FlvH264::Transfer, type=" << inNalType << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
}

// Writes an AVC decoder configuration record with one SPS and one PPS. Its fixed fields take 11
// bytes: 8 before the SPS and 3 between SPS and PPS. With a 20-byte SPS and a 4-byte PPS the PPS
// count is at offset 28, its length at 29, its data at 31, and the record is 35 bytes long.
CDataPackage* CTs2FlvH264::MakeSequenceHeader()
{
    const size_t spsLength = m_strSPS.size();
    const size_t ppsLength = m_strPPS.size();
    // Parameter sets that do not fit the record are refused, not cut.
    if (spsLength + ppsLength + 11 > kMaxSequenceHeader) {
        UC_ERROR_TRACE("CTs2FlvH264::Transfer, parameter sets too long, sps=" << static_cast<unsigned>(spsLength)
                                                                           << ", pps=" << static_cast<unsigned>(ppsLength)
                                                                           << " this=" << static_cast<const void*>(this));
        return nullptr;
    }
    std::string record;
    record.reserve(11 + spsLength + ppsLength);
    record.push_back(1);
    // Profile, constraint flags and level; a short SPS leaves them 0.
    for (size_t i = 1; i <= 3; ++i)
        record.push_back(i < spsLength ? m_strSPS[i] : '\0');
    // The low two bits hold the length size minus one, so 3 announces the four-byte lengths that
    // Transfer writes. In the next byte the low five bits give the SPS count, here 1.
    record.push_back(static_cast<char>(0xFF));
    record.push_back(static_cast<char>(0xE1));
    record.push_back(static_cast<char>(spsLength >> 8));
    record.push_back(static_cast<char>(spsLength));
    record += m_strSPS;
    record.push_back(1);
    record.push_back(static_cast<char>(ppsLength >> 8));
    record.push_back(static_cast<char>(ppsLength));
    record += m_strPPS;
    return PackageOf(record);
}

// Allocated once at full size and reused by each call, which is why a returned access unit is
// overwritten by the next one.
CFlv2TsH264::CFlv2TsH264() : m_buffer(new uint8_t[MAX_BUF_SIZE]) {}

CFlv2TsH264::~CFlv2TsH264() = default;

void CFlv2TsH264::PackPackage(int inKind, const CDataPackage& inPackage, uint8_t*& outData, uint32_t& outLength)
{
    // The flattened copy only has to live through the call, since the output points into m_buffer
    // and not into these bytes.
    const std::string bytes = inPackage.FlattenPackage();
    PackNalus(inKind, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), outData,
              outLength);
}

void CFlv2TsH264::PackNalus(int inKind, const uint8_t* inPayload, uint32_t inLength, uint8_t*& outData,
                            uint32_t& outLength)
{
    outData = nullptr;
    outLength = 0;
    if (!(inPayload && inLength > 4)) {
        UC_ASSERTE_AS(UC_AT(kSource, 158), false, "buf && dwLen> 4");
        return;
    }
    if (inKind == AVC_SEQUENCE_HEADER) {
        ParseAvcConfig(inPayload, inLength);
        return;
    }
    // Inter frames are refused too, although only key frames copy the prefix: without parameter
    // sets a decoder could not use them.
    if (m_strPPS_SPS.empty()) {
        UC_ASSERTE_AS(UC_AT(kSource, 167), false, "!m_strPPS_SPS.empty()");
        return;
    }
    uint32_t written = 0;
    const uint8_t* rest = nullptr;
    uint32_t restLength = 0;
    PackOneNalu(inKind, inPayload, inLength, written, rest, restLength);
    // Further units are packed as inter frames, whatever inKind was, so the parameter sets appear
    // once at the front and later units get just a start code. If one is refused, rest comes back
    // null and the loop ends with the earlier output kept.
    while (rest && restLength > 4)
        PackOneNalu(AVC_INTER_FRAME, rest, restLength, written, rest, restLength);
    if (written > 0) {
        outData = m_buffer.get();
        outLength = written;
    }
}

// Reads one SPS and one PPS at the offsets MakeSequenceHeader uses; the count bytes are not looked
// at. Each length is checked against the record before the bytes it covers are read. Both lengths
// are 16-bit values, so the 32-bit sums cannot wrap.
void CFlv2TsH264::ParseAvcConfig(const uint8_t* inRecord, uint32_t inLength)
{
    const uint32_t dwLen = inLength;
    if (dwLen <= 8) {
        UC_ASSERTE_AS(UC_AT(kSource, 244), false, "dwLen > 8");
        return;
    }
    const uint32_t nSPSLen = Rb16(inRecord + 6);
    if (nSPSLen == 0) {
        UC_ASSERTE_AS(UC_AT(kSource, 247), false, "nSPSLen > 0");
        return;
    }
    // The PPS count and length follow the SPS: three more bytes.
    if (dwLen < nSPSLen + 11) {
        UC_ASSERTE_AS(UC_AT(kSource, 248), false, "dwLen > (nSPSLen + 8)");
        return;
    }
    if (nSPSLen >= 128) {
        UC_ASSERTE_AS(UC_AT(kSource, 250), false, "nSPSLen < 128");
        return;
    }
    const uint32_t nPos = nSPSLen + 11;
    const uint32_t nPPS = Rb16(inRecord + nSPSLen + 9);
    if (dwLen < nPos + nPPS) {
        UC_ASSERTE_AS(UC_AT(kSource, 257), false, "dwLen >= nPos + nPPS");
        return;
    }
    if (nPPS > kMaxPps) {
        UC_ASSERTE_AS(UC_AT(kSource, 258), false, "nPPS <= 64");
        return;
    }
    // A record refused before this point leaves the previous prefix in use. One refused by the two
    // checks below leaves it empty, and PackNalus then rejects frames until a usable sequence
    // header arrives.
    m_strPPS_SPS.clear();
    if (nSPSLen > 123) {   // no room left for the PPS and the start codes
        UC_ASSERTE_AS(UC_AT(kSource, 268), false, "nPos < 128");
        return;
    }
    // The 12 bytes are three start codes. A 60-byte SPS with a 56-byte PPS makes exactly 128 and
    // fits; one byte more is refused.
    const size_t total = 12 + nSPSLen + nPPS;
    if (total > kMaxPrefix) {
        UC_ASSERTE_AS(UC_AT(kSource, 288), false, "nPos <=128");
        return;
    }
    const char* start = reinterpret_cast<const char*>(kStartCode);
    m_strPPS_SPS.append(start, 4);
    m_strPPS_SPS.append(reinterpret_cast<const char*>(inRecord + 8), nSPSLen);
    m_strPPS_SPS.append(start, 4);
    m_strPPS_SPS.append(reinterpret_cast<const char*>(inRecord + nPos), nPPS);
    // The closing start code belongs to the slice that PackOneNalu copies directly behind the
    // prefix.
    m_strPPS_SPS.append(start, 4);
}

void CFlv2TsH264::PackOneNalu(int inKind, const uint8_t* inData, uint32_t inLength, uint32_t& ioWritten,
                              const uint8_t*& outRest, uint32_t& outRestLength)
{
    outRest = nullptr;
    outRestLength = 0;
    if (!(inLength > 4 && inData)) {
        UC_ASSERTE_AS(UC_AT(kSource, 96), false, "dwLen1>4 && buf1");
        return;
    }
    // A first length beyond the payload refuses the whole call, whereas the loop below shortens a
    // later unit to the bytes that are left. The subtraction cannot wrap because inLength is above
    // 4 here.
    if (Rb32(inData) > inLength - 4) {
        UC_ASSERTE_AS(UC_AT(kSource, 101), false, "dwAVCLen <= dwLen -4");
        return;
    }
    // Find the first slice; parameter sets, SEI and delimiters before it are dropped.
    const uint8_t* unit = inData;
    uint32_t left = inLength;
    uint32_t nalLength = 0;
    for (;;) {
        nalLength = left >= 4 ? Rb32(unit) : 0;
        // A length that runs past the payload makes this unit the last one.
        if (left < 4 || nalLength > left - 4) {
            nalLength = left >= 4 ? left - 4 : 0;
            break;
        }
        if (nalLength > 0) {
            const int type = unit[4] & 0x1F;
            if (type == 1 || type == 5)
                break;
        }
        if (4 + nalLength >= left) {
            nalLength = left - 4;
            break;
        }
        unit += 4 + nalLength;
        left -= 4 + nalLength;
    }
    if (4 + nalLength <= 4) {
        UC_ASSERTE_AS(UC_AT(kSource, 117), false, "dwLen>4");
        return;
    }
    const std::string* header = nullptr;
    static const std::string kStartCodeText(reinterpret_cast<const char*>(kStartCode), 4);
    if (inKind == AVC_KEY_FRAME) {
        if (m_strPPS_SPS.empty()) {
            UC_ASSERTE_AS(UC_AT(kSource, 126), false, "dwConfLen");
            return;
        }
        header = &m_strPPS_SPS;
    } else {
        header = &kStartCodeText;
    }
    // Added in 64 bits so that a huge length cannot wrap and slip past the limit. The check comes
    // before any copy, so a refused unit leaves the buffer and ioWritten unchanged.
    const uint64_t needed = static_cast<uint64_t>(header->size()) + nalLength;
    if (needed + ioWritten > MAX_BUF_SIZE) {
        UC_ASSERTE_AS(UC_AT(kSource, 140), false, "(dwLen + dwOutLen) <= MAX_BUF_SIZE");
        return;
    }
    std::memcpy(m_buffer.get() + ioWritten, header->data(), header->size());
    ioWritten += static_cast<uint32_t>(header->size());
    std::memcpy(m_buffer.get() + ioWritten, unit + 4, nalLength);
    ioWritten += nalLength;
    // Counts from inData, so skipped units are included: a 10-byte SEI before a 100-byte slice
    // gives 14 + 4 + 100 = 118.
    const uint32_t consumed = static_cast<uint32_t>(unit - inData) + 4 + nalLength;
    if (consumed < inLength) {
        outRest = inData + consumed;
        outRestLength = inLength - consumed;
    }
}
