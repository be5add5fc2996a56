/*
 * Drives CFlvReader over source clips and over copies with edited, cut or appended bytes. The
 * usual path is open, read the file header, then pull tags until none comes; unedited clips are
 * compared with the packets ffprobe lists, damaged ones by return codes, log lines and read
 * positions. Open's last argument says whether the file is finished: at the end of a growing file
 * GetNextTag returns 0 with a null tag, where a finished one returns an error. Expected positions
 * come from flvtest::TagOffsets, whose entries are the places where tags start.
 */
#include <gtest/gtest.h>

#include <string>

#include "flv_test_support.h"
#include "logcapture.h"

namespace {

using flvtest::ReadTag;

using flvtest::B;

// ffprobe opens the path itself, so it must name the complete clip even when the tags came from
// memory or from a file grown in pieces.
void ExpectMatchesFfprobe(const std::string& file, const std::vector<ReadTag>& tags) {
    flvtest::ExpectSamePackets(flvtest::ProbePackets(file), flvtest::AsProbePackets(tags));
}

TEST(FlvReader, ReadsEveryTagAsFfprobeSeesIt) {
    for (const std::string& clip : {flvtest::H264AacClip(), flvtest::SpeexClip()}) {
        CFlvReader reader;
        ASSERT_EQ(reader.Open(clip, true, false, true), 0) << clip;
        CFlvFileHeader header(0, 0);
        ASSERT_EQ(reader.ReadHeader(header), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.m_signature), 3), "FLV");
        // 9 bytes of file header plus the 4-byte field before the first tag.
        EXPECT_EQ(reader.GetReadPosition(), 13u);
        int last = 0;
        const auto tags = flvtest::ReadAllTags(reader, &last);
        EXPECT_TRUE(last == RV_ERROR_FAILURE || last == RV_ERROR_WRONG_STATUS) << last;
        EXPECT_EQ(tags.size(), flvtest::TagOffsets(flvtest::ReadFile(clip)).size());
        ExpectMatchesFfprobe(clip, tags);
        // Reading on after the end keeps failing.
        CSmartPointer<CUCFlvTag> tag;
        const int again = reader.GetNextTag(tag);
        EXPECT_TRUE(again == RV_ERROR_FAILURE || again == RV_ERROR_WRONG_STATUS) << again;
        EXPECT_EQ(tag.Get(), nullptr);
    }
    // The ASSERT macros return void, so they cannot stand in a lambda that returns a string. A
    // clip with fewer than two tags yields an empty string, which ASSERT_FALSE below catches
    // before speexBody[0] is read.
    const std::string speexBody = [] {
        CFlvReader reader;
        reader.Open(flvtest::SpeexClip(), true, false, true);
        CFlvFileHeader header;
        reader.ReadHeader(header);
        auto tags = flvtest::ReadAllTags(reader);
        return tags.size() > 1 ? tags[1].body : std::string();
    }();
    ASSERT_FALSE(speexBody.empty());
    uint8_t format = 0, rate = 0, is8Bit = 0, mono = 0;
    ParseFlvAudioFlags(static_cast<uint8_t>(speexBody[0]), format, rate, is8Bit, mono);
    EXPECT_EQ(format, 11);  // Speex
}

TEST(FlvReader, ServiceBlockAfterTheHeaderIsSkipped) {
    const std::string clip = flvtest::ReadFile(flvtest::H264AacClip());
    flvtest::TempFolder folder;
    const std::string path = folder.File("service.flv");
    // The block sits between the 13 header bytes and the first tag: a 5, a 0 and five payload
    // bytes, so the reader must stand at 13 + 7 = 20. The literal is split because a hex escape
    // swallows the hex digits that follow it, and abcde are hex digits.
    flvtest::WriteFile(path, clip.substr(0, 13) + B("\x05\x00" "abcde", 7) + clip.substr(13));
    CFlvReader reader;
    ASSERT_EQ(reader.Open(path, false, false, true), 0);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);
    EXPECT_EQ(reader.GetReadPosition(), 20u);
    const auto tags = flvtest::ReadAllTags(reader);
    CFlvReader plain;
    ASSERT_EQ(plain.Open(flvtest::H264AacClip(), true, false, true), 0);
    ASSERT_EQ(plain.ReadHeader(header), 0);
    const auto expected = flvtest::ReadAllTags(plain);
    ASSERT_EQ(tags.size(), expected.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].timeStamp, expected[i].timeStamp);
        EXPECT_EQ(tags[i].body, expected[i].body);
    }

    const std::string bad = folder.File("bad-service.flv");
    // The same block with 1 as its second byte. ReadHeader asserts that this byte is 0, so the
    // header read fails and the block is not skipped.
    flvtest::WriteFile(bad, clip.substr(0, 13) + B("\x05\x01" "abcde", 7) + clip.substr(13));
    CFlvReader badReader;
    ASSERT_EQ(badReader.Open(bad, false, false, true), 0);
    LogCapture log;
    EXPECT_EQ(badReader.ReadHeader(header), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("Assert failed: buf[1] == 0"));
}

TEST(FlvReader, MemoryBytesReadLikeAFinishedFile) {
    const std::string clip = flvtest::ReadFile(flvtest::H264AacClip());
    CDataPackage package(static_cast<uint32_t>(clip.size()), clip.data(), 0, static_cast<uint32_t>(clip.size()));
    CFlvReader reader;
    ASSERT_EQ(reader.OpenMemory(&package), 0);
    EXPECT_TRUE(reader.IsFinished());
    EXPECT_EQ(reader.OpenMemory(&package), RV_ERROR_WRONG_STATUS);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);
    int last = 0;
    const auto tags = flvtest::ReadAllTags(reader, &last);
    EXPECT_EQ(last, RV_ERROR_WRONG_STATUS);
    ExpectMatchesFfprobe(flvtest::H264AacClip(), tags);
}

TEST(FlvReader, GrowingFileWaitsForItsHeaderAndForWholeTags) {
    const std::string clip = flvtest::ReadFile(flvtest::H264AacClip());
    ASSERT_GT(clip.size(), 19000u);
    flvtest::TempFolder folder;
    const std::string path = folder.File("growing.flv");
    // 10000 bytes hold the file header and more, yet ReadHeader refuses a growing file this short.
    // It leaves the position at 0, so the same call can be repeated after more data arrives.
    flvtest::WriteFile(path, clip.substr(0, 10000));
    CFlvReader reader;
    ASSERT_EQ(reader.Open(path, true, false, false), 0);
    EXPECT_FALSE(reader.IsFinished());
    CFlvFileHeader header;
    {
        LogCapture log;
        EXPECT_EQ(reader.ReadHeader(header), RV_ERROR_FAILURE);
        EXPECT_TRUE(log.Contains("CFlvReader::ReadHeader,too small,nFileLen=10000,file=" + path));
    }
    EXPECT_EQ(reader.Tell(), 0u);

    // Cut the file inside a tag beyond 16 KiB.
    const auto offsets = flvtest::TagOffsets(clip);
    size_t cutTag = 0;
    while (offsets[cutTag] < 17000)
        ++cutTag;
    // Only 7 of the tag's 11 header bytes make it into the file. Tags 0 to cutTag - 1 are whole,
    // which makes cutTag the expected count.
    const uint32_t cut = offsets[cutTag] + 7;
    flvtest::AppendFile(path, clip.substr(10000, cut - 10000));
    ASSERT_EQ(reader.ReadHeader(header), 0);

    std::vector<ReadTag> tags = flvtest::ReadAllTags(reader);
    EXPECT_EQ(tags.size(), cutTag);
    CSmartPointer<CUCFlvTag> tag;
    EXPECT_EQ(reader.GetNextTag(tag), 0);
    EXPECT_EQ(tag.Get(), nullptr);
    // A partial tag must not move the read position. It stays at the tag's first byte, so the call
    // after the append decodes the tag from its start.
    EXPECT_EQ(reader.GetReadPosition(), offsets[cutTag]);

    // The rest arrives: the cut tag comes whole, then the rest of the file.
    flvtest::AppendFile(path, clip.substr(cut));
    const auto rest = flvtest::ReadAllTags(reader);
    tags.insert(tags.end(), rest.begin(), rest.end());
    EXPECT_EQ(tags.size(), offsets.size());
    ExpectMatchesFfprobe(flvtest::H264AacClip(), tags);
    // Still growing: at the end there is simply no tag yet.
    EXPECT_EQ(reader.GetNextTag(tag), 0);
    EXPECT_EQ(tag.Get(), nullptr);

    // Declared complete, the end is an end.
    EXPECT_EQ(reader.SetFinished(), 0);
    EXPECT_TRUE(reader.IsFinished());
    const int last = reader.GetNextTag(tag);
    EXPECT_TRUE(last == RV_ERROR_FAILURE || last == RV_ERROR_WRONG_STATUS) << last;
}

TEST(FlvReader, SetFinishedGoesOnFromTheReadPosition) {
    const std::string clip = flvtest::ReadFile(flvtest::H264AacClip());
    flvtest::TempFolder folder;
    const std::string path = folder.File("growing.flv");
    flvtest::WriteFile(path, clip);
    CFlvReader reader;
    ASSERT_EQ(reader.Open(path, true, false, false), 0);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);
    CSmartPointer<CUCFlvTag> tag;
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    // The read position must survive SetFinished. Two tags are already consumed, so the rest plus
    // 2 has to equal the tag count; starting over would count those two twice.
    ASSERT_EQ(reader.SetFinished(), 0);
    const auto rest = flvtest::ReadAllTags(reader);
    EXPECT_EQ(rest.size() + 2, flvtest::TagOffsets(clip).size());
}

TEST(FlvReader, BadTagsInFinishedAndGrowingFiles) {
    const std::string clip = flvtest::ReadFile(flvtest::H264AacClip());
    const auto offsets = flvtest::TagOffsets(clip);
    flvtest::TempFolder folder;

    // A wrong trailer on the third tag: RV_ERROR_FAILURE, then reading goes on after it.
    std::string trailer = clip;
    // This is the last byte of the third tag's 4-byte trailer. Its header and body stay intact, so
    // its size is still known and reading can go on at offsets[3] with the fourth tag.
    trailer[offsets[3] - 1] ^= 0x40;
    const std::string trailerPath = folder.File("trailer.flv");
    flvtest::WriteFile(trailerPath, trailer);
    CFlvReader reader;
    ASSERT_EQ(reader.Open(trailerPath, true, false, true), 0);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);
    CSmartPointer<CUCFlvTag> tag;
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    {
        LogCapture log;
        EXPECT_EQ(reader.GetNextTag(tag), RV_ERROR_FAILURE);
        EXPECT_EQ(tag.Get(), nullptr);
        EXPECT_TRUE(log.Contains("CFlvReader::GetNextTag, can't read, file pos=" + std::to_string(offsets[3])));
    }
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    EXPECT_EQ(reader.GetReadPosition(), offsets[4]);

    // An unknown tag type: RV_ERROR_END_OF_DATA in a finished file, no tag yet in a growing one.
    std::string type = clip;
    type[offsets[1]] = 0x0A;
    const std::string typePath = folder.File("type.flv");
    flvtest::WriteFile(typePath, type);
    for (bool finished : {true, false}) {
        CFlvReader r;
        ASSERT_EQ(r.Open(typePath, true, false, finished), 0);
        ASSERT_EQ(r.ReadHeader(header), 0);
        ASSERT_EQ(r.GetNextTag(tag), 0);
        LogCapture log;
        // Both modes log the same decode failure, with dwLen=11, the size of a tag header; only
        // the returned code depends on the finished state.
        EXPECT_EQ(r.GetNextTag(tag), finished ? RV_ERROR_END_OF_DATA : RV_OK);
        EXPECT_EQ(tag.Get(), nullptr);
        EXPECT_TRUE(log.Contains("CFlvReader::GetNextTag, decode error, rv=" +
            std::to_string(RV_ERROR_FAILURE) + ", dwLen=11, filepos="));
    }

    // A declared size far beyond the file: refused as a short read.
    std::string huge = clip;
    // Bytes 1 to 3 of a tag are its body size, high byte first: 0xFFFFF0 is 16777200. The 4-byte
    // trailer added gives the 16777204 logged as dwLen.
    huge[offsets[2] + 1] = '\xFF';
    huge[offsets[2] + 2] = '\xFF';
    huge[offsets[2] + 3] = '\xF0';
    const std::string hugePath = folder.File("huge.flv");
    flvtest::WriteFile(hugePath, huge);
    CFlvReader h;
    ASSERT_EQ(h.Open(hugePath, true, false, true), 0);
    ASSERT_EQ(h.ReadHeader(header), 0);
    ASSERT_EQ(h.GetNextTag(tag), 0);
    ASSERT_EQ(h.GetNextTag(tag), 0);
    LogCapture log;
    EXPECT_EQ(h.GetNextTag(tag), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("dwLen=16777204"));
}

TEST(FlvReader, StepsBackOverTheLastTag) {
    const std::string clipPath = flvtest::H264AacClip();
    const auto offsets = flvtest::TagOffsets(flvtest::ReadFile(clipPath));
    for (bool finished : {true, false}) {
        CFlvReader reader;
        ASSERT_EQ(reader.Open(clipPath, true, false, finished), 0);
        CFlvFileHeader header;
        ASSERT_EQ(reader.ReadHeader(header), 0);
        CSmartPointer<CUCFlvTag> tag;
        // Four reads leave the reader at offsets[4], so the tag behind it is the one that starts
        // at offsets[3].
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(reader.GetNextTag(tag), 0);
        const uint32_t size = tag->GetDataSize();
        const uint32_t stamp = tag->GetTimeStamp();
        CSmartPointer<CUCFlvTag> back;
        uint32_t offset = 0;
        ASSERT_EQ(reader.GetRTag(back, offset), 0) << finished;
        EXPECT_EQ(offset, offsets[3]) << finished;
        ASSERT_NE(back.Get(), nullptr);
        EXPECT_EQ(back->GetDataSize(), size);
        EXPECT_EQ(back->GetTimeStamp(), stamp);
        // Reading forward goes on after it.
        ASSERT_EQ(reader.GetNextTag(tag), 0);
        // GetRTag must put the read position back. This read takes the fifth tag and ends at
        // offsets[5]; had the position stayed at offsets[3], the fourth tag would come again and
        // end at offsets[4].
        EXPECT_EQ(reader.GetReadPosition(), offsets[5]) << finished;
    }
}

TEST(FlvReader, ClosedAndRefusedOperations) {
    CFlvReader reader;
    LogCapture log;
    CFlvFileHeader header;
    CSmartPointer<CUCFlvTag> tag;
    uint32_t offset = 0;
    EXPECT_EQ(reader.ReadHeader(header), RV_ERROR_FAILURE);
    EXPECT_EQ(reader.GetNextTag(tag), RV_ERROR_FAILURE);
    EXPECT_EQ(reader.GetRTag(tag, offset), RV_ERROR_FAILURE);
    EXPECT_EQ(reader.IsEof(), 1);
    EXPECT_TRUE(log.Contains("Assert failed: m_flvFile.Get()"));
    EXPECT_EQ(reader.Tell(), 0xFFFFFFFFu);
    EXPECT_EQ(reader.Seek(0, 0), RV_ERROR_WRONG_STATUS);
    // The file is closed for both Seek calls, so the different code shows that the second argument
    // is checked before the file state.
    EXPECT_EQ(reader.Seek(0, -1), RV_ERROR_FAILURE);

    flvtest::TempFolder folder;
    // A failed Open records the path but leaves the reader closed, so the next Open works without
    // a Close in between. One more Open on the now open reader is refused.
    EXPECT_EQ(reader.Open(folder.File("missing.flv"), true, false, true), RV_ERROR_IO_FAILED);
    EXPECT_EQ(reader.GetPath(), folder.File("missing.flv"));
    ASSERT_EQ(reader.Open(flvtest::H264AacClip(), true, false, true), 0);
    EXPECT_EQ(reader.Open(flvtest::H264AacClip(), true, false, true), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(reader.Seek(13, 0), 0);
    EXPECT_EQ(reader.Tell(), 13u);
    EXPECT_EQ(reader.IsEof(), 0);
    EXPECT_EQ(reader.Close(), 0);
    EXPECT_EQ(reader.Tell(), 0xFFFFFFFFu);
}

}  // namespace
