/*
 * Reads a borrowed buffer through one position shared by byte and bit reads. UB loads a byte into
 * m_bits and deals out its bits from the top; byte reads go through Align, which drops the bits
 * left over. The compound readers are built on these, and those for packed fields align before and
 * after, so each starts and ends on a byte boundary.
 */
#include "swfstream.h"

#include <cstring>

uint8_t CSwfStream::U8()
{
    Align();
    if (m_failed || m_pos >= m_size) {
        m_failed = true;
        return 0;
    }
    return m_data[m_pos++];
}

uint16_t CSwfStream::U16()
{
    // The low byte is read in its own statement because the operands of one expression have no
    // fixed order. Bytes 34 12 give 0x1234.
    const uint8_t low = U8();
    return static_cast<uint16_t>(low | (U8() << 8));
}

uint32_t CSwfStream::U32()
{
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
}

bool CSwfStream::Skip(size_t count)
{
    return Bytes(count) != nullptr || count == 0;
}

const uint8_t* CSwfStream::Bytes(size_t count)
{
    Align();
    // Comparing with what remains, instead of adding count to m_pos, can't overflow for a huge
    // count.
    if (m_failed || count > m_size - m_pos) {
        m_failed = true;
        return nullptr;
    }
    const uint8_t* at = m_data + m_pos;
    m_pos += count;
    return at;
}

std::string CSwfStream::String()
{
    Align();
    if (m_failed)
        return {};
    const void* end = std::memchr(m_data + m_pos, 0, m_size - m_pos);
    if (!end) {
        m_failed = true;
        return {};
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (m_data + m_pos));
    std::string text(reinterpret_cast<const char*>(m_data + m_pos), length);
    // Steps over the terminator as well, which the returned text leaves out.
    m_pos += length + 1;
    return text;
}

uint32_t CSwfStream::UB(unsigned bits)
{
    if (bits > 32) {
        m_failed = true;
        return 0;
    }
    uint32_t value = 0;
    for (unsigned i = 0; i < bits; ++i) {
        // Fields may cross bytes, so a new byte is loaded only once the last is used up. From
        // 0xB4, UB(3) gives 5 and a following UB(5) gives 20.
        if (m_bitCount == 0) {
            if (m_failed || m_pos >= m_size) {
                m_failed = true;
                return 0;
            }
            m_bits = m_data[m_pos++];
            m_bitCount = 8;
        }
        --m_bitCount;
        value = (value << 1) | ((m_bits >> m_bitCount) & 1u);
    }
    return value;
}

int32_t CSwfStream::SB(unsigned bits)
{
    const uint32_t value = UB(bits);
    if (bits == 0 || bits >= 32)
        return static_cast<int32_t>(value);
    // Extends the sign by flipping the top bit and subtracting it. With 5 bits, 0x1F becomes 0x0F
    // - 0x10 = -1, and 0x0F stays 15.
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

SwfRect CSwfStream::Rect()
{
    Align();
    const unsigned bits = UB(5);
    SwfRect rect;
    rect.xMin = SB(bits);
    rect.xMax = SB(bits);
    rect.yMin = SB(bits);
    rect.yMax = SB(bits);
    Align();
    return rect;
}

SwfMatrix CSwfStream::Matrix()
{
    Align();
    SwfMatrix matrix;
    // Scale and rotation are optional and keep SwfMatrix's initial values when absent. The
    // translation is always present, and each group has its own width.
    if (UB(1)) {
        const unsigned bits = UB(5);
        matrix.a = FB(bits);
        matrix.d = FB(bits);
    }
    if (UB(1)) {
        const unsigned bits = UB(5);
        matrix.b = FB(bits);
        matrix.c = FB(bits);
    }
    const unsigned bits = UB(5);
    matrix.tx = static_cast<float>(SB(bits));
    matrix.ty = static_cast<float>(SB(bits));
    Align();
    return matrix;
}

SwfCxform CSwfStream::Cxform(bool withAlpha)
{
    Align();
    SwfCxform cx;
    // The add flag comes first, yet the multiply terms precede the add terms in the data. A stored
    // multiplier of 256 means 1.0.
    const bool hasAdd = UB(1);
    const bool hasMul = UB(1);
    const unsigned bits = UB(4);
    if (hasMul) {
        cx.rMul = static_cast<float>(SB(bits)) / 256.0f;
        cx.gMul = static_cast<float>(SB(bits)) / 256.0f;
        cx.bMul = static_cast<float>(SB(bits)) / 256.0f;
        if (withAlpha)
            cx.aMul = static_cast<float>(SB(bits)) / 256.0f;
    }
    if (hasAdd) {
        cx.rAdd = static_cast<float>(SB(bits));
        cx.gAdd = static_cast<float>(SB(bits));
        cx.bAdd = static_cast<float>(SB(bits));
        if (withAlpha)
            cx.aAdd = static_cast<float>(SB(bits));
    }
    Align();
    return cx;
}

SwfColor CSwfStream::Rgb()
{
    SwfColor color;
    color.r = U8();
    color.g = U8();
    color.b = U8();
    return color;
}

SwfColor CSwfStream::Rgba()
{
    SwfColor color = Rgb();
    color.a = U8();
    return color;
}
