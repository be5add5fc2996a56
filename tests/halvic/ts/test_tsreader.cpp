// The transport stream reader on streams written packet by packet: NAL unit
// runs, audio units, program maps that come late, growing and cut input,
// packet sizes, and corrupt tables and headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "demo/live/ProgramRunner.h"
#include "logcapture.h"
#include "ts_stream_support.h"
#include "tscrc.h"
#include "tsreader.h"
#include "tsstreamtypes.h"

using namespace tstest;

namespace {

// NAL type 9, the access unit delimiter, behind a four-byte start code. The reader expects it at
// the front of a video PES and does not hand it out as a unit.
const Bytes kDelimiter = Hex("00 00 00 01 09 F0");

// Every tenth picture is a key frame with SPS, PPS and an IDR slice (types 7, 8 and 5), which the
// reader turns into three units. The others hold one slice of type 1 and give one unit. Expected
// counts in the tests below rest on this.
Bytes VideoAccessUnit(int inIndex, int inSliceBytes)
{
    // The filler stays between 0x30 and 0x61. Without zero bytes it cannot form a start code and
    // split the slice by accident.
    Bytes slice(static_cast<size_t>(inSliceBytes), static_cast<char>(0x30 + inIndex % 50));
    if (inIndex % 10 == 0)
        return kDelimiter + Hex("00 00 00 01 67 64 00 0A AC") + Hex("00 00 00 01 68 EE 3C 80") + Hex("00 00 01 65") +
               slice;
    return kDelimiter + Hex("00 00 01 41") + slice;
}

// 44 bytes in all, filled with the low byte of the index, so that neighbouring frames differ and a
// swapped or repeated one shows in a comparison.
Bytes AdtsFrame(int inIndex)
{
    return Hex("FF F1 50 80 05 7F FC") + Bytes(37, static_cast<char>(inIndex));
}

// PAT and PMT, then inCount video access units, each followed by an audio PES.
TsWriter LongStream(int inCount, int inPacketSize = 188, bool inSizedAudio = false)
{
    TsWriter ts = StandardStream(15, inPacketSize);
    for (int i = 0; i < inCount; ++i) {
        // 3600 ticks of the 90 kHz clock are 40 ms. The slice sizes run from 300 to 540 bytes, so
        // the pictures end at different places in their last packet.
        ts.Pes(0x100, 0xE0, 9000 + i * 3600, VideoAccessUnit(i, 300 + 40 * (i % 7)));
        ts.Pes(0x101, 0xC0, 9000 + i * 3600, AdtsFrame(i), inSizedAudio);
    }
    return ts;
}

void ExpectSameUnits(const std::vector<Unit>& inExpected, const std::vector<Unit>& inActual)
{
    // The sizes have to match before the loop indexes both lists. A failed ASSERT leaves this
    // helper only; the calling test goes on.
    ASSERT_EQ(inExpected.size(), inActual.size());
    for (size_t i = 0; i < inExpected.size(); ++i) {
        EXPECT_EQ(inExpected[i].type, inActual[i].type) << "unit " << i;
        EXPECT_EQ(inExpected[i].pts, inActual[i].pts) << "unit " << i;
        EXPECT_EQ(inExpected[i].data, inActual[i].data) << "unit " << i;
    }
}

std::string TempPath(const std::string& inName)
{
    return hvtest::MediaFixtureFolder() + "/" + inName;
}

}  // namespace

TEST(TsCrc, MatchesTheMpeg2CheckValue)
{
    const char* text = "123456789";
    // The published check value of CRC-32/MPEG-2, which starts from all ones and neither reflects
    // bits nor inverts the result. The more common zip CRC gives another value for the same text.
    EXPECT_EQ(0x0376E6E7u, TsCrc32(reinterpret_cast<const uint8_t*>(text), 9));
}

TEST(TsTag, HoldsADuplicateAndJoinsFurtherBytes)
{
    CDataPackage first(3, "abc", 0, 3);
    CSmartPointer<CTsTag> tag(new CTsTag(5, 90000, &first));
    EXPECT_EQ(1u, tag->GetReference());
    first.AdvanceTopLevelReadPtr(3);   // the unit keeps its own read position
    EXPECT_EQ(5, tag->GetType());
    EXPECT_EQ(90000, tag->GetTimeStamp());
    CDataPackage second(2, "de", 0, 2);
    // Appending leaves the source package whole: it still has its 2 bytes and is used again below.
    tag->AppendPackage(second);
    EXPECT_EQ("abcde", tag->GetPackage()->FlattenPackage());
    EXPECT_EQ(5u, tag->GetLength());
    EXPECT_EQ(2u, second.GetPackageLength());

    // A unit may start without any package; the first append then supplies it.
    CSmartPointer<CTsTag> empty(new CTsTag(33, 0, nullptr));
    EXPECT_EQ(nullptr, empty->GetPackage());
    empty->AppendPackage(second);
    EXPECT_EQ("de", empty->GetPackage()->FlattenPackage());
}

TEST(TsReader, SplitsAVideoPesIntoRunsOfOneNalType)
{
    TsWriter ts = StandardStream();
    // The type is the low five bits of the first NAL byte: 0x67 gives 7, 0x68 gives 8, 0x65 gives
    // 5. The two neighbouring slices of type 5 end up in one unit, each still led by its own 0x65,
    // while start codes of three and four bytes are both removed.
    ts.Pes(0x100, 0xE0, 900,
           kDelimiter + Hex("00 00 00 01 67 AA BB CC 00 00 00 01 68 CE 3C 80 00 00 01 65 11 22 33 00 00 01 65 44 55 66"));
    std::vector<Unit> units = ReadAllFromMemory(ts.Data());
    ASSERT_EQ(3u, units.size());
    EXPECT_EQ(7, units[0].type);
    EXPECT_EQ(Hex("67 AA BB CC"), units[0].data);
    EXPECT_EQ(8, units[1].type);
    EXPECT_EQ(Hex("68 CE 3C 80"), units[1].data);
    EXPECT_EQ(5, units[2].type);
    EXPECT_EQ(Hex("65 11 22 33 65 44 55 66"), units[2].data);
    // One PES has one time stamp, and each unit cut from it carries that stamp.
    for (const Unit& unit : units)
        EXPECT_EQ(900, unit.pts);
}

TEST(TsReader, VideoWithoutDelimiterIsSplitFromItsStartAndLogged)
{
    TsWriter ts = StandardStream();
    ts.Pes(0x100, 0xE0, 1800, Hex("00 00 00 01 41 01 02 03 04 00 00 01 41 05 06"));
    // The capture has to exist before the read, or the message is missed. The missing delimiter is
    // logged only; both slices still come out, joined as one run of type 1.
    LogCapture log;
    std::vector<Unit> units = ReadAllFromMemory(ts.Data());
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(1, units[0].type);
    EXPECT_EQ(Hex("41 01 02 03 04 41 05 06"), units[0].data);
    EXPECT_TRUE(log.Contains("Assert failed: FALSE"));
}

TEST(TsReader, AudioUnitsCarryTheWholePayloadByCodec)
{
    struct Case {
        int streamType;
        int unitType;   // -1: no unit
    };
    // Stream type 15 is ADTS AAC, 3 and 4 are MPEG audio, which share unit type 32. 0x11 is AAC in
    // LATM, known to the reader but logged instead of handed out.
    for (Case c : {Case{15, 33}, Case{3, 32}, Case{4, 32}, Case{0x11, -1}}) {
        SCOPED_TRACE(c.streamType);
        TsWriter ts = StandardStream(c.streamType);
        // Two frames in one PES stay together in one unit of 88 bytes: the reader does not split
        // audio into frames.
        Bytes payload = AdtsFrame(1) + AdtsFrame(2);
        ts.Pes(0x101, 0xC0, 4500, payload);
        LogCapture log;
        std::vector<Unit> units = ReadAllFromMemory(ts.Data());
        if (c.unitType < 0) {
            EXPECT_TRUE(units.empty());
            EXPECT_TRUE(log.Contains("Assert failed: FALSE"));
            continue;
        }
        ASSERT_EQ(1u, units.size());
        EXPECT_EQ(c.unitType, units[0].type);
        EXPECT_EQ(4500, units[0].pts);
        EXPECT_EQ(payload, units[0].data);
    }
}

TEST(TsReader, PesBeforeTheProgramMapIsReadAgainFromTheStart)
{
    TsWriter ts;
    // At this point no table has said what PID 0x100 carries. The units with stamps 100 and 200
    // can only appear if the reader returns to the start once it has the program map.
    ts.Pes(0x100, 0xE0, 100, kDelimiter + Hex("00 00 01 41 0A 0B 0C 0D"));
    ts.Pes(0x101, 0xC0, 200, AdtsFrame(0));
    ts.Pat({{1, 0x1000}});
    ts.Pmt(0x1000, 1, 0x100, {{0x1B, 0x100, {}}, {15, 0x101, {}}});
    ts.Pes(0x100, 0xE0, 300, kDelimiter + Hex("00 00 01 41 0B 0B 0C 0D"));
    ts.Pes(0x101, 0xC0, 400, AdtsFrame(1));
    std::vector<Unit> units = ReadAllFromMemory(ts.Data());
    ASSERT_EQ(4u, units.size());
    EXPECT_EQ(100, units[0].pts);
    EXPECT_EQ(Hex("41 0A 0B 0C 0D"), units[0].data);
    EXPECT_EQ(200, units[1].pts);
    EXPECT_EQ(300, units[2].pts);
    EXPECT_EQ(400, units[3].pts);
}

TEST(TsReader, LargePesPacketsAreGatheredWholeAndSplitAtTheUnboundedLimit)
{
    // 100 KB fits one unbounded packet; above 2 MiB the bytes so far form one
    // packet and the rest another, without a time stamp.
    for (size_t sliceBytes : {size_t(100000), size_t(kTsMaxPesPayload + 50000)}) {
        SCOPED_TRACE(sliceBytes);
        Bytes slice = Hex("65");
        // The filler runs from 0x10 to 0xD7 and has no zero byte, so the reader finds no start
        // code inside the slice.
        for (size_t i = 1; i < sliceBytes; ++i)
            slice.push_back(static_cast<char>(0x10 + i % 200));
        TsWriter ts = StandardStream();
        ts.Pes(0x100, 0xE0, 900, kDelimiter + Hex("00 00 01") + slice);
        ts.Pes(0x101, 0xC0, 900, AdtsFrame(0));
        std::vector<Unit> units = ReadAllFromMemory(ts.Data());
        Bytes video;
        for (const Unit& unit : units) {
            if (unit.type != 33)
                video += unit.data;
        }
        // The parts put together must equal the slice, so no byte may be lost or doubled where the
        // reader cuts.
        EXPECT_EQ(slice, video);
        EXPECT_EQ(900, units.front().pts);
        if (sliceBytes > static_cast<size_t>(kTsMaxPesPayload)) {
            // Two video parts and the audio unit. The time stamp belongs to the PES header, so
            // only the first part has it.
            ASSERT_EQ(3u, units.size());
            EXPECT_LE(units[0].data.size(), static_cast<size_t>(kTsMaxPesPayload));
            EXPECT_EQ(kTsNoPts, units[1].pts);
        }
    }
}

TEST(TsReader, EndOfCompleteInputFlushesOnePendingPesPerCall)
{
    TsWriter ts = StandardStream();
    // Neither PES states its length, and no later start on the same PID closes it. Both are
    // therefore still pending when the input ends.
    ts.Pes(0x101, 0xC0, 2000, AdtsFrame(0));
    ts.Pes(0x100, 0xE0, 1000, kDelimiter + Hex("00 00 01 41 0A 0B 0C 0D"));
    CTsReader reader;
    // The first flag tells that the string holds the stream itself and not a path, the second that
    // no more bytes will come. Pending data is flushed at the end only when the input is complete.
    ASSERT_EQ(0, reader.Open(ts.Data(), true, true));
    CTsTagList tags;
    ASSERT_EQ(0, reader.ReadTags(tags));
    std::vector<Unit> first = Collect(tags);
    ASSERT_EQ(1u, first.size());
    // The flush goes by PID and not by arrival: the audio was written first but comes out second.
    EXPECT_EQ(1, first[0].type);   // PID 0x100 comes first
    ASSERT_EQ(0, reader.ReadTags(tags));
    std::vector<Unit> second = Collect(tags);
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(33, second[0].type);
    EXPECT_EQ(TS_READ_END, reader.ReadTags(tags));
    EXPECT_TRUE(tags.empty());
    // The end is a lasting answer; asking again must neither repeat a unit nor fail.
    EXPECT_EQ(TS_READ_END, reader.ReadTags(tags));
}

TEST(TsReader, SizedPesIsOutputWhenComplete)
{
    TsWriter ts = StandardStream();
    // With a stated length the reader knows the last byte of the PES and need not wait for the
    // next start. The first call can therefore stop right after the third packet, before it has
    // seen the second PES.
    ts.Pes(0x101, 0xC0, 1000, AdtsFrame(0), true);
    ts.Pes(0x101, 0xC0, 3000, AdtsFrame(1), true);
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(ts.Data(), true, true));
    CTsTagList tags;
    ASSERT_EQ(0, reader.ReadTags(tags));
    std::vector<Unit> units = Collect(tags);
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(1000, units[0].pts);
    EXPECT_EQ(AdtsFrame(0), units[0].data);
    EXPECT_EQ(188 * 3, reader.GetEndPosition());   // PAT, PMT, first PES
    EXPECT_EQ(1000, reader.GetFirstTimeStamp());
    EXPECT_EQ(1000, reader.GetStartTimeStamp());
    // The second call takes the next PES, which moves the current audio time to 3000 and the count
    // to 2.
    ASSERT_EQ(0, reader.ReadTags(tags));
    EXPECT_EQ(3000, reader.GetCurrentAudioTimeStamp());
    EXPECT_EQ(2u, reader.GetAudioPesCount());
}

TEST(TsReader, GrowingInputCutAnywhereContinuesWithoutLossOrRepeat)
{
    const Bytes whole = LongStream(60).Data();
    ASSERT_GT(whole.size(), 3u * CTsReader::kProbeSize);
    const std::vector<Unit> expected = ReadAllFromMemory(whole);
    // 60 pictures and 60 audio units, plus two more units for each of the six key frames (0, 10,
    // ... 50): 132 in all.
    ASSERT_EQ(60u * 2 + 6 * 2, expected.size());   // key frames give SPS, PPS and a slice
    // Each cut falls inside a packet: 8191, for example, is 43 packets of 188 bytes and 107 bytes
    // of the next. A half packet must be left alone and read whole later.
    for (size_t cut : {size_t(100), size_t(8191), size_t(8192 + 50), size_t(188 * 60 + 17), whole.size() - 5}) {
        SCOPED_TRACE(cut);
        CTsReader reader;
        ASSERT_EQ(0, reader.Open(whole.substr(0, cut), true, false));
        std::vector<Unit> units;
        EXPECT_EQ(TS_READ_NEED_MORE, ReadUnitsWhileOk(reader, units));
        // Growing input is analysed only once kProbeSize bytes are there; with less the reader
        // asks for more and gives no units.
        EXPECT_EQ(cut < static_cast<size_t>(CTsReader::kProbeSize), !reader.IsAnalysed());
        // Reading resumes from this position, so it has to be a packet boundary even though the
        // input ends in mid-packet.
        EXPECT_EQ(0u, reader.GetLastGoodPosition() % 188);
        // The new input holds the whole stream again and not just the added bytes, because the
        // reader keeps its position counted from the start.
        ASSERT_EQ(0, reader.SetInput(whole, true, true));
        for (Unit& unit : ReadAllUnits(reader))
            units.push_back(unit);
        ExpectSameUnits(expected, units);
    }
}

TEST(TsReader, GrowingInputInSmallStepsGivesTheSameUnits)
{
    const Bytes whole = LongStream(40).Data();
    const std::vector<Unit> expected = ReadAllFromMemory(whole);
    // Steps of 1000 and 4099 bytes mostly end inside a packet, 940 bytes are exactly five packets.
    for (size_t step : {size_t(1000), size_t(4099), size_t(188 * 5)}) {
        SCOPED_TRACE(step);
        CTsReader reader;
        size_t have = std::min(step, whole.size());
        ASSERT_EQ(0, reader.Open(whole.substr(0, have), true, have == whole.size()));
        std::vector<Unit> units;
        // The bound turns a reader that never ends into a failed comparison instead of a hanging
        // test.
        for (int guard = 0; guard < 100000; ++guard) {
            CTsTagList tags;
            int rv = reader.ReadTags(tags);
            for (Unit& unit : Collect(tags))
                units.push_back(unit);
            // TS_READ_NEED_MORE is negative too, so it must be tested before the general check,
            // which would end the loop with input still to come.
            if (rv == TS_READ_NEED_MORE) {
                have = std::min(have + step, whole.size());
                ASSERT_EQ(0, reader.SetInput(whole.substr(0, have), true, have == whole.size()));
            } else if (rv < 0) {
                break;
            }
        }
        ExpectSameUnits(expected, units);
    }
}

TEST(TsReader, GrowingFileIsReadAgainFromTheLastCompletePacket)
{
    const Bytes whole = LongStream(40).Data();
    const std::vector<Unit> expected = ReadAllFromMemory(whole);
    const std::string path = TempPath("growing.ts");
    // 12077 bytes are 64 packets and 45 bytes of the next, so the reader meets a partly written
    // packet at the end of the file.
    const size_t firstPart = 12000 + 77;
    ASSERT_TRUE(WriteFile(path, whole.substr(0, firstPart)));
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(path, false, false));
    std::vector<Unit> units;
    ASSERT_EQ(TS_READ_NEED_MORE, ReadUnitsWhileOk(reader, units));
    // More bytes reach the file; the reader sees them without being told.
    {
        // The inner block closes the stream, which puts the bytes into the file before the reader
        // looks again.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(whole.data() + firstPart, 9000);
    }
    ASSERT_EQ(TS_READ_NEED_MORE, ReadUnitsWhileOk(reader, units));
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(whole.data() + firstPart + 9000, static_cast<std::streamsize>(whole.size() - firstPart - 9000));
    }
    // The file stays the same; what changes is that it now counts as complete. Without this the
    // reader would keep asking for more and hold back the last pending PES packets.
    ASSERT_EQ(0, reader.SetInput(std::string(), false, true));
    for (Unit& unit : ReadAllUnits(reader))
        units.push_back(unit);
    ExpectSameUnits(expected, units);
    std::filesystem::remove(path);
}

TEST(TsReader, PacketsOf192And204BytesAreRecognisedAndDemultiplexed)
{
    const std::vector<Unit> expected = ReadAllFromMemory(LongStream(30).Data());
    // Both sizes wrap the usual 188 bytes: 192 adds a four-byte time code, 204 adds 16 parity
    // bytes. The extra bytes must not reach the payload, so the units have to equal those of the
    // plain stream.
    for (int size : {192, 204}) {
        SCOPED_TRACE(size);
        const Bytes stream = LongStream(30, size).Data();
        CTsReader reader;
        ASSERT_EQ(0, reader.Open(stream, true, true));
        // The size is already known after Open, before the first read.
        EXPECT_EQ(size, reader.GetRawPacketSize());
        ExpectSameUnits(expected, ReadAllUnits(reader));
    }
}

TEST(TsReader, CompleteInputShorterThanTheProbeIsDemultiplexed)
{
    TsWriter ts = StandardStream();
    ts.Pes(0x100, 0xE0, 900, VideoAccessUnit(0, 100));
    ts.Pes(0x101, 0xC0, 900, AdtsFrame(0));
    ASSERT_LT(ts.Data().size(), static_cast<size_t>(CTsReader::kProbeSize));
    // Being complete, the input is analysed although it is shorter than the probe. Picture 0 is a
    // key frame: SPS, PPS and slice, then the audio unit.
    std::vector<Unit> units = ReadAllFromMemory(ts.Data());
    ASSERT_EQ(4u, units.size());
    EXPECT_EQ(7, units[0].type);
    EXPECT_EQ(33, units[3].type);

    // The same bytes while more may come: nothing yet.
    CTsReader growing;
    ASSERT_EQ(0, growing.Open(ts.Data(), true, false));
    CTsTagList tags;
    EXPECT_EQ(TS_READ_NEED_MORE, growing.ReadTags(tags));
    EXPECT_TRUE(tags.empty());
}

TEST(TsReader, EmptyOrPartialCompleteInputEnds)
{
    CTsReader reader;
    // Empty input is no error for Open; the first read reports the end.
    ASSERT_EQ(0, reader.Open(std::string(), true, true));
    CTsTagList tags;
    EXPECT_EQ(TS_READ_END, reader.ReadTags(tags));

    const Bytes partial = StandardStream().Data() + Bytes(100, 'x');
    // The same reader is opened again after it reached its end, so Open has to start afresh. The
    // 100 stray bytes are less than a packet and give no unit.
    ASSERT_EQ(0, reader.Open(partial, true, true));
    EXPECT_EQ(TS_READ_END, ReadAllUnits(reader).empty() ? TS_READ_END : 0);
}

TEST(TsReader, SectionsWithABadCrcAreDropped)
{
    TsWriter ts;
    ts.Section(0, 0x00, 1, Hex("00 01 F0 00"), true);   // PAT: program 1 on 0x1000, CRC broken
    // This map is intact, but only the PAT tells that PID 0x1000 carries one. With the PAT dropped
    // the map is never used, and the video PID stays unknown.
    ts.Pmt(0x1000, 1, 0x100, {{0x1B, 0x100, {}}});
    ts.Pes(0x100, 0xE0, 900, kDelimiter + Hex("00 00 01 41 0A 0B 0C 0D"));
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(ts.Data(), true, true));
    EXPECT_TRUE(ReadAllUnits(reader).empty());
    EXPECT_FALSE(reader.HasProgramMap());
}

TEST(TsReader, ImpossibleSectionLengthsAreDroppedAndLaterTablesStillWork)
{
    TsWriter ts;
    // A pointer field past the packet end, and a section longer than 4096 bytes.
    ts.Packet(0, true, Hex("C8 00 B0 0D"));
    // The length field 0xFFF is 4095; with the three bytes before it the section would take 4098.
    ts.Packet(0, true, Hex("00 00 BF FF 00 01 C1 00 00"));
    // A continuation packet for the section just refused. It must not be gathered as part of it,
    // or the good PAT that follows could be lost.
    ts.Packet(0, false, Bytes(184, '\0'));
    ts.Pat({{1, 0x1000}});
    ts.Pmt(0x1000, 1, 0x100, {{0x1B, 0x100, {}}});
    ts.Pes(0x100, 0xE0, 900, kDelimiter + Hex("00 00 01 41 0A 0B 0C 0D"));
    std::vector<Unit> units = ReadAllFromMemory(ts.Data());
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(Hex("41 0A 0B 0C 0D"), units[0].data);
}

TEST(TsReader, ProgramMapOnThePatPidIsIgnored)
{
    TsWriter ts;
    // PID 0 belongs to the PAT itself, so the entry of program 1 is refused. Only that entry is
    // skipped: program 2 in the same table still leads to its map and to the one video unit.
    ts.Pat({{1, 0x0000}, {2, 0x1000}});
    ts.Pmt(0x1000, 2, 0x100, {{0x1B, 0x100, {}}});
    ts.Pes(0x100, 0xE0, 900, kDelimiter + Hex("00 00 01 41 0A 0B 0C 0D"));
    LogCapture log;
    std::vector<Unit> units = ReadAllFromMemory(ts.Data());
    EXPECT_EQ(1u, units.size());
    EXPECT_TRUE(log.Contains("CTsReader::ParsePat, program map on PID 0 ignored, program=1"));
}

TEST(TsReader, ProgramTableFollowsPatAndPmt)
{
    TsWriter ts = StandardStream();
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(ts.Data(), true, true));
    ReadAllUnits(reader);
    ASSERT_TRUE(reader.HasProgramMap());
    ASSERT_EQ(1u, reader.GetPrograms().size());
    EXPECT_EQ(1u, reader.GetPrograms()[0].number);
    // The list keeps duplicates: 0x100 stands in it twice. Its size is therefore not the number of
    // distinct PIDs.
    EXPECT_EQ((std::vector<int>{0x100, 0x100, 0x101}), reader.GetPrograms()[0].pids);
}

TEST(TsReader, ServiceTableAndPatRecordTheLastPesTime)
{
    TsWriter ts = StandardStream();
    ts.Pes(0x101, 0xC0, 1000, AdtsFrame(0), true);
    ts.Pes(0x101, 0xC0, 2000, AdtsFrame(1), true);
    ts.Sdt(1, "Halvic", "Lecture");
    ts.Pes(0x101, 0xC0, 3000, AdtsFrame(2), true);
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(ts.Data(), true, true));
    ReadAllUnits(reader);
    // The table has no time of its own, so the reader notes the stamp of the last PES before it,
    // 2000. One PES follows the SDT and three follow the PAT.
    EXPECT_EQ(2000, reader.GetSdtTime());
    EXPECT_EQ(1u, reader.GetPesCountSinceSdt());
    EXPECT_EQ(3u, reader.GetPesCountSincePat());
    EXPECT_EQ(3000, reader.GetLastPesTimeStamp());
}

TEST(TsReader, ResynchronisesAfterGarbageBetweenPackets)
{
    const std::vector<Unit> expected = ReadAllFromMemory(LongStream(5).Data());
    TsWriter ts = StandardStream();
    for (int i = 0; i < 5; ++i) {
        ts.Pes(0x100, 0xE0, 9000 + i * 3600, VideoAccessUnit(i, 300 + 40 * (i % 7)));
        // 0x11 is not the sync byte 0x47, so the search cannot stop inside the garbage. The video
        // PES before it has no stated length and is still being gathered; it must survive the gap.
        ts.Raw(Bytes(50 + i, static_cast<char>(0x11)));
        ts.Pes(0x101, 0xC0, 9000 + i * 3600, AdtsFrame(i));
    }
    ExpectSameUnits(expected, ReadAllFromMemory(ts.Data()));
}

TEST(TsReader, CompleteFilesOfManyReadChunksGiveTheUnitsOfGrowingInput)
{
    // Complete input is read ahead in large chunks: packets and garbage runs
    // across chunk ends, and packets of every size, give the same units as
    // growing input read packet by packet.
    struct Case {
        const char* name;
        int packetSize;
        bool garbage;
    };
    const Case cases[] = {
        {"188", 188, false},
        {"188 with garbage", 188, true},
        {"192", 192, false},
        {"204", 204, false},
    };
    const Bytes clean = LongStream(400).Data();
    // The stream has to be longer than several chunks, or no packet would lie across a chunk end.
    ASSERT_GT(clean.size(), 3u * 65536u);
    CTsReader growing;
    // Declaring the input unfinished makes the reader go packet by packet. The later SetInput with
    // the same bytes only marks them complete, which releases the PES packets still pending.
    ASSERT_EQ(0, growing.Open(clean, true, false));
    std::vector<Unit> expected;
    ASSERT_EQ(TS_READ_NEED_MORE, ReadUnitsWhileOk(growing, expected));
    ASSERT_EQ(0, growing.SetInput(clean, true, true));
    for (Unit& unit : ReadAllUnits(growing))
        expected.push_back(unit);
    // 40 key frames of three NAL types, 360 frames of one, 400 audio frames.
    ASSERT_EQ(880u, expected.size());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsWriter ts = StandardStream(15, c.packetSize);
        for (int i = 0; i < 400; ++i) {
            ts.Pes(0x100, 0xE0, 9000 + i * 3600, VideoAccessUnit(i, 300 + 40 * (i % 7)));
            // Runs of 50 to 139 bytes shift the packets by changing amounts, so that chunk ends
            // fall at many different places in packets and garbage.
            if (c.garbage)
                ts.Raw(Bytes(static_cast<size_t>(50 + i % 90), static_cast<char>(0x11)));
            ts.Pes(0x101, 0xC0, 9000 + i * 3600, AdtsFrame(i));
        }
        const std::string path = TempPath("chunks.ts");
        ASSERT_TRUE(WriteFile(path, ts.Data()));
        CTsReader reader;
        ASSERT_EQ(0, reader.Open(path, false, true));
        EXPECT_EQ(c.packetSize, reader.GetRawPacketSize());
        ExpectSameUnits(expected, ReadAllUnits(reader));
        std::filesystem::remove(path);
    }
}

TEST(TsReader, LostSyncBeyondTheLimitEndsTheInput)
{
    TsWriter ts = StandardStream();
    ts.Pes(0x101, 0xC0, 1000, AdtsFrame(0), true);
    // The zeros contain no sync byte and outlast the search limit. The valid PES behind them is
    // never reached, and the reader reports a plain end instead of searching on.
    ts.Raw(Bytes(CTsReader::kMaxResyncBytes + 500, '\0'));
    ts.Pes(0x101, 0xC0, 2000, AdtsFrame(1), true);
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(ts.Data(), true, true));
    int last = 0;
    std::vector<Unit> units = ReadAllUnits(reader, &last);
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(1000, units[0].pts);
    EXPECT_EQ(TS_READ_END, last);
}

TEST(TsReader, CorruptPesHeaderIsSkippedUntilTheNextStart)
{
    TsWriter ts = StandardStream();
    // PTS announced, but no header bytes to hold it.
    ts.Packet(0x101, true, Hex("00 00 01 C0 00 00 80 80 00") + AdtsFrame(0));
    ts.Pes(0x101, 0xC0, 2000, AdtsFrame(1), true);
    std::vector<Unit> units = ReadAllFromMemory(ts.Data());
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(2000, units[0].pts);
    EXPECT_EQ(AdtsFrame(1), units[0].data);
}

TEST(TsReader, PrivateStreamsTakeTheirCodecFromDescriptors)
{
    // AC-3 by descriptor tag is audio the reader does not hand out.
    TsWriter ts;
    ts.Pat({{1, 0x1000}});
    // Stream type 6 means private data and names no codec; descriptor 0x6A marks it as AC-3.
    ts.Pmt(0x1000, 1, 0x100, {{0x06, 0x102, Hex("6A 01 00")}, {0x1B, 0x100, {}}});
    ts.Pes(0x102, 0xBD, 900, Bytes(20, 'a'), true);
    ts.Pes(0x100, 0xE0, 900, kDelimiter + Hex("00 00 01 41 0A 0B 0C 0D"));
    LogCapture log;
    CTsReader reader;
    ASSERT_EQ(0, reader.Open(ts.Data(), true, true));
    std::vector<Unit> units = ReadAllUnits(reader);
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(1, units[0].type);
    // The AC-3 PES counts as audio although no unit comes from it, so this count can be higher
    // than the number of audio units.
    EXPECT_EQ(1u, reader.GetAudioPesCount());
    EXPECT_TRUE(log.Contains("Assert failed: FALSE"));
}

TEST(TsStreamTypes, LookUpInTableOrder)
{
    struct Case {
        int type;
        uint32_t registration;
        TsCodecKind kind;
        TsCodec codec;
    };
    const uint32_t hdmv = TsFourCc('H', 'D', 'M', 'V');
    // The registration decides for some types: 0x82 is DTS under HDMV and unknown without it,
    // while 0x8A is DTS on its own. Type 6 stays unknown here, as only descriptors or a
    // registration can name its codec.
    const Case cases[] = {
        {0x1B, 0, TsCodecKind::Video, TsCodec::H264},       {0x0F, 0, TsCodecKind::Audio, TsCodec::Aac},
        {0x03, 0, TsCodecKind::Audio, TsCodec::Mp3},        {0x02, 0, TsCodecKind::Video, TsCodec::Mpeg2Video},
        {0x11, 0, TsCodecKind::Audio, TsCodec::AacLatm},    {0xEA, 0, TsCodecKind::Video, TsCodec::Vc1},
        {0x82, hdmv, TsCodecKind::Audio, TsCodec::Dts},     {0x82, 0, TsCodecKind::None, TsCodec::None},
        {0x81, 0, TsCodecKind::Audio, TsCodec::Ac3},        {0x8A, 0, TsCodecKind::Audio, TsCodec::Dts},
        {0x90, hdmv, TsCodecKind::Subtitle, TsCodec::HdmvPgs}, {0x06, 0, TsCodecKind::None, TsCodec::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TsStreamInfo info = TsStreamInfoForType(c.type, c.registration);
        EXPECT_EQ(c.kind, info.kind);
        EXPECT_EQ(c.codec, info.codec);
    }
    EXPECT_EQ(TsCodec::Eac3, TsStreamInfoForDescriptor(0x7A).codec);
    EXPECT_EQ(TsCodec::DvbSubtitle, TsStreamInfoForDescriptor(0x59).codec);
    EXPECT_EQ(TsCodec::Dirac, TsStreamInfoForRegistration(TsFourCc('d', 'r', 'a', 'c')).codec);
    EXPECT_EQ(TsCodec::S302m, TsStreamInfoForRegistration(TsFourCc('B', 'S', 'S', 'D')).codec);
    // An unknown registration gives None and no guess.
    EXPECT_EQ(TsCodec::None, TsStreamInfoForRegistration(TsFourCc('x', 'y', 'z', 'w')).codec);
}

TEST(TsReader, OpenReportsTheFileObjectsCode)
{
    CTsReader reader;
    // Open passes on the code of the file object. A read after the failed Open is still allowed
    // and answers with the end, so a read loop stops at once.
    EXPECT_EQ(RV_ERROR_IO_FAILED, reader.Open(TempPath("missing.ts"), false, true));
    CTsTagList tags;
    EXPECT_EQ(TS_READ_END, reader.ReadTags(tags));
}
