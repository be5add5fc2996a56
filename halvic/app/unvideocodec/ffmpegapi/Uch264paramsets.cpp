/*
 * Rewrites H.264 units from the length-prefixed form into Annex B, where a start code precedes
 * each unit, and reads the picture size out of an SPS. Both converters walk their input with
 * bounds checks and write through AvcPutUnit, so the output holds whole units only. ParseSpsSize
 * accepts the output of AvcRecordToAnnexB directly: it strips the escape bytes, then reads field
 * by field with a bit reader whose error flag sticks. No state is kept between calls; the buffers
 * belong to the caller.
 */
#include "Uch264paramsets.h"

#include <cstring>
#include <vector>

#include "resultcode.h"

namespace {

constexpr uint8_t kAnnexBStartCode[4] = {0, 0, 0, 1};

uint32_t AvcReadBe16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t AvcReadBe32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Appends a start code and the unit when both fit.
bool AvcPutUnit(const uint8_t* aUnit, uint32_t aUnitLength, uint8_t* aOut, uint32_t aCapacity, uint32_t& ioUsed) {
    // Added in 64 bits, so that a huge unit length cannot wrap and seem to fit. On failure nothing
    // is written and ioUsed stays as it was.
    if (uint64_t(ioUsed) + 4 + aUnitLength > aCapacity)
        return false;
    memcpy(aOut + ioUsed, kAnnexBStartCode, 4);
    // A null unit of length 0 is allowed and gives a bare start code.
    if (aUnitLength)
        memcpy(aOut + ioUsed + 4, aUnit, aUnitLength);
    ioUsed += 4 + aUnitLength;
    return true;
}

// Most significant bit first; every read past the end fails and sticks.
class CSpsBitReader {
public:
    CSpsBitReader(const uint8_t* aData, uint32_t aLength) : m_data(aData), m_bits(uint64_t(aLength) * 8) {}

    bool Ok() const { return m_ok; }

    uint32_t Bits(unsigned aCount) {
        uint32_t value = 0;
        for (unsigned i = 0; i < aCount; ++i)
            value = (value << 1) | Bit();
        return value;
    }

    uint32_t Bit() {
        // Returning 0 lets the parser run on without a check after each field; it has to ask Ok()
        // before using the results.
        if (m_pos >= m_bits) {
            m_ok = false;
            return 0;
        }
        // Bit 10, for instance, is in byte 1, shifted down by 7 - 2 = 5.
        const uint32_t bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
        ++m_pos;
        return bit;
    }

    // Unsigned Exp-Golomb; a run of more than 31 zeros cannot be a 32-bit value.
    uint32_t Ue() {
        unsigned zeros = 0;
        while (m_ok && Bit() == 0) {
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        }
        if (!m_ok)
            return 0;
        // The count of leading zeros says how many bits follow the 1. For 00101 that is two zeros,
        // then 01, so the value is 3 + 1 = 4.
        return uint32_t((uint64_t(1) << zeros) - 1 + Bits(zeros));
    }

    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2.
    int64_t Se() {
        const uint64_t k = Ue();
        return (k & 1) ? int64_t((k + 1) / 2) : -int64_t(k / 2);
    }

private:
    const uint8_t* m_data;
    uint64_t m_bits;
    uint64_t m_pos = 0;
    bool m_ok = true;
};

// Only these profiles carry the chroma, bit depth and scaling fields. Reading them for another
// profile, or missing them here, would shift every later field.
bool SpsHasChromaFields(uint32_t aProfile) {
    switch (aProfile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 144:
        return true;
    default:
        return false;
    }
}

// The values are not kept, but they decide how many bits the list takes: once next is 0, no
// further delta is coded. A first delta of -8 gives 8 - 8 = 0, and the remaining entries use no
// bits.
void SpsSkipScalingList(CSpsBitReader& aReader, int aSize) {
    int64_t last = 8;
    int64_t next = 8;
    for (int j = 0; j < aSize && aReader.Ok(); ++j) {
        if (next != 0) {
            const int64_t delta = aReader.Se();
            // The second modulo keeps the result in 0..255: 8 with delta -10 gives -2, then 254.
            next = ((last + delta) % 256 + 256) % 256;
        }
        if (next != 0)
            last = next;
    }
}

// The payload of a unit without its emulation-prevention bytes (the 3 that
// follows two zero bytes): the bits the syntax fields are read from.
std::vector<uint8_t> AvcUnescape(const uint8_t* aData, uint32_t aLength) {
    std::vector<uint8_t> rbsp;
    rbsp.reserve(aLength);
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < aLength; ++i) {
        const uint8_t byte = aData[i];
        // 00 00 03 01 becomes 00 00 01. The zero count restarts after a dropped byte, so 00 00 03
        // 00 00 03 loses both 3s.
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        rbsp.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return rbsp;
}

}  // namespace

// Keeps the first SPS and the first PPS of the record and steps over further SPS entries.
// aOutLength is set only on success.
int AvcRecordToAnnexB(const uint8_t* aRecord, uint32_t aLength, uint8_t* aOut, uint32_t aCapacity,
                      uint32_t& aOutLength) {
    aOutLength = 0;
    if (!aRecord || !aOut || aLength < 8)
        return RV_ERROR_FAILURE;
    const uint32_t spsCount = aRecord[5] & 0x1F;
    if (spsCount == 0)
        return RV_ERROR_FAILURE;
    uint32_t pos = 6;
    const uint8_t* sps = nullptr;
    uint32_t spsLength = 0;
    for (uint32_t i = 0; i < spsCount; ++i) {
        // pos never exceeds aLength, as each advance is checked first; the unsigned subtraction
        // therefore cannot wrap.
        if (aLength - pos < 2)
            return RV_ERROR_FAILURE;
        const uint32_t length = AvcReadBe16(aRecord + pos);
        pos += 2;
        if (aLength - pos < length)
            return RV_ERROR_FAILURE;
        if (i == 0) {
            sps = aRecord + pos;
            spsLength = length;
        }
        pos += length;
    }
    if (aLength - pos < 3 || aRecord[pos] == 0)
        return RV_ERROR_FAILURE;
    const uint32_t ppsLength = AvcReadBe16(aRecord + pos + 1);
    pos += 3;
    if (aLength - pos < ppsLength)
        return RV_ERROR_FAILURE;
    const uint8_t* pps = aRecord + pos;

    uint32_t used = 0;
    // The output ends with a bare start code. An SPS of 25 bytes and a PPS of 4 give 29 + 3 x 4 =
    // 41 bytes.
    if (!AvcPutUnit(sps, spsLength, aOut, aCapacity, used) || !AvcPutUnit(pps, ppsLength, aOut, aCapacity, used) ||
        !AvcPutUnit(nullptr, 0, aOut, aCapacity, used))
        return RV_ERROR_FAILURE;
    aOutLength = used;
    return RV_OK;
}

// Stops at the first unit that is cut short or does not fit, and returns the length of the units
// before it. A 4-byte length and a start code have the same size, so ordinary frames keep their
// length.
uint32_t AvccToAnnexB(const uint8_t* aData, uint32_t aLength, uint8_t* aOut, uint32_t aCapacity) {
    uint32_t used = 0;
    if (!aData || !aOut || aLength <= 3)
        return 0;
    uint32_t pos = 0;
    while (pos < aLength) {
        const uint32_t left = aLength - pos;
        const uint8_t* p = aData + pos;
        uint32_t header = 0;
        uint32_t unitLength = 0;
        // Read as a plain length, a leading 1 would mean a unit of at least 16 MB, so the further
        // bytes are checked to tell a record from a frame unit.
        if (p[0] == 1 && left > 8 && p[4] == 0xFF && p[5] == 0xE1 && (p[8] & 0x1F) == 7) {
            // An embedded configuration record: its SPS.
            header = 8;
            unitLength = AvcReadBe16(p + 6);
        } else if (p[0] == 1 && left > 3 && (p[3] & 0x1F) == 8) {
            // The PPS count of that record: its PPS.
            header = 3;
            unitLength = AvcReadBe16(p + 1);
        } else {
            if (left < 4)
                break;
            header = 4;
            unitLength = AvcReadBe32(p);
        }
        if (uint64_t(header) + unitLength > left)
            break;
        if (!AvcPutUnit(p + header, unitLength, aOut, aCapacity, used))
            break;
        pos += header + unitLength;
    }
    return used;
}

// Returns the SPS id, -1 for malformed data or -2 for another unit type; the size stays 0 x 0 on
// failure. Data may follow the SPS, as only its leading fields are read.
int ParseSpsSize(const uint8_t* aData, uint32_t aLength, uint32_t& aWidth, uint32_t& aHeight) {
    aWidth = 0;
    aHeight = 0;
    if (!aData || aLength < 2)
        return -1;
    // Without a start code, the data must begin with the unit's header byte itself.
    if (aData[0] == 0 && aData[1] == 0) {
        if (aLength < 4 || aData[2] != 0 || aData[3] != 1)
            return -1;
        aData += 4;
        aLength -= 4;
    } else if (AvcReadBe16(aData) < 4) {
        return -1;
    }
    if (aLength < 1)
        return -1;
    if ((aData[0] & 0x1F) != 7)
        return -2;

    const std::vector<uint8_t> rbsp = AvcUnescape(aData + 1, aLength - 1);
    CSpsBitReader reader(rbsp.data(), uint32_t(rbsp.size()));
    // Most fields are read only to move the reader to the next one, so their order and widths must
    // stay exact.
    const uint32_t profile = reader.Bits(8);
    reader.Bits(3);   // constraint_set0..2
    reader.Bits(5);
    reader.Bits(8);   // level_idc
    const uint32_t spsId = reader.Ue();
    if (SpsHasChromaFields(profile)) {
        const uint32_t chromaFormat = reader.Ue();
        if (chromaFormat == 3)
            reader.Bit();   // separate_colour_plane_flag
        reader.Ue();        // bit_depth_luma_minus8
        reader.Ue();        // bit_depth_chroma_minus8
        reader.Bit();       // qpprime_y_zero_transform_bypass_flag
        if (reader.Bit()) {
            // The first six lists have 16 entries, the others 64.
            const int lists = chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists && reader.Ok(); ++i) {
                if (reader.Bit())
                    SpsSkipScalingList(reader, i < 6 ? 16 : 64);
            }
        }
    }
    reader.Ue();   // log2_max_frame_num_minus4
    const uint32_t pocType = reader.Ue();
    if (pocType == 0) {
        reader.Ue();   // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        reader.Bit();  // delta_pic_order_always_zero_flag
        reader.Se();   // offset_for_non_ref_pic
        reader.Se();   // offset_for_top_to_bottom_field
        const uint32_t cycle = reader.Ue();
        // The count comes from the stream, so the cap and Ok() keep the loop short whatever it
        // says.
        for (uint32_t i = 0; i < cycle && i < 256 && reader.Ok(); ++i)
            reader.Se();
    } else if (pocType > 2) {
        return -1;
    }
    reader.Ue();    // max_num_ref_frames
    reader.Bit();   // gaps_in_frame_num_value_allowed_flag
    // Sizes are coded in macroblocks minus one: 79 and 44 give 80 x 16 = 1280 and 45 x 16 = 720.
    const uint64_t width = (uint64_t(reader.Ue()) + 1) * 16;
    const uint64_t height = (uint64_t(reader.Ue()) + 1) * 16;
    // An id that would read as a failure is one.
    if (!reader.Ok() || width > 0xFFFF || height > 0xFFFF || spsId > 0x7FFFFFFF)
        return -1;
    aWidth = uint32_t(width);
    aHeight = uint32_t(height);
    return int(spsId);
}
