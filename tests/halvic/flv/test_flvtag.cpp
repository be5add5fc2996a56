/*
 * Checks how FLV file headers, tags and metadata are encoded and decoded, against hand-written
 * bytes and against ffprobe. A tag is 11 header bytes, the body and a 4-byte big-endian trailer
 * that must equal 11 plus the body size; many expected numbers below follow from that. DecodeTag
 * runs raw bytes through a CFlashStream and reports the return code and what is left unread. The
 * later tests read tags with CFlvReader or build them through SetData and Encode, and let ffprobe
 * judge the file written out.
 */
#include <gtest/gtest.h>

#include <string>

#include "amf.h"
#include "demo/live/ProgramRunner.h"
#include "flv_test_support.h"
#include "logcapture.h"
#include "ucflvtag.h"

namespace {

using flvtest::B;

// A tag decoded from the bytes (header and, unless header-only, body).
struct Decoded {
    CSmartPointer<CUCFlvTag> tag{new CUCFlvTag};
    int rv = 0;
    // Bytes still unread after Decode, which shows how far decoding got before it stopped.
    uint32_t left = 0;
};

Decoded DecodeTag(const std::string& bytes, bool headerOnly = false) {
    Decoded d;
    CDataPackage p(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    CFlashStream s(&p, false);
    d.rv = d.tag->Decode(s, headerOnly);
    d.left = s.GetLength();
    return d;
}

TEST(FlvFileHeader, FlagsAndVersionByStreamCount) {
    struct Case {
        uint32_t audio, video;
        uint8_t version, flags;
    };
    // One audio stream sets 0x04, a second adds 0x02 and a third 0x08. Video sets 0x01 and puts
    // its count minus one in the high nibble, so 16 streams give 0xF1. Three audio and two video
    // streams make 0x0E | 0x11 = 0x1F. The version is 2 once either count exceeds one.
    const Case cases[] = {{1, 1, 1, 0x05}, {2, 1, 2, 0x07}, {3, 2, 2, 0x1F}, {0, 0, 1, 0x00},
                          {1, 0, 1, 0x04}, {0, 1, 1, 0x01}, {0, 2, 2, 0x11}, {0, 16, 2, 0xF1}};
    for (const Case& c : cases) {
        CFlvFileHeader h(c.audio, c.video);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.m_signature), 3), "FLV");
        EXPECT_EQ(h.m_version, c.version) << c.audio << "/" << c.video;
        EXPECT_EQ(h.m_flags, c.flags) << c.audio << "/" << c.video;
        EXPECT_EQ(h.m_dwDataOffset, 9u);
    }
}

TEST(FlvFileHeader, TooManyStreamsAreLoggedAndBounded) {
    LogCapture log;
    // Counts over the limit are logged and still give a header: four audio streams leave the flags
    // of two, seventeen video streams the flags of one.
    CFlvFileHeader audio(4, 0);
    EXPECT_EQ(audio.m_flags, 0x06);
    EXPECT_TRUE(log.Contains("Assert failed: dwAudioNum <=3"));
    CFlvFileHeader video(0, 17);
    EXPECT_EQ(video.m_flags, 0x01);
    EXPECT_TRUE(log.Contains("Assert failed: dwVedioNumber <=16"));
}

TEST(FlvFileHeader, EncodesAndDecodesThirteenBytes) {
    CFlashStream out(32);
    ASSERT_EQ(CFlvFileHeader(1, 1).Encode(out), 0);
    EXPECT_EQ(out.GetPackage()->FlattenPackage(), B("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13));
    CFlvFileHeader back(0, 0);
    ASSERT_EQ(back.Decode(out), 0);
    EXPECT_EQ(back.m_version, 1);
    EXPECT_EQ(back.m_flags, 0x05);
    EXPECT_EQ(back.m_dwDataOffset, 9u);

    // One byte short: the 9 header bytes are there, but only 3 of the 4 zero bytes after them, and
    // Decode wants the full 13.
    CDataPackage shortHeader(12, "FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00", 0, 12);
    CFlashStream in(&shortHeader, false);
    EXPECT_EQ(back.Decode(in), RV_ERROR_WRONG_STATUS);
}

TEST(FlvTag, DecodesHeaderBodyAndTrailer) {
    const std::string bytes = B("\x09\x00\x00\x03\x12\x34\x56\x00\x00\x00\x07" "abc" "\x00\x00\x00\x0E", 18);
    Decoded d = DecodeTag(bytes);
    ASSERT_EQ(d.rv, 0);
    EXPECT_EQ(d.left, 0u);
    EXPECT_EQ(d.tag->GetTagType(), FLV_TAG_VIDEO);
    EXPECT_EQ(d.tag->GetDataSize(), 3u);
    EXPECT_EQ(d.tag->GetTimeStamp(), 0x123456u);
    EXPECT_EQ(d.tag->GetStreamId(), 7u);
    ASSERT_NE(d.tag->GetData(), nullptr);
    EXPECT_EQ(d.tag->GetData()->FlattenPackage(), "abc");
}

TEST(FlvTag, TypesAndTrailers) {
    struct Case {
        const char* name;
        std::string bytes;
        int rv;
    };
    // The checks after the loop pick cases[0] and cases[2] by index, so new cases belong at the
    // end. The mismatched trailer says 11 where a one-byte body needs 12, and the last case
    // declares 0x1000 = 4096 body bytes but carries 3. Running out of data gives
    // RV_ERROR_WRONG_STATUS, wrong content RV_ERROR_FAILURE.
    const Case cases[] = {
        {"script data", B("\x12\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00" "x" "\x00\x00\x00\x0C", 16), 0},
        {"empty body, trailer 11", B("\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00" "\x00\x00\x00\x0B", 15), 0},
        {"type 0x0A", B("\x0A\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00" "x" "\x00\x00\x00\x0C", 16), RV_ERROR_FAILURE},
        {"trailer mismatch", B("\x08\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00" "x" "\x00\x00\x00\x0B", 16), RV_ERROR_FAILURE},
        {"header cut short", B("\x08\x00\x00\x01\x00\x00\x00", 7), RV_ERROR_WRONG_STATUS},
        {"body beyond the data", B("\x08\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00" "xyz", 14), RV_ERROR_WRONG_STATUS},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeTag(c.bytes);
        EXPECT_EQ(d.rv, c.rv) << c.name;
    }
    // The rejected type is kept; nothing after it is read.
    Decoded rejected = DecodeTag(cases[2].bytes);
    EXPECT_EQ(rejected.tag->GetTagType(), 0x0A);
    // Of the 16 bytes only the type byte was consumed.
    EXPECT_EQ(rejected.left, 15u);
    // An empty body still has its trailer checked; the header-only form stops
    // after 11 bytes.
    Decoded headerOnly = DecodeTag(cases[0].bytes, true);
    EXPECT_EQ(headerOnly.rv, 0);
    EXPECT_EQ(headerOnly.left, 5u);
    EXPECT_EQ(headerOnly.tag->GetData(), nullptr);
}

TEST(FlvTag, EmptyBodyIsAcceptedAndItsTrailerChecked) {
    Decoded d = DecodeTag(B("\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 11), true);
    ASSERT_EQ(d.rv, 0);
    // The tag keeps body size 0 from the header-only call, so DecodeData is given a stream that
    // starts right at the trailer. Without a body the trailer must still be 11; 12 is refused.
    CDataPackage trailer(4, "\x00\x00\x00\x0B", 0, 4);
    CFlashStream s(&trailer, false);
    EXPECT_EQ(d.tag->DecodeData(s), 0);
    EXPECT_EQ(d.tag->GetData(), nullptr);
    CDataPackage wrong(4, "\x00\x00\x00\x0C", 0, 4);
    CFlashStream w(&wrong, false);
    EXPECT_EQ(d.tag->DecodeData(w), RV_ERROR_FAILURE);
}

TEST(FlvTag, TimeStampExtension) {
    // The header's eighth byte holds the top 8 bits of the timestamp, behind the lower 24: 0x7F
    // and 0xABCDEF make 0x7FABCDEF. SetTimeStamp splits its value the same way, which leaves 0x12
    // in the extension.
    Decoded d = DecodeTag(B("\x08\x00\x00\x00\xAB\xCD\xEF\x7F\x00\x00\x00", 11), true);
    ASSERT_EQ(d.rv, 0);
    EXPECT_EQ(d.tag->GetTimeStamp(), 0x7FABCDEFu);
    Decoded plain = DecodeTag(B("\x08\x00\x00\x00\xAB\xCD\xEF\x00\x00\x00\x00", 11), true);
    EXPECT_EQ(plain.tag->GetTimeStamp(), 0xABCDEFu);

    CSmartPointer<CUCFlvTag> t(new CUCFlvTag);
    t->SetTimeStamp(0x12345678);
    EXPECT_EQ(t->GetTimeStampExt(), 0x12);
    EXPECT_EQ(t->GetTimeStamp(), 0x12345678u);
}

TEST(FlvTag, BodySharesTheStreamsMemory) {
    std::string bytes = B("\x08\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00" "hi" "\x00\x00\x00\x0D", 17);
    CDataPackage p(static_cast<uint32_t>(bytes.size()), nullptr, 0, 0);
    ASSERT_EQ(p.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    CSmartPointer<CUCFlvTag> tag(new CUCFlvTag);
    CFlashStream s(&p, false);
    ASSERT_EQ(tag->Decode(s, false), 0);
    // The body must point into the package, right behind the 11 header bytes, and not at a copy.
    EXPECT_EQ(tag->GetData()->GetReadPtr(), p.GetBeginPtr() + 11);
}

TEST(FlvTag, BodyFlags) {
    uint8_t format = 0, rate = 0, is8Bit = 9, mono = 9;
    // 0xAF is 1010 11 1 1 in bits: format 10, rate 3, then two set bits that come out as is8Bit 0
    // and mono 0. Both outputs are the inverse of their bit, so 0xB0, with the bits clear, gives 1
    // and 1. Starting them at 9 keeps an output left unwritten from passing as 0.
    ParseFlvAudioFlags(0xAF, format, rate, is8Bit, mono);
    EXPECT_EQ(format, 10);
    EXPECT_EQ(rate, 3);
    EXPECT_EQ(is8Bit, 0);
    EXPECT_EQ(mono, 0);
    ParseFlvAudioFlags(0xB0, format, rate, is8Bit, mono);
    EXPECT_EQ(format, 11);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(is8Bit, 1);
    EXPECT_EQ(mono, 1);
    uint8_t frame = 0, codec = 0;
    ParseFlvVideoFlags(0x17, frame, codec);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(codec, 7);
    ParseFlvVideoFlags(0x27, frame, codec);
    EXPECT_EQ(frame, 2);
}

TEST(MemoryBuffer, GrowsByTheLargerOfTheAppendAndOneKilobyte) {
    CMemoryBuffer b;
    EXPECT_EQ(b.GetCapacity(), 1024u);
    EXPECT_EQ(b.GetLength(), 0u);
    std::string big(3000, 'x');
    uint32_t written = 0;
    EXPECT_EQ(b.Append(big.data(), 3000, &written), 0);
    EXPECT_EQ(written, 3000u);
    // 1024 + 3000: the capacity grows by the whole append, not just by the 1976 bytes lacking.
    EXPECT_EQ(b.GetCapacity(), 4024u);
    EXPECT_EQ(b.Append("abc", 3), 0);
    EXPECT_EQ(b.GetLength(), 3003u);
    EXPECT_EQ(std::string(b.GetData() + 3000, 3), "abc");
    std::string fill(1022, 'y');
    // 3003 + 1022 = 4025, one byte over the capacity of 4024. As 1022 is less than one kilobyte,
    // the buffer grows by 1024 to 5048.
    EXPECT_EQ(b.Append(fill.data(), 1022), 0);
    EXPECT_EQ(b.GetCapacity(), 5048u);
}

// What we write ffprobe must read back as the packets of the source file.
TEST(FlvTag, WrittenFileReadsBackInFfprobe) {
    const std::string& clip = flvtest::H264AacClip();
    CFlvReader reader;
    ASSERT_EQ(reader.Open(clip, true, false, true), 0);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);

    flvtest::TempFolder folder;
    const std::string out = folder.File("copy.flv");
    CFlashStream headerOut(CFlvFileHeader::kSize);
    ASSERT_EQ(CFlvFileHeader(1, 1).Encode(headerOut), 0);
    std::string written = headerOut.GetPackage()->FlattenPackage();
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        if (reader.GetNextTag(tag) != 0 || !tag)
            break;
        CSmartPointer<CUCFlvTag> copy(new CUCFlvTag);
        copy->SetTagType(tag->GetTagType());
        copy->SetTimeStamp(tag->GetTimeStamp());
        copy->SetStreamId(tag->GetStreamId());
        // SetData must come before tagOut is sized, because it gives the copy the data size that
        // GetDataSize returns.
        ASSERT_EQ(copy->SetData(tag->GetData()), 0);
        CFlashStream tagOut(CUCFlvTag::kHeaderSize + copy->GetDataSize() + CUCFlvTag::kTrailerSize);
        ASSERT_EQ(copy->Encode(tagOut), 0);
        written += tagOut.GetPackage()->FlattenPackage();
    }
    flvtest::WriteFile(out, written);
    // The byte comparison also catches a loop that stopped early on an error, since the loop ends
    // the same way for an error and for a null tag.
    EXPECT_EQ(written, flvtest::ReadFile(clip));

    flvtest::ExpectSamePackets(flvtest::ProbePackets(clip), flvtest::ProbePackets(out));
    const std::string streams =
        hvtest::RunFfprobe({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", out});
    EXPECT_NE(streams.find("h264,64,48"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
}

// The script tag ffmpeg writes decodes with our AMF reader to what ffprobe reports.
TEST(FlvTag, OnMetaDataMatchesFfprobe) {
    const std::string& clip = flvtest::H264AacClip();
    CFlvReader reader;
    ASSERT_EQ(reader.Open(clip, true, false, true), 0);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);
    CSmartPointer<CUCFlvTag> tag;
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    ASSERT_EQ(tag->GetTagType(), FLV_TAG_SCRIPT);
    CFlashStream s(tag->GetData(), true);
    CAmfString name("");
    ASSERT_EQ(name.Decode(s), 0);
    EXPECT_EQ(name.GetString(), "onMetaData");
    uint8_t marker = 0;
    // The array's type marker is consumed here by hand, so that meta.Decode starts right behind
    // it.
    ASSERT_EQ(s.ReadUI8(marker), 0);
    ASSERT_EQ(marker, AMF_ECMA_ARRAY);
    CAmfECMAArray meta;
    ASSERT_EQ(meta.Decode(s), 0);
    EXPECT_TRUE(s.IsEnd());
    // EXPECT is used because ASSERT cannot stand in a lambda that returns a value. A property that
    // is missing or not a number makes the cast null, and the -1 returned then fails the
    // comparisons below without a null dereference.
    auto number = [&](const char* key) {
        auto* n = dynamic_cast<CAmfNumber*>(meta.GetProperty(key));
        EXPECT_NE(n, nullptr) << key;
        return n ? n->GetValue() : -1;
    };
    const std::string probe = hvtest::RunFfprobe(
        {"-select_streams", "v", "-show_entries", "stream=width,height", "-of", "csv=p=0", clip});
    // Only ffprobe's first line counts, without its line end, which may be \r\n or \n. The casts
    // to int matter because std::to_string on a double would print 64.000000.
    EXPECT_EQ(probe.substr(0, probe.find_first_of("\r\n")),
              std::to_string(static_cast<int>(number("width"))) + "," + std::to_string(static_cast<int>(number("height"))));
    const std::string duration =
        hvtest::RunFfprobe({"-show_entries", "format=duration", "-of", "csv=p=0", clip});
    EXPECT_NEAR(number("duration"), std::stod(duration), 0.1);
    EXPECT_EQ(number("videocodecid"), 7);
    EXPECT_EQ(number("audiocodecid"), 10);
    EXPECT_EQ(meta.GetCount(), meta.GetPropertyCount());
}

}  // namespace

namespace {

// A script tag carrying "onMetaData" and the array, as a whole tag.
std::string MetaDataTag(const CAmfECMAArray& meta) {
    CAmfString name("onMetaData");
    // The two values lie back to back in the body, so the stream is sized by the sum of their
    // lengths.
    CFlashStream body(name.GetLength() + meta.GetLength());
    EXPECT_EQ(name.Encode(body), 0);
    EXPECT_EQ(meta.Encode(body), 0);
    CSmartPointer<CUCFlvTag> tag(new CUCFlvTag);
    tag->SetTagType(FLV_TAG_SCRIPT);
    EXPECT_EQ(tag->SetData(body.GetPackage()), 0);
    CFlashStream out(CUCFlvTag::kHeaderSize + tag->GetDataSize() + CUCFlvTag::kTrailerSize);
    EXPECT_EQ(tag->Encode(out), 0);
    return out.GetPackage()->FlattenPackage();
}

// Our metadata, the one-entry array with its count of 0 included, reads back
// in ffprobe; the media after it still plays.
TEST(FlvTag, WrittenMetaDataReadsBackInFfprobe) {
    const std::string clip = flvtest::ReadFile(flvtest::H264AacClip());
    const auto offsets = flvtest::TagOffsets(clip);
    ASSERT_GE(offsets.size(), 2u);
    const std::string media = clip.substr(offsets[1]);  // without ffmpeg's own metadata
    flvtest::TempFolder folder;

    CAmfECMAArray one;
    one.AddString("comment", "made by the core");
    CAmfECMAArray several;
    several.AddString("comment", "several entries");
    several.AddString("title", "lecture");
    several.AddNumber("width", 64);

    struct Case {
        const CAmfECMAArray* meta;
        std::vector<std::string> tags;
    };
    const Case cases[] = {{&one, {"comment=made by the core"}},
                          {&several, {"comment=several entries", "title=lecture"}}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder.File("meta" + std::to_string(n++) + ".flv");
        // The clip's 13 header bytes, our script tag, then the clip from its second tag on, so our
        // tag takes the place of the first one.
        flvtest::WriteFile(path, clip.substr(0, 13) + MetaDataTag(*c.meta) + media);
        const std::string probe = hvtest::RunFfprobe({"-show_entries", "format_tags", "-of", "flat", path});
        for (const std::string& t : c.tags) {
            // Splitting at the first '=' lets comment=made by the core be looked up in ffprobe's
            // flat form, format.tags.comment="made by the core".
            const std::string key = t.substr(0, t.find('='));
            const std::string value = t.substr(t.find('=') + 1);
            EXPECT_NE(probe.find("format.tags." + key + "=\"" + value + "\""), std::string::npos) << probe;
        }
        // An equal packet count shows that the exchanged script tag did not cost ffprobe a media
        // packet behind it.
        EXPECT_EQ(flvtest::ProbePackets(path).size(), flvtest::ProbePackets(flvtest::H264AacClip()).size());
    }
}

}  // namespace
