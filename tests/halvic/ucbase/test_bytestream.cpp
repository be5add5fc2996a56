/*
 * Checks the byte layout and the failure behaviour of CByteStream, which puts values into a
 * CDataPackage with << and takes them out with >>. Where a test writes and then reads, two
 * separate streams share one package, so only the package's unread bytes pass between them. The
 * failure tests break one transfer and check that the stream keeps its first error. A LogCapture
 * is set up just before the failing call, so its counts leave out whatever the setup logged.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bytestream.h"
#include "logcapture.h"

namespace {

TEST(ByteStream, IntegersGoInMemoryOrder) {
    CDataPackage p(64);
    CByteStream os(p);
    os << static_cast<uint8_t>(0x11) << static_cast<uint16_t>(0x2233) << static_cast<uint32_t>(0x44556677)
       << static_cast<uint64_t>(0x8899aabbccddeeffULL) << static_cast<int32_t>(-2);
    EXPECT_TRUE(os.IsGood());
    // The layout has no padding: 1 + 2 + 4 + 8 + 4 = 19 bytes. Each integer has its lowest byte
    // first, and -2 is stored in two's complement as fe ff ff ff.
    const std::string expected("\x11"
                               "\x33\x22"
                               "\x77\x66\x55\x44"
                               "\xff\xee\xdd\xcc\xbb\xaa\x99\x88"
                               "\xfe\xff\xff\xff",
                               19);
    EXPECT_EQ(p.FlattenPackage(), expected);

    CByteStream is(p);
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    uint64_t d = 0;
    int32_t e = 0;
    is >> a >> b >> c >> d >> e;
    EXPECT_TRUE(is.IsGood());
    EXPECT_EQ(a, 0x11);
    EXPECT_EQ(b, 0x2233);
    EXPECT_EQ(c, 0x44556677u);
    EXPECT_EQ(d, 0x8899aabbccddeeffULL);
    EXPECT_EQ(e, -2);
    // Reading through the stream consumes the package itself, so nothing is left for a second
    // reader.
    EXPECT_EQ(p.GetPackageLength(), 0u);
}

TEST(ByteStream, ReadsIntegersAcrossBlockEnds) {
    CDataPackage a(3, "\x01\x02\x03", 0, 3);
    // An empty block in the middle of the chain must be stepped over, not taken for the end of the
    // data.
    CDataPackage b(0, "", 0, 0);
    CDataPackage c(5, "\x04\x05\x06\x07\x08", 0, 5);
    a.Append(&b);
    a.Append(&c);
    CByteStream is(a);
    uint16_t first = 0;
    uint32_t spanning = 0;
    uint16_t last = 0;
    is >> first >> spanning >> last;
    EXPECT_TRUE(is.IsGood());
    EXPECT_EQ(first, 0x0201);
    // The byte 03 comes from the first block and 04 05 06 from the third, behind the empty one.
    EXPECT_EQ(spanning, 0x06050403u);
    EXPECT_EQ(last, 0x0807);
}

TEST(ByteStream, FirstReadFailureIsRemembered) {
    CDataPackage a(3, "abc", 0, 3);
    CByteStream is(a);
    LogCapture capture;
    uint32_t value = 7;
    is >> value;
    EXPECT_EQ(is.GetResultRead(), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(a.GetPackageLength(), 0u) << "the bytes that were there are consumed";
    auto lines = capture.Lines();
    // One failed read gives two log lines: the error with its code, then the assertion.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ERROR: CByteStreamT::Read, can't read. m_ResultRead=" +
        std::to_string(RV_ERROR_PARTIAL_DATA) + " this=" + LoggedAddress(&is) + "\n"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("ERROR: bytestream.h:"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" Assert failed: FALSE\n"), std::string::npos) << lines[1];

    // Even with enough bytes now, the stream delivers nothing more.
    CDataPackage more(4, "wxyz", 0, 4);
    a.Append(&more);
    capture.Clear();
    uint16_t later = 0x5555;
    is >> later;
    EXPECT_EQ(later, 0x5555);
    // A stream that has failed does not touch the package, so all four new bytes are still unread.
    EXPECT_EQ(more.GetTopLevelLength(), 4u);
    EXPECT_EQ(capture.Count("CByteStreamT::Read, can't read. m_ResultRead=" +
        std::to_string(RV_ERROR_PARTIAL_DATA)), 1);
    EXPECT_EQ(capture.Count("Assert failed: FALSE"), 1);
}

TEST(ByteStream, FirstWriteFailureIsRemembered) {
    CDataPackage p(6);
    CByteStream os(p);
    LogCapture capture;
    // The first value takes four of the six bytes. The second finds room for two of its four
    // bytes, which are written before the failure is reported.
    os << static_cast<uint32_t>(1) << static_cast<uint32_t>(2);
    EXPECT_EQ(os.GetResultWrite(), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(p.GetTopLevelLength(), 6u) << "the block is filled";
    EXPECT_EQ(capture.Count("ERROR: CByteStreamT::Write, can't write. m_ResultWrite=" +
        std::to_string(RV_ERROR_PARTIAL_DATA) + " this=" + LoggedAddress(&os)), 1);
    os << static_cast<uint8_t>(3);
    EXPECT_EQ(capture.Count("CByteStreamT::Write, can't write. m_ResultWrite=" +
        std::to_string(RV_ERROR_PARTIAL_DATA)), 2);
    EXPECT_TRUE(os.GetResultRead() == RV_OK) << "the directions are independent";
}

TEST(ByteStream, TextsTravelBehindA16BitLength) {
    CDataPackage p(64);
    CByteStream os(p);
    CStringWrapper hello("hello");
    CStringWrapper empty;
    os << hello << empty;
    // The length 9 is given because the text holds zero bytes: 2 + 5 for "hello" and 2 for the
    // empty text, which is a length of zero and nothing more.
    EXPECT_EQ(p.FlattenPackage(), std::string("\x05\x00hello\x00\x00", 9));

    CByteStream is(p);
    CStringWrapper first("old");
    CStringWrapper second("old");
    is >> first >> second;
    EXPECT_TRUE(is.IsGood());
    EXPECT_EQ(first, "hello");
    EXPECT_EQ(second, "");
}

TEST(ByteStream, TextLengthLimit) {
    CDataPackage big(40000);
    CByteStream os(big);
    // The limit is exclusive, so 32766 is the longest text accepted; with its two length bytes it
    // takes 32768.
    CStringWrapper longest(32766, 'a');
    os << longest;
    EXPECT_TRUE(os.IsGood());
    EXPECT_EQ(big.GetPackageLength(), 32768u);

    CDataPackage other(40000);
    CByteStream refused(other);
    LogCapture capture;
    CStringWrapper tooLong(32767, 'b');
    refused << tooLong;
    EXPECT_EQ(refused.GetResultWrite(), RV_ERROR_UNEXPECTED);
    // The length is checked before the prefix goes out, so a refused text leaves no stray length
    // behind for a reader.
    EXPECT_EQ(other.GetPackageLength(), 0u) << "nothing is written";
    EXPECT_EQ(capture.Count("Assert failed: len < STRING_LEN_MAX"), 1);
    EXPECT_EQ(capture.Count("ERROR: CByteStreamT::WriteString, too long, len=32767 this=" + LoggedAddress(&refused)), 1);

    CByteStream is(big);
    CStringWrapper back;
    is >> back;
    EXPECT_TRUE(is.IsGood());
    EXPECT_EQ(back, longest);
}

TEST(ByteStream, ReadingAnOverlongLengthIsRefused) {
    CDataPackage p(8);
    CByteStream os(p);
    os << static_cast<uint16_t>(32767) << static_cast<uint16_t>(0x4141);
    CByteStream is(p);
    LogCapture capture;
    CStringWrapper text("kept");
    is >> text;
    EXPECT_EQ(is.GetResultRead(), RV_ERROR_UNEXPECTED);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(capture.Count("Assert failed: len < STRING_LEN_MAX"), 1);
    EXPECT_EQ(capture.Count("ERROR: CByteStreamT::operator>>CStringWrapper, too long, len=32767 this="), 1);
}

TEST(ByteStream, TextCutShortIsNotDelivered) {
    CDataPackage p(8);
    CByteStream os(p);
    // The prefix promises six bytes but only three follow.
    os << static_cast<uint16_t>(6);
    os.Write("abc", 3);
    CByteStream is(p);
    LogCapture capture;
    CStringWrapper text("old");
    is >> text;
    EXPECT_EQ(is.GetResultRead(), RV_ERROR_PARTIAL_DATA);
    // A text cut short empties the target, whereas an overlong length is refused before the target
    // is touched.
    EXPECT_EQ(text, "");
}

}  // namespace
