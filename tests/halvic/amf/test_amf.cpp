/*
 * Checks AMF values against bytes written out by hand, in both directions. Encoded() writes a
 * value and compares its announced length with what came out; DecodeFrom() runs a value's decoder
 * over given bytes and can report how many were left unread. Whether a value reads its own type
 * marker depends on how it was built, so the tests either pass whole encodings or cut off the
 * first byte. The scalars come first, then objects, ECMA arrays and AMF3 byte arrays, which build
 * on them. Where input is refused, the tests check the return code and often the captured log,
 * with the capture set up before the failing call.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "amf.h"
#include "logcapture.h"

namespace {

// The stream must have room for the whole encoding: the default is 1 MiB, and the byte array test
// passes a capacity of its own. Since GetLength() is compared here, each value encoded through
// this helper has its size calculation checked as well.
std::string Encoded(const CAmfType& v, uint32_t capacity = 1 << 20) {
    CFlashStream s(capacity);
    EXPECT_EQ(v.Encode(s), 0);
    std::string bytes = s.GetPackage()->FlattenPackage();
    EXPECT_EQ(bytes.size(), v.GetLength());
    return bytes;
}

// Decodes the body of a value whose marker the caller already saw.
int DecodeFrom(CAmfType& v, const std::string& bytes, uint32_t* left = nullptr) {
    CDataPackage p(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    CFlashStream s(&p, false);
    int rv = v.Decode(s);
    // After decoding, the stream's length is what remains unread, so 0 means that the value
    // consumed its input exactly.
    if (left)
        *left = s.GetLength();
    return rv;
}

// The length is given because the literals contain zero bytes: made from a plain char pointer, a
// string starting with \x00 would be empty.
std::string B(const char* text, size_t n) { return std::string(text, n); }

TEST(AmfValues, ScalarsEncodeWithTheirMarker) {
    struct Case {
        const char* name;
        std::unique_ptr<CAmfType> value;
        std::string bytes;
    };
    std::vector<Case> cases;
    // 1.5 is the double 0x3FF8000000000000, written high byte first after the marker 0.
    cases.push_back({"number 1.5", std::make_unique<CAmfNumber>(1.5), B("\x00\x3F\xF8\x00\x00\x00\x00\x00\x00", 9)});
    cases.push_back({"true", std::make_unique<CAmfBoolean>(true), B("\x01\x01", 2)});
    cases.push_back({"false", std::make_unique<CAmfBoolean>(false), B("\x01\x00", 2)});
    // The literal is split because a hex escape runs on as long as hex digits follow: "\x02ab"
    // would be read as one escape.
    cases.push_back({"string", std::make_unique<CAmfString>("ab"), B("\x02\x00\x02" "ab", 5)});
    cases.push_back({"long string", std::make_unique<CAmfString>("ab", true), B("\x0C\x00\x00\x00\x02" "ab", 7)});
    cases.push_back({"null", std::make_unique<CAmfNull>(), B("\x05", 1)});
    cases.push_back({"reference", std::make_unique<CAmfReference>(0x0102), B("\x07\x01\x02", 3)});
    // One marker byte, eight for the milliseconds and two for the time zone make 11.
    cases.push_back({"date", std::make_unique<CAmfDate>(1.5, 0x00F0), B("\x0B\x3F\xF8\x00\x00\x00\x00\x00\x00\x00\xF0", 11)});
    for (const Case& c : cases)
        EXPECT_EQ(Encoded(*c.value), c.bytes) << c.name;
}

TEST(AmfValues, ScalarsDecodeTheirBodyOnly) {
    CAmfNumber n;
    EXPECT_EQ(DecodeFrom(n, B("\x40\x09\x21\xFB\x54\x44\x2D\x18", 8)), 0);
    EXPECT_DOUBLE_EQ(n.GetValue(), 3.141592653589793);
    CAmfBoolean b;
    // A nonzero byte other than 1 also reads as true.
    EXPECT_EQ(DecodeFrom(b, B("\x07", 1)), 0);
    EXPECT_TRUE(b.GetValue());
    CAmfReference r;
    EXPECT_EQ(DecodeFrom(r, B("\x12\x34", 2)), 0);
    EXPECT_EQ(r.GetIndex(), 0x1234);
    CAmfDate d;
    EXPECT_EQ(DecodeFrom(d, B("\x3F\xF8\x00\x00\x00\x00\x00\x00\xFF\xFE", 10)), 0);
    EXPECT_EQ(d.GetMilliseconds(), 1.5);
    // The time zone stays an unsigned 16-bit number, so FF FE is 65534 and not -2.
    EXPECT_EQ(d.GetTimeZone(), 0xFFFE);
    CAmfMovieClip m;
    EXPECT_EQ(DecodeFrom(m, B("\x00\x01z", 3)), 0);
    EXPECT_EQ(m.GetString(), "z");
    EXPECT_EQ(m.GetType(), AMF_MOVIECLIP);
    // Unlike the scalars above, a movie clip writes no marker: the three bytes it read come back
    // unchanged.
    EXPECT_EQ(Encoded(m), B("\x00\x01z", 3));
}

TEST(AmfValues, StringBecomesLongAboveSixtyFiveThousandFiveHundredThirtyFiveBytes) {
    // 65535 is the largest length that two bytes can hold; one byte more needs the long form with
    // its four-byte length.
    CAmfString shortest(std::string(65535, 'a'));
    EXPECT_FALSE(shortest.IsLong());
    EXPECT_EQ(shortest.GetType(), AMF_STRING);
    std::string bytes = Encoded(shortest);
    EXPECT_EQ(bytes.substr(0, 3), B("\x02\xFF\xFF", 3));

    CAmfString longer(std::string(65536, 'a'));
    EXPECT_TRUE(longer.IsLong());
    EXPECT_EQ(longer.GetType(), AMF_LONG_STRING);
    bytes = Encoded(longer);
    EXPECT_EQ(bytes.substr(0, 5), B("\x0C\x00\x01\x00\x00", 5));
    // Five bytes on top of the text: the marker and the four-byte length.
    EXPECT_EQ(longer.GetLength(), 65536u + 5);

    // Growing a short string later keeps its length field able to hold it.
    CAmfString grown("x");
    grown.SetString(std::string(70000, 'b'));
    EXPECT_TRUE(grown.IsLong());
    // The marker is cut off before decoding, so this string has to be told that it is long. 70000
    // is 00 01 11 70; read as a short string, the first two bytes would give a length of 1.
    CAmfString back(true);
    bytes = Encoded(grown);
    EXPECT_EQ(DecodeFrom(back, bytes.substr(1)), 0);
    EXPECT_EQ(back.GetString().size(), 70000u);
}

TEST(AmfValues, StringWithMarkerChecksIt) {
    // Built from text, the string expects its marker in the data and takes the short or long form
    // from it, here 0C for long.
    CAmfString s("");
    EXPECT_EQ(DecodeFrom(s, B("\x0C\x00\x00\x00\x03xyz", 8)), 0);
    EXPECT_EQ(s.GetString(), "xyz");
    EXPECT_TRUE(s.IsLong());
    CAmfString wrong("");
    LogCapture log;
    // 03 marks an object. The failed assert is logged and returned as an error; it does not end
    // the program.
    EXPECT_EQ(DecodeFrom(wrong, B("\x03\x00\x01x", 4)), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("Assert failed: var == AMF_STRING || var == AMF_LONG_STRING"));
}

TEST(AmfValues, DeclaredLengthsBeyondTheDataAreRefusedBeforeAllocation) {
    CAmfString shortText;
    uint32_t left = 0;
    // The length claims 65535 bytes where three follow. The string must stay empty and not keep
    // the part that was there.
    EXPECT_EQ(DecodeFrom(shortText, B("\xFF\xFF" "abc", 5), &left), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(shortText.GetString(), "");
    CAmfString longText(true);
    EXPECT_EQ(DecodeFrom(longText, B("\xFF\xFF\xFF\xF0" "abc", 7)), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(longText.GetString(), "");
    CAmf3ByteArray bytes;
    // 0x0C, then a 29-bit length of about 128 MiB, then three bytes.
    EXPECT_EQ(DecodeFrom(bytes, B("\x0C\xBF\xFF\xFF\xFF" "abc", 8)), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(bytes.GetBuffer(), nullptr);
}

TEST(AmfObject, OnePropertyWithMarkerEncodesAsSpecified) {
    CAmfSimpleObject o(true);
    o.AddString("a", "b");
    // Marker 1, name length 2 and name 1, string marker 1, its length 2 and text 1, end marker 3:
    // 11 in all. The name has a length but no marker of its own.
    EXPECT_EQ(o.GetLength(), 11u);
    EXPECT_EQ(Encoded(o), B("\x03\x00\x01\x61\x02\x00\x01\x62\x00\x00\x09", 11));
}

TEST(AmfObject, BuildsAndReadsBackAConnectStyleObject) {
    CAmfSimpleObject o(true);
    o.AddString("app", "live");
    o.AddNumber("audioCodecs", 3191);
    o.AddBoolean("fpad", false);
    auto inner = std::make_unique<CAmfSimpleObject>(true, AMF_CLASS_OBJECT);
    inner->SetClassName("Cls");
    inner->AddNumber("n", 2);
    // The object takes over the inner one, so inner is null after this line.
    o.AddProperty("inner", std::move(inner));
    std::string bytes = Encoded(o);

    // Built with true, the object reads the leading marker itself, so the whole encoding is passed
    // to it.
    CAmfSimpleObject back(true);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t left = 1;
    ASSERT_EQ(DecodeFrom(back, bytes, &left), 0);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(back.GetPropertyCount(), 4u);
    auto* app = dynamic_cast<CAmfString*>(back.GetProperty("app"));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetString(), "live");
    // The marker in front of a property's value is used to choose its type, so the decoded string
    // is one that handles its body alone.
    EXPECT_FALSE(app->WithMarker());
    EXPECT_EQ(dynamic_cast<CAmfNumber*>(back.GetProperty("audioCodecs"))->GetValue(), 3191);
    EXPECT_FALSE(dynamic_cast<CAmfBoolean*>(back.GetProperty("fpad"))->GetValue());
    auto* decodedInner = dynamic_cast<CAmfSimpleObject*>(back.GetProperty("inner"));
    ASSERT_NE(decodedInner, nullptr);
    EXPECT_EQ(decodedInner->GetType(), AMF_CLASS_OBJECT);
    EXPECT_EQ(decodedInner->GetClassName(), "Cls");
    EXPECT_EQ(dynamic_cast<CAmfNumber*>(decodedInner->GetProperty("n"))->GetValue(), 2);
    // Names are matched by case, and a name that is not there gives null.
    EXPECT_EQ(back.GetProperty("App"), nullptr);
}

TEST(AmfObject, EmptyObjectStillWritesTheEndMarker) {
    CAmfSimpleObject o(false);
    // The end marker is an empty name, length 00 00, followed by 09.
    EXPECT_EQ(Encoded(o), B("\x00\x00\x09", 3));
}

TEST(AmfObject, DataEndingWithoutTheEndMarkerDecodesWhatWasRead) {
    CAmfSimpleObject o;
    // The twelve bytes are exactly one property: three for the name, one marker and eight for the
    // double 2.0. Data that stops between properties counts as a complete object.
    EXPECT_EQ(DecodeFrom(o, B("\x00\x01x\x00\x40\x00\x00\x00\x00\x00\x00\x00", 12)), 0);
    ASSERT_EQ(o.GetPropertyCount(), 1u);
    EXPECT_EQ(dynamic_cast<CAmfNumber*>(o.GetProperty("x"))->GetValue(), 2.0);
}

TEST(AmfObject, NullAndUndefinedPropertiesStayWithoutValue) {
    CAmfSimpleObject o;
    EXPECT_EQ(DecodeFrom(o, B("\x00\x01n\x05\x00\x01u\x06\x00\x00\x09", 11)), 0);
    ASSERT_EQ(o.GetPropertyCount(), 2u);
    // GetProperty() returns null for an absent name too, so HasProperty() is what tells a property
    // without a value from a missing one.
    EXPECT_TRUE(o.HasProperty("n"));
    EXPECT_TRUE(o.HasProperty("u"));
    EXPECT_EQ(o.GetProperty("n"), nullptr);
    EXPECT_EQ(o.GetProperty("u"), nullptr);
    EXPECT_EQ(o.GetProperties()[0]->GetValue(), nullptr);
}

TEST(AmfObject, UnsupportedMarkerFailsTheObject) {
    // 17 is the marker of the byte array, which CreateAmfValue() supports when its third argument
    // is true; as an object's property it is refused like the others.
    for (uint8_t marker : {10, 13, 14, 15, 17}) {
        CAmfSimpleObject o;
        LogCapture log;
        // A good property first, "k" with the number 0, so that the failure happens with something
        // already read.
        std::string bytes = B("\x00\x01k\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
        bytes += B("\x00\x01z", 3);
        bytes.push_back(static_cast<char>(marker));
        bytes += B("\x00\x00\x00\x00\x00\x00\x09", 7);
        EXPECT_EQ(DecodeFrom(o, bytes), RV_ERROR_NOT_IMPLEMENTED) << int(marker);
        EXPECT_TRUE(log.Contains("CAmfSimpleKeyValue::Decode,don't support type=" + std::to_string(marker)));
        EXPECT_TRUE(log.Contains("CAmfSimpleKeyValue::Decode, name=z, amfType=" + std::to_string(marker)));
        // The property read before stays; the failing one is not added.
        EXPECT_EQ(o.GetPropertyCount(), 1u);
    }
}

TEST(AmfObject, DeepNestingIsRefused) {
    // 100 nested anonymous objects: "k" -> object -> "k" -> object ...
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += B("\x00\x01k\x03", 4);
    CAmfSimpleObject o;
    LogCapture log;
    // No end markers follow, but an object may end with its data, so the nesting has to be what
    // fails; the log line confirms it.
    EXPECT_EQ(DecodeFrom(o, bytes), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("nested too deep"));

    // Within the bound, nesting decodes.
    std::string shallow;
    for (int i = 0; i < 10; ++i)
        shallow += B("\x00\x01k\x03", 4);
    // Eleven end markers: ten for the nested objects and one for the outer one.
    for (int i = 0; i < 11; ++i)
        shallow += B("\x00\x00\x09", 3);
    CAmfSimpleObject ok;
    EXPECT_EQ(DecodeFrom(ok, shallow), 0);
}

TEST(AmfEcmaArray, CountFieldAsPeersExpectIt) {
    CAmfECMAArray empty;
    EXPECT_EQ(Encoded(empty), B("\x08\x00\x00\x00\x00\x00\x00\x09", 8));
    // Marker 1, count 4 and end marker 3; an empty array still writes all of them.
    EXPECT_EQ(empty.GetLength(), 8u);

    // One entry announces 0 entries: peers read entries up to the end marker.
    CAmfECMAArray one;
    one.AddNumber("a", 0);
    EXPECT_EQ(Encoded(one), B("\x08\x00\x00\x00\x00\x00\x01\x61\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x09", 20));

    CAmfECMAArray two;
    two.AddNumber("a", 0);
    two.AddBoolean("b", true);
    // Two entries announce 2, so the 0 for a single entry is a special case and not a count that
    // is one too low.
    EXPECT_EQ(Encoded(two).substr(0, 5), B("\x08\x00\x00\x00\x02", 5));
}

TEST(AmfEcmaArray, DecodesEntriesBeyondTheCount) {
    CAmfECMAArray a;
    std::string bytes = B("\x00\x00\x00\x00", 4);
    bytes += B("\x00\x01x\x01\x01", 5);
    bytes += B("\x00\x01y\x02\x00\x02hi", 8);
    bytes += B("\x00\x01z\x05", 4);
    bytes += B("\x00\x00\x09", 3);
    uint32_t left = 1;
    EXPECT_EQ(DecodeFrom(a, bytes, &left), 0);
    EXPECT_EQ(left, 0u);
    // GetCount() gives the number read from the data, not how many entries were found;
    // GetPropertyCount() gives the latter, and includes "z", whose value is null.
    EXPECT_EQ(a.GetCount(), 0u);
    ASSERT_EQ(a.GetPropertyCount(), 3u);
    EXPECT_EQ(dynamic_cast<CAmfString*>(a.GetProperty("y"))->GetString(), "hi");

    CAmfECMAArray counted;
    // The same entries behind a count of 2: the third one is still read, because the end marker
    // decides and not the count.
    std::string withCount = B("\x00\x00\x00\x02", 4) + bytes.substr(4);
    EXPECT_EQ(DecodeFrom(counted, withCount), 0);
    EXPECT_EQ(counted.GetPropertyCount(), 3u);
}

TEST(AmfEcmaArray, HugeCountEndsWithTheData) {
    CAmfECMAArray a;
    // The count claims 4294967295 entries but the data ends after one. That is an error here,
    // though the entry already read is kept.
    EXPECT_EQ(DecodeFrom(a, B("\xFF\xFF\xFF\xFF\x00\x01x\x01\x01", 9)), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(a.GetPropertyCount(), 1u);
}

TEST(Amf3ByteArray, LengthPrefixAsTwentyNineBitInteger) {
    struct Case {
        uint32_t length;
        std::string prefix;
    };
    // After the markers 11 and 0C comes the length doubled plus one, in groups of seven bits, high
    // group first. 63 gives 127, which fits one byte as 7F; 64 gives 129, which needs two, 81 01.
    // A fourth byte carries eight bits, as in the last case.
    const Case cases[] = {
        {0, B("\x11\x0C\x01", 3)},
        {63, B("\x11\x0C\x7F", 3)},
        {64, B("\x11\x0C\x81\x01", 4)},
        {8191, B("\x11\x0C\xFF\x7F", 4)},
        {8192, B("\x11\x0C\x81\x80\x01", 5)},
        {1048576, B("\x11\x0C\x80\xC0\x80\x01", 6)},
    };
    for (const Case& c : cases) {
        // One byte more than needed, so that data() points at real storage for length 0 too. 5A is
        // the letter Z compared below.
        std::vector<uint8_t> data(c.length + 1, 0x5A);
        CAmf3ByteArray a;
        a.SetBuffer(data.data(), c.length);
        std::string bytes = Encoded(a, c.length + 16);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.length;
        CAmf3ByteArray back;
        if (c.length == 0) {
            EXPECT_EQ(DecodeFrom(back, bytes.substr(1)), 0);
            // An empty array decodes without error but leaves no buffer, so a null buffer is not a
            // sign of failure.
            EXPECT_EQ(back.GetBuffer(), nullptr);
            continue;
        }
        ASSERT_EQ(DecodeFrom(back, bytes.substr(1)), 0) << c.length;
        ASSERT_EQ(back.GetBufferLength(), c.length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetBuffer()), c.length),
                  std::string(c.length, 'Z'));
    }
}

TEST(Amf3ByteArray, U29RoundTripsAndSignExtendsTheFourByteForm) {
    // Each value with the bytes its form takes: 7 bits a byte for three bytes, the fourth byte whole.
    const std::pair<uint32_t, uint32_t> cases[] = {{0u, 1},       {1u, 1},       {0x7Fu, 1},
                                                 {0x80u, 2},    {0x3FFFu, 2},  {0x4000u, 3},
                                                 {0x1FFFFFu, 3}, {0x200000u, 4}, {0x0FFFFFFFu, 4}};
    for (const auto& [v, length] : cases) {
        CFlashStream s(8);
        ASSERT_EQ(CAmf3ByteArray::WriteU29(v, s), 0);
        EXPECT_EQ(s.GetLength(), length) << v;
        EXPECT_EQ(CAmf3ByteArray::U29Size(v), length) << v;
        // Starts at -1 so that the value 0 is seen to be really read.
        int32_t back = -1;
        ASSERT_EQ(CAmf3ByteArray::ReadU29(back, s), 0);
        EXPECT_EQ(static_cast<uint32_t>(back), v);
    }
    CFlashStream s(8);
    // All 29 bits are set, and bit 28 is taken as the sign, which gives -1. 0x0FFFFFFF above has
    // that bit clear and stays positive.
    ASSERT_EQ(CAmf3ByteArray::WriteU29(0x1FFFFFFF, s), 0);
    int32_t back = 0;
    ASSERT_EQ(CAmf3ByteArray::ReadU29(back, s), 0);
    EXPECT_EQ(back, -1);
}

TEST(Amf3ByteArray, WrongAmf3MarkerAndMissingBufferFail) {
    CAmf3ByteArray a;
    LogCapture log;
    EXPECT_EQ(DecodeFrom(a, B("\x0A\x03x", 3)), RV_ERROR_NOT_IMPLEMENTED);
    EXPECT_TRUE(log.Contains("Assert failed: byType == 12"));
    CFlashStream s(16);
    // The refused decode left no buffer, so encoding fails as well, and it does so before the
    // marker is written: the stream stays empty.
    EXPECT_NE(a.Encode(s), 0);
    EXPECT_TRUE(log.Contains("Assert failed: m_buf"));
    EXPECT_EQ(s.GetLength(), 0u);
}

TEST(AmfValues, FailedMarkerWriteStopsBeforeTheBody) {
    // With no room at all, the marker is the first write to fail, and its error code is what
    // Encode() returns.
    CFlashStream s(0);
    LogCapture log;
    CAmfNumber n(2);
    EXPECT_EQ(n.Encode(s), RV_ERROR_WRONG_STATUS);
    EXPECT_TRUE(log.Contains("platform/flash1/amf/amf:"));
    EXPECT_TRUE(log.Contains("Assert failed: RV_SUCCEEDED(rv)"));
    CAmfBoolean b(true);
    EXPECT_EQ(b.Encode(s), RV_ERROR_WRONG_STATUS);
}

TEST(AmfValues, CreateByMarker) {
    struct Case {
        uint8_t marker;
        bool supported;
        bool hasValue;
    };
    // 5 and 6, null and undefined, are supported but have no value object. A caller must therefore
    // look at the flag, not at the pointer, to tell them from an unknown marker such as 9, which
    // ends an object and is no value.
    const Case cases[] = {{0, true, true},   {1, true, true},   {2, true, true},   {3, true, true},
                          {4, true, true},   {5, true, false},  {6, true, false},  {7, true, true},
                          {8, true, true},   {9, false, false}, {10, false, false}, {11, true, true},
                          {12, true, true},  {13, false, false}, {16, true, true}, {17, false, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a call that left the flag alone would
        // fail.
        bool supported = !c.supported;
        auto v = CreateAmfValue(c.marker, supported);
        EXPECT_EQ(supported, c.supported) << int(c.marker);
        EXPECT_EQ(v != nullptr, c.hasValue) << int(c.marker);
        if (v) {
            EXPECT_EQ(v->GetType(), c.marker);
        }
    }
    bool supported = false;
    // With the third argument true, marker 17 is accepted and makes the AMF3 value that the same
    // marker was refused above.
    auto bytes = CreateAmfValue(17, supported, true);
    EXPECT_TRUE(supported);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->GetType(), AMF_AVMPLUS_OBJECT);
}

}  // namespace
