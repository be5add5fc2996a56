// The RTP packet view: header fields in network byte order, header length
// with CSRCs and the extension, and the one-word extension the publisher adds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resultcode.h"
#include "rtppacket.h"

TEST(RtpPacket, ReadsAndWritesHeaderFieldsInPlace)
{
    // 0x80 is version 2 without CSRCs or extension. 0xE0 is the M bit plus payload type 0x60. The
    // fixed header takes 12 of the 15 bytes and leaves 3 as payload.
    std::vector<uint8_t> buffer = {0x80, 0xE0, 0x12, 0x34, 0x00, 0x01, 0x02, 0x03, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3};
    CRTPPacket packet(buffer.data(), static_cast<uint32_t>(buffer.size()), CRTPPacket::RTP_FLAG_CALLER_BUFFER);
    EXPECT_EQ(buffer.data(), packet.GetData());
    EXPECT_EQ(15u, packet.GetLength());
    EXPECT_EQ(3u, packet.GetPayloadLength());
    EXPECT_EQ(2, packet.GetVersion());
    EXPECT_FALSE(packet.HasExtension());
    EXPECT_EQ(0x60, packet.GetPayloadType());
    EXPECT_EQ(0x1234, packet.GetSequence());
    EXPECT_EQ(0x00010203u, packet.GetTimeStamp());
    EXPECT_EQ(0xDEADBEEFu, packet.GetSSRC());
    EXPECT_EQ(12u, packet.GetHeaderLength());

    // The setters write through to the caller's buffer, so the vector itself is compared below.
    // Version 1 turns 0x80 into 0x40, and type 97 (0x61) beside the kept M bit gives 0xE1.
    packet.SetVersion(1);
    packet.SetPayloadType(97);
    packet.SetSequence(0xABCD);
    packet.SetTimeStamp(0x11223344);
    packet.SetSSRC(0x55667788);
    const std::vector<uint8_t> expected = {0x40, 0xE1, 0xAB, 0xCD, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 1, 2, 3};
    EXPECT_EQ(expected, buffer);   // the M bit stayed
}

TEST(RtpPacket, HeaderLengthCountsCsrcsAndTheExtension)
{
    struct Case {
        std::vector<uint8_t> head;
        uint32_t headerLength;
    };
    // 0x82 announces two CSRCs: 12 + 2 x 4 = 20. 0x90 sets the extension bit; in the third case
    // the second word is 2, so 12 + 4 + 4 x 2 = 24.
    const Case cases[] = {
        {{0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, 20},
        // Extension with a non-zero first word: 4 bytes.
        {{0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE, 0, 3, 9, 9}, 16},
        // Extension with a zero first word: 4 + 4 x the second word.
        {{0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1, 2, 2, 2, 2, 9}, 24},
        // The extension word itself is missing: counted as 4 bytes, nothing read.
        {{0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = c.head;
        CRTPPacket packet(buffer.data(), static_cast<uint32_t>(buffer.size()), CRTPPacket::RTP_FLAG_CALLER_BUFFER);
        EXPECT_EQ(c.headerLength, packet.GetHeaderLength());
        // The header length may exceed the buffer, as in the last case with 16 against 13 bytes.
        // The payload length must then be 0, as an unsigned subtraction would wrap.
        EXPECT_EQ(buffer.size() > c.headerLength ? buffer.size() - c.headerLength : 0u, packet.GetPayloadLength());
    }
}

TEST(RtpPacket, AddExtensionMovesThePayloadBehindTheWord)
{
    // 12 header bytes and 100 payload bytes are in use; the capacity of 116 leaves just the four
    // bytes the extension word takes.
    std::vector<uint8_t> buffer(116, 0);
    buffer[0] = 0x80;
    for (int i = 0; i < 100; ++i)
        buffer[12 + i] = static_cast<uint8_t>(i);
    CRTPPacket packet(buffer.data(), 112, CRTPPacket::RTP_FLAG_CALLER_BUFFER, 116);
    EXPECT_EQ(100u, packet.GetPayloadLength());
    ASSERT_EQ(0, packet.AddExtension(0x12340001));
    EXPECT_EQ(116u, packet.GetLength());
    EXPECT_TRUE(packet.HasExtension());
    // The first half of the word, 0x1234, is not zero, so the extension counts as 4 bytes and the
    // 1 in the second half is not taken as a length.
    EXPECT_EQ(16u, packet.GetHeaderLength());
    EXPECT_EQ(0x12, buffer[12]);
    EXPECT_EQ(0x34, buffer[13]);
    EXPECT_EQ(0x00, buffer[14]);
    EXPECT_EQ(0x01, buffer[15]);
    // Source and target of the move overlap by 96 bytes; the counting pattern shows a byte
    // overwritten before it was moved.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(i, buffer[16 + i]);
    // A second extension changes nothing.
    EXPECT_EQ(0, packet.AddExtension(0x99990000));
    EXPECT_EQ(116u, packet.GetLength());
    EXPECT_EQ(0x12, buffer[12]);
}

TEST(RtpPacket, AddExtensionNeedsRoomInTheBuffer)
{
    std::vector<uint8_t> buffer(20, 0);
    buffer[0] = 0x80;
    // Without a capacity argument the length is all the room there is. The refusal must leave both
    // the extension bit and the length as they were.
    CRTPPacket packet(buffer.data(), 20, CRTPPacket::RTP_FLAG_CALLER_BUFFER);
    EXPECT_EQ(RV_ERROR_FAILURE, packet.AddExtension(0x12340000));
    EXPECT_FALSE(packet.HasExtension());
    EXPECT_EQ(20u, packet.GetLength());
}

TEST(RtpPacket, WithoutTheCallerFlagOrBytesThePacketStaysEmpty)
{
    uint8_t buffer[12] = {0x80};
    CRTPPacket notOwned(buffer, 12, 0);
    EXPECT_EQ(nullptr, notOwned.GetData());
    EXPECT_EQ(0u, notOwned.GetLength());
    // Five bytes cannot hold the fixed header, so the version reads as 0 although the first byte
    // alone would give 2.
    CRTPPacket tooShort(buffer, 5, CRTPPacket::RTP_FLAG_CALLER_BUFFER);
    EXPECT_EQ(0, tooShort.GetVersion());
    tooShort.SetSequence(7);
    EXPECT_EQ(0, buffer[2]);
    EXPECT_EQ(0u, tooShort.GetPayloadLength());
}

TEST(RtpPacket, ReverseBytesInPlace)
{
    uint8_t bytes[] = {1, 2, 3, 4, 5};
    ReverseBytes(bytes, 5);
    EXPECT_EQ(0, std::memcmp(bytes, "\x05\x04\x03\x02\x01", 5));
    // A single byte and a null pointer are both accepted and change nothing, so the first byte is
    // still the 5 from the reversal above.
    ReverseBytes(bytes, 1);
    ReverseBytes(nullptr, 3);
    EXPECT_EQ(5, bytes[0]);
}
