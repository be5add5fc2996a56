/*
 * Checks a stream that reads and writes typed values over a CDataPackage: byte order, round trips,
 * refused calls and package ownership. Writes append to the package and reads consume it from the
 * front, so a test can fill one stream and drain it again in the order of writing. Calls return 0
 * on success, and refusals are compared with RV_ERROR_WRONG_STATUS; two tests also look for the
 * text of the failed check in LogCapture. The second constructor argument chooses between a
 * duplicate and the caller's own package, which decides whether reads show in the caller's object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "flashstream.h"
#include "logcapture.h"

namespace {

// Dereferences the package, so it must not be used on a stream after Detach, when GetPackage
// returns nullptr.
std::string Bytes(const CFlashStream& s) { return s.GetPackage()->FlattenPackage(); }

TEST(FlashStream, WritesIntegersInTheAskedByteOrder) {
    CFlashStream s(32);
    EXPECT_EQ(s.WriteUI8(0x11), 0);
    EXPECT_EQ(s.WriteUI16(0x2233), 0);
    // Passing false puts the low byte first: 0x4455 is stored as 55 44.
    EXPECT_EQ(s.WriteUI16(0x4455, false), 0);
    // Only the low 24 bits are written. The extra top byte 0xAA is there to show that it is
    // dropped and leaves 66 77 88.
    EXPECT_EQ(s.WriteUI24(0xAA667788), 0);
    EXPECT_EQ(s.WriteUI32(0x99AABBCC), 0);
    EXPECT_EQ(s.WriteUI32(0x01020304, false), 0);
    EXPECT_EQ(s.WriteDouble(1.5), 0);
    EXPECT_EQ(s.WriteBytes("xy", 2), 0);
    // The length is given explicitly because the double 1.5 contains zero bytes, where a string
    // built from the literal alone would end. It is the sum of the writes: 1+2+2+3+4+4+8+2 = 26.
    const std::string expected("\x11"
                               "\x22\x33"
                               "\x55\x44"
                               "\x66\x77\x88"
                               "\x99\xAA\xBB\xCC"
                               "\x04\x03\x02\x01"
                               "\x3F\xF8\x00\x00\x00\x00\x00\x00"
                               "xy",
                               26);
    EXPECT_EQ(Bytes(s), expected);
}

TEST(FlashStream, ReadsBackWhatItWrote) {
    CFlashStream s(64);
    ASSERT_EQ(s.WriteUI8(0xFE), 0);
    ASSERT_EQ(s.WriteUI16(0xBEEF), 0);
    ASSERT_EQ(s.WriteUI16(0xCAFE, false), 0);
    ASSERT_EQ(s.WriteUI24(0x123456), 0);
    ASSERT_EQ(s.WriteUI32(0xDEADBEEF), 0);
    ASSERT_EQ(s.WriteUI32(0x0BADF00D, false), 0);
    // The fraction is 1/16, so the value is exact in binary and can be compared with plain
    // equality after the round trip.
    ASSERT_EQ(s.WriteDouble(-1234.0625), 0);
    ASSERT_EQ(s.WriteBytes("abc", 3), 0);

    uint8_t a = 0;
    uint16_t b = 0, c = 0;
    uint32_t d = 0, e = 0, f = 0;
    double g = 0;
    char h[3] = {};
    EXPECT_EQ(s.ReadUI8(a), 0);
    EXPECT_EQ(s.ReadUI16(b), 0);
    EXPECT_EQ(s.ReadUI16(c, false), 0);
    EXPECT_EQ(s.ReadUI24(d), 0);
    EXPECT_EQ(s.ReadUI32(e), 0);
    EXPECT_EQ(s.ReadUI32(f, false), 0);
    EXPECT_EQ(s.ReadDouble(g), 0);
    char peek[3] = {};
    // Peeking must leave the three bytes in place: the length stays 3 and the following ReadBytes
    // gets the same "abc".
    EXPECT_EQ(s.PeekBytes(peek, 3), 0);
    EXPECT_EQ(s.GetLength(), 3u);
    EXPECT_EQ(s.ReadBytes(h, 3), 0);
    EXPECT_EQ(a, 0xFE);
    EXPECT_EQ(b, 0xBEEF);
    EXPECT_EQ(c, 0xCAFE);
    EXPECT_EQ(d, 0x123456u);
    EXPECT_EQ(e, 0xDEADBEEFu);
    EXPECT_EQ(f, 0x0BADF00Du);
    EXPECT_EQ(g, -1234.0625);
    EXPECT_EQ(std::string(peek, 3), "abc");
    EXPECT_EQ(std::string(h, 3), "abc");
    EXPECT_TRUE(s.IsEnd());
}

TEST(FlashStream, ShortReadReturns10015ConsumesNothingAndNamesTheCheck) {
    CDataPackage p(1, "\x7F", 0, 1);
    CFlashStream s(&p, false);
    LogCapture log;
    // A recognisable start value shows that a refused read leaves the output argument untouched.
    uint16_t v = 0xAAAA;
    EXPECT_EQ(s.ReadUI16(v), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(v, 0xAAAA);
    EXPECT_EQ(p.GetPackageLength(), 1u);
    EXPECT_TRUE(log.Contains("platform/flash1/amf/flashstream:"));
    EXPECT_TRUE(log.Contains(" Assert failed: m_data && m_data->GetPackageLength() >= sizeof(UI16)"));

    // The lambdas capture nothing, so they convert to plain function pointers and the calls fit in
    // one table.
    struct Case {
        int (*read)(CFlashStream&);
        const char* condition;
    };
    const Case cases[] = {
        {[](CFlashStream& st) { uint32_t x; return st.ReadUI24(x); }, "m_data->GetPackageLength() >= 3"},
        {[](CFlashStream& st) { uint32_t x; return st.ReadUI32(x); }, "m_data->GetPackageLength() >= sizeof(UI32)"},
        {[](CFlashStream& st) { double x; return st.ReadDouble(x); }, "m_data->GetPackageLength() >= 8"},
        {[](CFlashStream& st) { char x[4]; return st.ReadBytes(x, 4); }, "m_data->GetPackageLength() >= len"},
        {[](CFlashStream& st) { char x[4]; return st.PeekBytes(x, 4); }, "m_data->GetPackageLength() >= len"},
    };
    // All cases can share one stream because a refused call leaves the single byte where it is.
    // Each asks for at least three bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(s), RV_ERROR_WRONG_STATUS) << c.condition;
        EXPECT_TRUE(log.Contains(c.condition)) << c.condition;
        EXPECT_EQ(p.GetPackageLength(), 1u);
    }
}

TEST(FlashStream, WriteBeyondTheSpaceReturns10015AndWritesNothing) {
    CFlashStream s(3);
    LogCapture log;
    EXPECT_EQ(s.WriteUI32(1), RV_ERROR_WRONG_STATUS);
    EXPECT_TRUE(log.Contains("Assert failed: m_data && m_data->GetPackageSpace() >= sizeof(UI32)"));
    EXPECT_EQ(s.WriteDouble(1), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(s.GetLength(), 0u);
    // Exactly three bytes still fit, which proves that the refused four-byte and eight-byte writes
    // took no space. After that, IsEnd(false) reports the write side as full.
    EXPECT_EQ(s.WriteUI24(0x010203), 0);
    EXPECT_TRUE(s.IsEnd(false));
    EXPECT_EQ(s.WriteUI8(1), RV_ERROR_WRONG_STATUS);
    EXPECT_TRUE(log.Contains("m_data && m_data->GetPackageSpace() >= sizeof(UI8)"));
}

TEST(FlashStream, WithoutAPackageEveryOperationFails) {
    CFlashStream s(nullptr, false);
    uint8_t v = 0;
    EXPECT_TRUE(s.IsEnd());
    EXPECT_TRUE(s.IsEnd(false));
    EXPECT_EQ(s.ReadUI8(v), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(s.WriteUI8(v), RV_ERROR_WRONG_STATUS);
}

TEST(FlashStream, DuplicateLeavesTheCallersPackageUnread) {
    CDataPackage p(4, "\x00\x01\x00\x02", 0, 4);
    {
        CFlashStream dup(&p, true);
        uint16_t v = 0;
        EXPECT_EQ(dup.ReadUI16(v), 0);
        EXPECT_EQ(v, 1);
        EXPECT_TRUE(dup.OwnsPackage());
    }
    EXPECT_EQ(p.GetPackageLength(), 4u);
    CFlashStream direct(&p, false);
    uint16_t v = 0;
    EXPECT_EQ(direct.ReadUI16(v), 0);
    EXPECT_EQ(p.GetPackageLength(), 2u);
    EXPECT_FALSE(direct.OwnsPackage());
}

TEST(FlashStream, ReadsAcrossChainedBlocks) {
    // The blocks hold 3 and 5 bytes. ReadUI24 uses up the first, ReadUI32 takes four from the
    // second, and one byte is left to skip.
    CDataPackage a(3, "\x00\x00\x00", 0, 3);
    CDataPackage b(5, "\x00\x00\x00\x00\x2A", 0, 5);
    a.Append(&b);
    CFlashStream s(&a, true);
    uint32_t v = 0;
    EXPECT_EQ(s.ReadUI24(v), 0);
    EXPECT_EQ(s.ReadUI32(v), 0);
    EXPECT_EQ(s.GetLength(), 1u);
    EXPECT_EQ(s.SkipBytes(1), 0);
    EXPECT_TRUE(s.IsEnd());
}

TEST(FlashStream, DetachHandsThePackageOver) {
    CFlashStream s(8);
    ASSERT_EQ(s.WriteUI16(7), 0);
    CDataPackage* p = s.Detach();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FlattenPackage(), std::string("\x00\x07", 2));
    EXPECT_EQ(s.GetPackage(), nullptr);
    // After Detach the stream no longer holds the package, so the test has to destroy it itself.
    p->DestroyPackage();
}

}  // namespace
