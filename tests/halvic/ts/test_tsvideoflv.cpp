// H.264 repackaging: NAL units from the transport stream reader into FLV AVC
// payloads, and FLV AVC payloads into Annex-B access units; both ends
// checked by ffprobe decoding what we wrote.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "ts_stream_support.h"
#include "tsreader.h"
#include "tsvideoflv.h"

using namespace tstest;

namespace {

struct Output {
    int rv = -1;
    int kind = -1;
    Bytes data;
};

// An empty unit is passed on as a null package. A package that comes back is the caller's to
// release, and its bytes are copied out before DestroyPackage.
Output Transfer(CTs2FlvH264& ioConverter, int inType, const Bytes& inUnit)
{
    Output out;
    CDataPackage unit(static_cast<uint32_t>(inUnit.size()), inUnit.data(), 0, static_cast<uint32_t>(inUnit.size()));
    CDataPackage* result = nullptr;
    out.rv = ioConverter.Transfer(inType, inUnit.empty() ? nullptr : &unit, out.kind, result);
    if (result) {
        out.data = result->FlattenPackage();
        result->DestroyPackage();
    }
    return out;
}

// Copies the converter's output at once. An empty result is normal for a sequence header and means
// refusal for a frame.
Bytes Pack(CFlv2TsH264& ioConverter, int inKind, const Bytes& inPayload)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    ioConverter.PackNalus(inKind, reinterpret_cast<const uint8_t*>(inPayload.data()),
                          static_cast<uint32_t>(inPayload.size()), data, length);
    return data ? Bytes(reinterpret_cast<const char*>(data), length) : Bytes();
}

Bytes Be16(size_t inValue)
{
    return Bytes{static_cast<char>(inValue >> 8), static_cast<char>(inValue)};
}

// One unit as FLV carries it, behind a big-endian length that leaves out its own four bytes: a
// five-byte unit gets 00 00 00 05.
Bytes Avc(const Bytes& inNal)
{
    const size_t n = inNal.size();
    return Bytes{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                 static_cast<char>(n)} +
           inNal;
}

// The decoder configuration record: 11 bytes around one SPS and one PPS. FF announces four-byte
// unit lengths, E1 one SPS, the later 01 one PPS. The bytes 64 00 0A match kSps and stay the same
// whatever SPS is passed in.
Bytes Config(const Bytes& inSps, const Bytes& inPps)
{
    return Hex("01 64 00 0A FF E1") + Be16(inSps.size()) + inSps + Hex("01") + Be16(inPps.size()) + inPps;
}

// Eight bytes, and kPps has four, hence the 00 08 and 00 04 in the expected records.
const Bytes kSps = Hex("67 64 00 0A AC 72 84 44");
const Bytes kPps = Hex("68 EE 3C 80");
const Bytes kStart = Hex("00 00 00 01");

}  // namespace

TEST(Ts2FlvH264, ParameterSetsBecomeASequenceHeaderOnceBothAreKnown)
{
    CTs2FlvH264 converter;
    Output sps = Transfer(converter, 7, kSps);
    EXPECT_EQ(RV_ERROR_FAILURE, sps.rv);
    EXPECT_TRUE(sps.data.empty());

    Output header = Transfer(converter, 8, kPps);
    ASSERT_EQ(0, header.rv);
    EXPECT_EQ(AVC_SEQUENCE_HEADER, header.kind);
    EXPECT_EQ(Hex("01 64 00 0A FF E1 00 08") + kSps + Hex("01 00 04") + kPps, header.data);

    // With a PPS already stored, a new SPS alone is enough for a new header. Its bytes 42 C0 1E
    // replace the old profile and level, and the stored PPS is used again.
    const Bytes newSps = Hex("67 42 C0 1E 95 A0 50");
    Output again = Transfer(converter, 7, newSps);
    ASSERT_EQ(0, again.rv);
    EXPECT_EQ(Hex("01 42 C0 1E FF E1 00 07") + newSps + Hex("01 00 04") + kPps, again.data);
}

TEST(Ts2FlvH264, SlicesBecomeLengthPrefixedFrames)
{
    CTs2FlvH264 converter;
    // 1 + 999 bytes make 1000, which is 03 E8 in the prefix, and 1004 with the prefix. No
    // parameter sets have been given: slices are converted without them.
    const Bytes idr = Hex("65") + Bytes(999, 'k');
    Output key = Transfer(converter, 5, idr);
    ASSERT_EQ(0, key.rv);
    EXPECT_EQ(AVC_KEY_FRAME, key.kind);
    ASSERT_EQ(1004u, key.data.size());
    EXPECT_EQ(Hex("00 00 03 E8"), key.data.substr(0, 4));
    EXPECT_EQ(idr, key.data.substr(4));

    Output inter = Transfer(converter, 1, Hex("41 9A 02"));
    ASSERT_EQ(0, inter.rv);
    EXPECT_EQ(AVC_INTER_FRAME, inter.kind);
    EXPECT_EQ(Hex("00 00 00 03 41 9A 02"), inter.data);

    // A unit whose bytes lie in several blocks, as the reader joins them.
    CDataPackage first(2, "\x65\x01", 0, 2);
    // The length has to cover the whole chain: 2 + 2 bytes give 00 00 00 04. The temporary dies at
    // the end of this statement, so its duplicate is what gets appended.
    CDataPackage* second = CDataPackage(2, "\x65\x02", CDataPackage::OWN_MEMORY, 2).DuplicatePackage();
    first.Append(second);
    CDataPackage* result = nullptr;
    int kind = -1;
    ASSERT_EQ(0, converter.Transfer(5, &first, kind, result));
    EXPECT_EQ(Hex("00 00 00 04 65 01 65 02"), result->FlattenPackage());
    result->DestroyPackage();
    second->DestroyPackage();
}

TEST(Ts2FlvH264, OtherUnitsAndEmptyUnitsGiveNothing)
{
    CTs2FlvH264 converter;
    LogCapture log;
    Output sei = Transfer(converter, 6, Hex("06 05 01 02"));
    EXPECT_EQ(RV_ERROR_FAILURE, sei.rv);
    EXPECT_TRUE(sei.data.empty());
    // The match stops at 0x because the address differs from run to run.
    EXPECT_TRUE(log.Contains("CTs2FlvH264::Transfer, type=6 this=0x"));

    Output empty = Transfer(converter, 5, Bytes());
    EXPECT_EQ(RV_ERROR_FAILURE, empty.rv);
    // The text holds the assert's place in tsvideoflv.cpp, here and in some checks below, so
    // moving code there means updating these strings.
    EXPECT_TRUE(log.Contains("tsvideoflv.cpp:19 Assert failed: dwLen > 0"));
}

TEST(Ts2FlvH264, ShortSpsIsLoggedAndLongParameterSetsAreRefused)
{
    CTs2FlvH264 converter;
    LogCapture log;
    Transfer(converter, 7, Hex("67 42 00"));
    Output header = Transfer(converter, 8, kPps);
    ASSERT_EQ(0, header.rv);
    EXPECT_TRUE(log.Contains("tsvideoflv.cpp:46 Assert failed: dwLen > 4"));
    // A three-byte SPS is still used: 42 and 00 are copied, and the missing fourth byte shows as
    // 00 in the record.
    EXPECT_EQ(Hex("01 42 00 00 FF E1 00 03 67 42 00 01 00 04") + kPps, header.data);

    // SPS and PPS above what the record holds.
    Transfer(converter, 7, Hex("67 64 00 0A") + Bytes(996, 'x'));
    // 1000 + 20 and the record's own 11 bytes are 1031, above the limit of 1024. The SPS stays
    // stored after the refusal, so the next PPS alone completes a record: 1000 + 13 + 11 = 1024.
    Output refused = Transfer(converter, 8, Bytes(20, 'p'));
    EXPECT_EQ(RV_ERROR_FAILURE, refused.rv);
    EXPECT_TRUE(refused.data.empty());
    EXPECT_TRUE(log.Contains("CTs2FlvH264::Transfer, parameter sets too long, sps=1000, pps=20"));
    // Exactly at the limit it is built.
    Output fits = Transfer(converter, 8, Bytes(13, 'p'));
    ASSERT_EQ(0, fits.rv);
    EXPECT_EQ(CTs2FlvH264::kMaxSequenceHeader, fits.data.size());
}

TEST(Flv2TsH264, KeyFrameGetsTheParameterSetsAndKeepsOnlySlices)
{
    CFlv2TsH264 converter;
    EXPECT_TRUE(Pack(converter, AVC_SEQUENCE_HEADER, Config(kSps, kPps)).empty());
    // The prefix ends in a start code, so the first slice of a key frame can follow it directly.
    EXPECT_EQ(kStart + kSps + kStart + kPps + kStart, converter.GetPrefix());

    const Bytes slice1 = Hex("65 88 84 00 11");
    const Bytes slice2 = Hex("65 00 22 33");
    // The SEI and the frame's own parameter sets are dropped; the sets in the output come from the
    // prefix alone. slice1 uses the start code that ends the prefix and slice2 gets one of its
    // own.
    const Bytes key = Avc(Hex("06 05 02 AA BB")) + Avc(kSps) + Avc(kPps) + Avc(slice1) + Avc(slice2);
    EXPECT_EQ(converter.GetPrefix() + slice1 + kStart + slice2, Pack(converter, AVC_KEY_FRAME, key));

    const Bytes inter = Hex("41 9A 02 03");
    EXPECT_EQ(kStart + inter, Pack(converter, AVC_INTER_FRAME, Avc(Hex("09 F0")) + Avc(inter)));

    // Without a slice the last unit is taken with all that is left.
    EXPECT_EQ(kStart + Hex("06 05 02 AA BB"), Pack(converter, AVC_INTER_FRAME, Avc(Hex("06 05 02 AA BB"))));
}

TEST(Flv2TsH264, FramesBeforeASequenceHeaderAndShortPayloadsGiveNothing)
{
    CFlv2TsH264 converter;
    LogCapture log;
    // This payload is long enough, so it is the missing prefix that stops it. The three bytes
    // below fail on the length check: they cannot hold a four-byte length and a unit.
    EXPECT_TRUE(Pack(converter, AVC_INTER_FRAME, Avc(Hex("41 9A 02 03"))).empty());
    EXPECT_TRUE(log.Contains("tsvideoflv.cpp:167 Assert failed: !m_strPPS_SPS.empty()"));
    EXPECT_TRUE(Pack(converter, AVC_KEY_FRAME, Hex("00 00 00")).empty());
    EXPECT_TRUE(log.Contains("tsvideoflv.cpp:158 Assert failed: buf && dwLen> 4"));
}

TEST(Flv2TsH264, DeclaredLengthsAreCheckedBeforeUse)
{
    CFlv2TsH264 converter;
    Pack(converter, AVC_SEQUENCE_HEADER, Config(kSps, kPps));
    const Bytes goodPrefix = converter.GetPrefix();
    LogCapture log;
    // First NAL length past the payload.
    EXPECT_TRUE(Pack(converter, AVC_KEY_FRAME, Hex("00 00 00 10 65 01 02")).empty());
    EXPECT_TRUE(log.Contains("Assert failed: dwAVCLen <= dwLen -4"));
    // A later unit's length past the payload: that unit ends with the payload.
    EXPECT_EQ(goodPrefix + Hex("65 05 06"),
              Pack(converter, AVC_KEY_FRAME, Avc(Hex("06 05 01 02")) + Hex("00 00 FF FF 65 05 06")));
    // The same after a slice: the rest starts with the bad length and is dropped.
    log.Clear();
    // Here a slice has been found already: it is kept, and just the rest, with 65535 bytes
    // declared and 3 left, is thrown away.
    EXPECT_EQ(kStart + Hex("41 01 02 03"),
              Pack(converter, AVC_INTER_FRAME, Avc(Hex("41 01 02 03")) + Hex("00 00 FF FF 41 05 06")));
    EXPECT_TRUE(log.Contains("Assert failed: dwAVCLen <= dwLen -4"));

    struct Case {
        const char* name;
        Bytes record;
        const char* assertion;
    };
    // For the PPS past the end, the record has 23 bytes and the PPS begins at 19, so 9 declared
    // bytes would reach 28. An SPS of 128 and a PPS of 65 bytes are the first sizes above their
    // limits.
    const Case cases[] = {
        {"too short", Hex("01 64 00 0A FF E1 00 08"), "dwLen > 8"},
        {"empty SPS", Hex("01 64 00 0A FF E1 00 00 01 00 04") + kPps, "nSPSLen > 0"},
        {"SPS up to the end, no PPS length", Hex("01 64 00 0A FF E1 00 08") + kSps + Hex("01"),
         "dwLen > (nSPSLen + 8)"},
        {"SPS length past the end", Hex("01 64 00 0A FF E1 10 00") + kSps, "dwLen > (nSPSLen + 8)"},
        {"SPS of 128 bytes", Config(Bytes(128, 's'), kPps), "nSPSLen < 128"},
        {"PPS past the end", Hex("01 64 00 0A FF E1 00 08") + kSps + Hex("01 00 09") + kPps, "dwLen >= nPos + nPPS"},
        {"PPS above 64 bytes", Config(kSps, Bytes(65, 'p')), "nPPS <= 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases expect the same text, so a message left from an earlier one would let a later
        // one pass.
        log.Clear();
        Pack(converter, AVC_SEQUENCE_HEADER, c.record);
        EXPECT_TRUE(log.Contains(std::string("Assert failed: ") + c.assertion));
        EXPECT_EQ(goodPrefix, converter.GetPrefix());
    }
    // Parameter sets that do not fit the prefix leave it empty.
    for (auto [sps, pps] : {std::pair<size_t, size_t>{124, 2}, std::pair<size_t, size_t>{100, 20}}) {
        log.Clear();
        Pack(converter, AVC_SEQUENCE_HEADER, Config(Bytes(sps, 's'), Bytes(pps, 'p')));
        // A start code and 124 bytes already reach 128. The other pair passes that check and fails
        // on the whole: 4 + 100 + 4 + 20 + 4 = 132.
        EXPECT_TRUE(log.Contains(sps > 123 ? "Assert failed: nPos < 128" : "Assert failed: nPos <=128"));
        EXPECT_TRUE(converter.GetPrefix().empty());
        Pack(converter, AVC_SEQUENCE_HEADER, Config(kSps, kPps));
    }
    // The largest prefix that fits.
    Pack(converter, AVC_SEQUENCE_HEADER, Config(Bytes(100, 's'), Bytes(16, 'p')));
    EXPECT_EQ(CFlv2TsH264::kMaxPrefix, converter.GetPrefix().size());
}

TEST(Ts2FlvH264Ffmpeg, SegmentRepackagedAsFlvDecodesLikeTheSegment)
{
    std::string error;
    // Without B-frames (-bf 0) pictures are shown in the order they are stored, so the zero
    // composition times written below are right. -g 10 gives the key flag comparison more than one
    // key frame.
    const std::string ts = MakeFixture("video.ts",
                                       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-c:v",
                                        "libx264", "-bf", "0", "-g", "10", "-f", "mpegts"},
                                       &error);
    ASSERT_FALSE(ts.empty()) << error;
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(ts, false, true));
    CTs2FlvH264 converter;
    std::vector<FlvTag> tags;
    int64_t first = -1;
    int frames = 0;
    for (const Unit& unit : ReadAllUnits(reader)) {
        if (first < 0)
            first = unit.pts;
        CDataPackage package(static_cast<uint32_t>(unit.data.size()), unit.data.data(), 0,
                             static_cast<uint32_t>(unit.data.size()));
        CDataPackage* payload = nullptr;
        int kind = -1;
        if (converter.Transfer(unit.type, &package, kind, payload) != 0)
            continue;
        Bytes body;
        // The high four bits are the frame type, 1 key and 2 inter, the low four 7 for AVC. A
        // sequence header goes out as a key frame.
        body.push_back(static_cast<char>(kind == AVC_INTER_FRAME ? 0x27 : 0x17));
        body.push_back(static_cast<char>(kind == AVC_SEQUENCE_HEADER ? 0 : 1));
        body += Hex("00 00 00");
        body += payload->FlattenPackage();
        payload->DestroyPackage();
        // From the 90 kHz clock to milliseconds: 3600 ticks between pictures at 25 a second give
        // 40.
        tags.push_back({9, static_cast<uint32_t>((unit.pts - first) / 90), body});
        frames += kind != AVC_SEQUENCE_HEADER;
    }
    const std::string flv = ts + ".flv";
    ASSERT_TRUE(WriteFlv(flv, false, true, tags));

    std::vector<ProbePacket> source = ProbePackets(ts);
    std::vector<ProbePacket> written = ProbePackets(flv);
    ASSERT_EQ(25u, source.size());
    ASSERT_EQ(source.size(), written.size());
    for (size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ((source[i].pts - source[0].pts) / 90, written[i].pts) << i;
        EXPECT_EQ(source[i].key, written[i].key) << i;
    }
    EXPECT_EQ("h264", ProbeStreamField(flv, "v", "codec_name"));
    EXPECT_EQ("64", ProbeStreamField(flv, "v", "width"));
    EXPECT_EQ("48", ProbeStreamField(flv, "v", "height"));
    EXPECT_EQ(frames, ProbeFrameCount(flv, "v"));
}

TEST(Flv2TsH264Ffmpeg, FlvVideoRebuiltAsAnnexBDecodesEveryFrame)
{
    std::string error;
    const std::string flv = MakeFixture("video.flv",
                                        {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-c:v",
                                         "libx264", "-g", "10", "-f", "flv"},
                                        &error);
    ASSERT_FALSE(flv.empty()) << error;
    std::vector<FlvTag> tags;
    ASSERT_TRUE(ReadFlv(flv, tags));
    CFlv2TsH264 converter;
    Bytes stream;
    int frames = 0;
    for (const FlvTag& tag : tags) {
        // Five bytes precede the payload: frame type and codec, packet type, and three of
        // composition time. A shorter body would make substr(5) throw.
        if (tag.type != 9 || tag.body.size() < 5)
            continue;
        const int frameType = static_cast<uint8_t>(tag.body[0]) >> 4;
        const int packetType = tag.body[1];
        // The packet type is tested first, since a sequence header is tagged as a key frame too.
        const int kind = packetType == 0 ? AVC_SEQUENCE_HEADER : frameType == 1 ? AVC_KEY_FRAME : AVC_INTER_FRAME;
        const Bytes out = Pack(converter, kind, tag.body.substr(5));
        if (packetType == 1) {
            EXPECT_FALSE(out.empty());
            ++frames;
        }
        // Tag order is decoding order, which a raw stream needs; the prefix in front of a key
        // frame supplies the parameter sets.
        stream += out;
    }
    ASSERT_EQ(25, frames);
    const std::string h264 = flv + ".h264";
    ASSERT_TRUE(WriteFile(h264, stream));
    EXPECT_EQ("h264", ProbeStreamField(h264, "v", "codec_name"));
    EXPECT_EQ("64", ProbeStreamField(h264, "v", "width"));
    EXPECT_EQ(frames, ProbeFrameCount(h264, "v"));
}
