// The shared lecture fixtures: what they write is what ffprobe, xmllint and
// our FLV reader see.
#include <gtest/gtest.h>

#include "demo/halvic/LectureFixtures.h"
#include "flvreader.h"

namespace {

using hvtest::Lecture;
using hvtest::LectureAudio;
using hvtest::LectureOptions;

struct FixtureCase {
    int version;
    LectureAudio audio;
};

class LectureFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// Reads each file twice: first tag by tag against ffprobe's packet list, then by jumping to each
// key entry of the index.
TEST_P(LectureFixtureTest, MediaReadByOurReaderMatchFfprobeAndTheIndex) {
    LectureOptions options;
    options.version = GetParam().version;
    options.audio = GetParam().audio;
    // Only version 0 gets a shifted start and a second FLV. That lecture has one main file, the
    // other versions have three.
    options.flvStartMs = options.version == 0 ? 700 : 0;
    options.subFlv = options.version == 0;
    options.subFlvStartMs = 1500;
    std::string error;
    const Lecture lecture = hvtest::MakeLecture(options, &error);
    ASSERT_FALSE(lecture.xmlPath.empty()) << error;
    EXPECT_EQ(lecture.media.size(), options.version == 0 ? 1u : 3u);
    EXPECT_NE(lecture.xml.find("ver=\"" + std::to_string(options.version) + "\""), std::string::npos);
    EXPECT_EQ(lecture.hasVideo, options.audio != LectureAudio::Speex);

    std::vector<hvtest::LectureMedia> all = lecture.media;
    if (lecture.hasSub)
        all.push_back(lecture.sub);
    for (const hvtest::LectureMedia& m : all) {
        CFlvReader reader;
        ASSERT_EQ(reader.Open(lecture.Path(m.name), options.version != 3, false, true), 0);
        CFlvFileHeader header;
        ASSERT_EQ(reader.ReadHeader(header), 0);
        // The header must leave the reader on the first tag, as the walk below reads on from
        // there.
        EXPECT_EQ(reader.Tell(), m.firstTagPos);
        size_t next = 0;
        size_t scripts = 0;
        for (;;) {
            // Taken before the read, which moves the reader on; ffprobe's position is compared
            // with the start of the tag.
            const uint32_t pos = reader.Tell();
            CSmartPointer<CUCFlvTag> tag;
            if (reader.GetNextTag(tag) != 0)
                break;
            const std::string body = tag->GetData()->FlattenPackage();
            if (tag->GetTagType() == FLV_TAG_SCRIPT) {
                // Adds 1 for a tag holding our mark and 0 for other script data, such as ffmpeg's
                // own, so the total can be held against scriptTimes.
                scripts += body.find("onLectureMark") != std::string::npos;
                continue;
            }
            const bool video = tag->GetTagType() == FLV_TAG_VIDEO;
            // Bytes the FLV body has in front of the codec data, which ffprobe leaves out of its
            // size: 5 for AVC video, 2 for AAC, 1 for other audio. A 100-byte AAC packet therefore
            // sits in a 102-byte body.
            const uint32_t head = video ? 5 : (lecture.audio == LectureAudio::Aac ? 2 : 1);
            // Sequence headers and the AVC end of sequence are no packets for ffprobe.
            if (body.size() >= 2 && body[1] == 0 && (video ? body[0] == 0x17 : lecture.audio == LectureAudio::Aac))
                continue;
            if (video && body.size() >= 2 && body[1] == 2)
                continue;
            // Stops before the index runs past the list when the reader finds more packets than
            // ffprobe; the count after the loop finds the opposite case.
            ASSERT_LT(next, m.packets.size());
            const hvtest::LecturePacket& p = m.packets[next++];
            EXPECT_EQ(p.type, video ? 'v' : 'a');
            EXPECT_EQ(p.dts, tag->GetTimeStamp());
            EXPECT_EQ(p.pos, pos);
            EXPECT_EQ(p.size + head, body.size());
        }
        EXPECT_EQ(next, m.packets.size()) << m.name;
        EXPECT_EQ(scripts, m.scriptTimes.size()) << m.name;
        ASSERT_FALSE(m.keys.empty());
        for (const hvtest::LectureKey& k : m.keys) {
            // An index position must be the exact start of a tag, since the reader parses a tag
            // header right there. An audio-only file has audio tags as its entries.
            ASSERT_EQ(reader.Seek(static_cast<int32_t>(k.filePos), 0), 0);
            CSmartPointer<CUCFlvTag> tag;
            ASSERT_EQ(reader.GetNextTag(tag), 0);
            EXPECT_EQ(tag->GetTagType(), m.hasVideo ? FLV_TAG_VIDEO : FLV_TAG_AUDIO);
            // Versions 4 and 5 stamp their tags with lecture times while the index counts from the
            // file's start. In a file starting at 2000, a tag at 2500 has the entry 500, and a tag
            // at 0 gives 0 instead of wrapping below zero.
            const uint32_t relativeTo = (options.version == 4 || options.version == 5) ? m.startMs : 0;
            // A sequence header written at 0 in a file of lecture times counts from the file's start.
            const uint32_t ts = tag->GetTimeStamp();
            EXPECT_EQ(ts > relativeTo ? ts - relativeTo : 0, k.timeMs);
        }
    }
    // The main media carry one script-data tag of ours in all.
    size_t scriptTags = 0;
    // Summed over the main files because the mark is in just one of them; the second FLV is left
    // out.
    for (const hvtest::LectureMedia& m : lecture.media)
        scriptTags += m.scriptTimes.size();
    EXPECT_EQ(scriptTags, 1u);
    EXPECT_EQ(lecture.pages.size(), 3u);
    EXPECT_TRUE(hvtest::XmlWellFormed(lecture.xmlPath));
}

INSTANTIATE_TEST_SUITE_P(Versions, LectureFixtureTest,
                         ::testing::Values(FixtureCase{0, LectureAudio::Aac}, FixtureCase{2, LectureAudio::Aac},
                                           FixtureCase{3, LectureAudio::Mp3}, FixtureCase{4, LectureAudio::Aac},
                                           FixtureCase{5, LectureAudio::Speex}, FixtureCase{0, LectureAudio::Mp3},
                                           FixtureCase{2, LectureAudio::Speex}));

TEST(LectureFixtures, SecondsSurviveTruncationRoundingAndSinglePrecision) {
    // Near 3600 s neighbouring floats lie about 0.00024 s apart, so a millisecond can survive, but
    // a value that lands just under it would truncate to one less. The text has to avoid that for
    // all three conversions.
    for (uint32_t ms : {0u, 1u, 999u, 1000u, 2023u, 3599999u, 7200000u}) {
        const std::string text = hvtest::LectureSeconds(ms);
        const double seconds = std::stod(text);
        EXPECT_EQ(static_cast<uint32_t>(seconds * 1000), ms) << text;
        EXPECT_EQ(static_cast<uint32_t>(seconds * 1000 + 0.5), ms) << text;
        EXPECT_EQ(static_cast<uint32_t>(static_cast<double>(static_cast<float>(seconds)) * 1000), ms) << text;
    }
    std::string error;
    // A file that is not there must give false and also fill the error text.
    EXPECT_FALSE(hvtest::XmlWellFormed("/nonexistent/record.xml", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
