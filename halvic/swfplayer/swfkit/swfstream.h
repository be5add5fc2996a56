// Bounded reading of SWF records: bytes, little-endian numbers and the
// format's bit fields. A read past the end fails the reader for good and
// yields zeros, so a parser checks Ok() once per record instead of per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "swftypes.h"

class CSwfStream {
public:
    CSwfStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Ok() const { return !m_failed; }
    void Fail() { m_failed = true; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_failed ? 0 : m_size - m_pos; }
    const uint8_t* Here() const { return m_data + m_pos; }

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int16_t S16() { return static_cast<int16_t>(U16()); }
    // 8.8 fixed point, as the frame rate is stored.
    float Fixed8() { return static_cast<float>(U16()) / 256.0f; }
    bool Skip(size_t count);
    // Count bytes as a view into the data; null (and failed) when fewer remain.
    const uint8_t* Bytes(size_t count);
    // A zero-terminated string; fails when no terminator lies before the end.
    std::string String();

    // Bit fields, most significant bit first; byte reads align first.
    uint32_t UB(unsigned bits);
    int32_t SB(unsigned bits);
    float FB(unsigned bits) { return static_cast<float>(SB(bits)) / 65536.0f; }
    void Align() { m_bitCount = 0; }

    SwfRect Rect();
    SwfMatrix Matrix();
    SwfCxform Cxform(bool withAlpha);
    SwfColor Rgb();
    SwfColor Rgba();

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
    uint8_t m_bits = 0;
    unsigned m_bitCount = 0;
};
