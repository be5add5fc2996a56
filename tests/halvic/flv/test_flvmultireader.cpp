/*
 * Plays three copies of one clip through a CFlvMultiReader and compares tags, time stamps, file
 * index and byte offsets with what a plain CFlvReader gives for a single copy. A test writes some
 * or all parts into its own folder, then adds all three to the reader, so a part left out stands
 * for a download still under way. Reading and seeking then move the current index. With start
 * times applied, part i adds i times 600000 to the stamps; in byte offsets, it starts at i times
 * the clip size once the parts before it are complete.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flv_test_support.h"
#include "logcapture.h"

namespace {

using flvtest::ReadTag;

// In milliseconds, the unit of FLV time stamps: 10 * 60 * 1000.
constexpr uint32_t kTenMinutes = 600000;

// A lecture of three files, each a copy of the clip, starting at 0, 10 and
// 20 minutes.
class FlvMultiReaderTest : public ::testing::Test {
protected:
    // Keeps the clip twice: as raw bytes to write the parts from, and as tags read by the
    // single-file reader, the reference for all comparisons below.
    void SetUp() override {
        m_clip = flvtest::ReadFile(flvtest::H264AacClip());
        ASSERT_FALSE(m_clip.empty());
        CFlvReader single;
        ASSERT_EQ(single.Open(flvtest::H264AacClip(), true, false, true), 0);
        CFlvFileHeader header;
        ASSERT_EQ(single.ReadHeader(header), 0);
        m_clipTags = flvtest::ReadAllTags(single);
        ASSERT_FALSE(m_clipTags.empty());
    }

    void WritePart(int i) { flvtest::WriteFile(m_folder.File(Name(i)), m_clip); }
    static std::string Name(int i) { return "part" + std::to_string(i) + ".flv"; }

    // Adds the parts with the start times 0, 600000 and 1200000, whether or not they are on disk;
    // AddFlv must return 0 for an absent file too. The folder is passed with its "/" at the end.
    void OpenLecture(CFlvMultiReader& reader, bool applyStartTimes = true) {
        ASSERT_EQ(reader.Open(m_folder.Path() + "/", true, applyStartTimes, false), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(reader.AddFlv(Name(i), i * kTenMinutes), 0);
    }

    std::string m_clip;
    std::vector<ReadTag> m_clipTags;
    flvtest::TempFolder m_folder;
};

TEST_F(FlvMultiReaderTest, ReadsTheFilesAsOneStreamWithShiftedTimeStamps) {
    for (int i = 0; i < 3; ++i)
        WritePart(i);
    CFlvMultiReader reader;
    OpenLecture(reader);
    EXPECT_EQ(reader.GetCurrentIndex(), 0);
    EXPECT_EQ(reader.CheckAllDownloaded(), 1);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);
    int last = 0;
    const auto tags = flvtest::ReadAllTags(reader, &last);
    // Either code may end the stream; what counts is that all tags came before it.
    EXPECT_TRUE(last == RV_ERROR_FAILURE || last == RV_ERROR_WRONG_STATUS) << last;
    const size_t n = m_clipTags.size();
    ASSERT_EQ(tags.size(), 3 * n);
    for (size_t i = 0; i < tags.size(); ++i) {
        // With n tags per clip, tag n + 5 is tag 5 of part 1: i % n finds the original and i / n
        // the part, so its stamp is 600000 higher.
        const ReadTag& original = m_clipTags[i % n];
        EXPECT_EQ(tags[i].timeStamp, original.timeStamp + (i / n) * kTenMinutes) << i;
        EXPECT_EQ(tags[i].body, original.body) << i;
    }
    // After the last tag the index stays on the last part instead of moving past it.
    EXPECT_EQ(reader.GetCurrentIndex(), 2);
    EXPECT_EQ(reader.IsEof(), 1);

    // Without start times the stamps stay as in each file.
    CFlvMultiReader plain;
    ASSERT_EQ(plain.Open(m_folder.Path() + "/", true, false, false), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(plain.AddFlv(Name(i), i * kTenMinutes), 0);
    ASSERT_EQ(plain.ReadHeader(header), 0);
    const auto unshifted = flvtest::ReadAllTags(plain);
    ASSERT_EQ(unshifted.size(), 3 * n);
    // Tag 5 of part 1 would be 600000 higher if the start times had been applied.
    EXPECT_EQ(unshifted[n + 5].timeStamp, m_clipTags[5].timeStamp);
}

TEST_F(FlvMultiReaderTest, SeekByTimeOpensTheFileHoldingTheTime) {
    for (int i = 0; i < 3; ++i)
        WritePart(i);
    CFlvMultiReader reader;
    OpenLecture(reader);
    struct Case {
        uint32_t time;
        int32_t index;
    };
    // 21 minutes lies in the last file, which is opened like the others.
    const Case cases[] = {{kTenMinutes + 60000, 1}, {2 * kTenMinutes + 60000, 2}, {5000, 0}, {2 * kTenMinutes, 2}};
    for (const Case& c : cases) {
        LogCapture log;
        // Origin -1 makes the offset a time in milliseconds; the byte seeks in the next test pass
        // 0.
        ASSERT_EQ(reader.Seek(static_cast<int32_t>(c.time), -1), 0) << c.time;
        EXPECT_TRUE(log.Contains("CFlvMultiReader::Seek, offset=" + std::to_string(c.time) + ", origin=-1 this="));
        EXPECT_EQ(reader.GetCurrentIndex(), c.index);
        CSmartPointer<CUCFlvTag> tag;
        ASSERT_EQ(reader.GetNextTag(tag), 0);
        // The seek goes to the start of the part, not to the exact time: 5000 lies beyond the two
        // seconds of the clip and still gives part 0's first tag.
        EXPECT_EQ(tag->GetTimeStamp(), m_clipTags[0].timeStamp + c.index * kTenMinutes);
    }
}

TEST_F(FlvMultiReaderTest, ByteSeekAcrossFilesAndTell) {
    for (int i = 0; i < 3; ++i)
        WritePart(i);
    CFlvMultiReader reader;
    OpenLecture(reader);
    const uint32_t size = static_cast<uint32_t>(m_clip.size());
    EXPECT_EQ(reader.GetSizeBefore(2), 2 * size);
    {
        LogCapture log;
        // Part 0 covers the offsets 0 to size - 1, so size + 10 is byte 10 of part 1. Tell below
        // gives the offset in the whole stream again, not the 10.
        ASSERT_EQ(reader.Seek(static_cast<int32_t>(size + 10), 0), 0);
        EXPECT_TRUE(log.Contains("CFlvMultiReader::Seek, file=part1.flv, real offset=10, m_currentIndex=1 this="));
    }
    EXPECT_EQ(reader.GetCurrentIndex(), 1);
    EXPECT_EQ(reader.Tell(), size + 10);

    // 13 bytes into a part the FLV header and the first size field are over, so the next read
    // begins exactly at a tag.
    ASSERT_EQ(reader.Seek(static_cast<int32_t>(2 * size + 13), 0), 0);
    EXPECT_EQ(reader.GetCurrentIndex(), 2);
    CSmartPointer<CUCFlvTag> tag;
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    EXPECT_EQ(tag->GetTimeStamp(), m_clipTags[0].timeStamp + 2 * kTenMinutes);
    // One tag was read, so the position is where the second tag of part 2 starts.
    EXPECT_EQ(reader.Tell(), 2 * size + m_clipTags[1].offset);

    LogCapture log;
    // 3 * size is one past the last byte and is refused here, though SEEK_END in the next test
    // reaches that same position.
    EXPECT_EQ(reader.Seek(static_cast<int32_t>(3 * size), 0), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("Assert failed: FALSE"));
}

TEST_F(FlvMultiReaderTest, SeekToTheEndAndBackToTheHeader) {
    for (int i = 0; i < 3; ++i)
        WritePart(i);
    CFlvMultiReader reader;
    OpenLecture(reader);
    ASSERT_EQ(reader.Seek(0, SEEK_END), 0);
    EXPECT_EQ(reader.GetCurrentIndex(), 2);
    EXPECT_EQ(reader.Tell(), 3 * m_clip.size());
    CSmartPointer<CUCFlvTag> tag;
    EXPECT_NE(reader.GetNextTag(tag), 0);
    EXPECT_EQ(tag.Get(), nullptr);

    // The header is the first file's, and reading starts over.
    CFlvFileHeader header;
    // ReadHeader also moves the reader: from the end of part 2 it goes back to part 0, so the next
    // tag is the first of the lecture.
    ASSERT_EQ(reader.ReadHeader(header), 0);
    EXPECT_EQ(reader.GetCurrentIndex(), 0);
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    EXPECT_EQ(tag->GetTimeStamp(), m_clipTags[0].timeStamp);
    EXPECT_EQ(reader.Seek(0, SEEK_CUR), RV_ERROR_NOT_IMPLEMENTED);
}

TEST_F(FlvMultiReaderTest, FileNotDownloadedYetKeepsTheIndexOnIt) {
    // Part 2 is there on purpose: a reader that skipped the gap would find it and go on with the
    // wrong file.
    WritePart(0);
    WritePart(2);
    CFlvMultiReader reader;
    OpenLecture(reader);
    EXPECT_EQ(reader.GetFiles()[1].m_FileSize, 0);
    EXPECT_EQ(reader.CheckAllDownloaded(), 0);
    CFlvFileHeader header;
    ASSERT_EQ(reader.ReadHeader(header), 0);
    // Only part 0 can be read; the loop stops at the gap with the index on part 1.
    auto tags = flvtest::ReadAllTags(reader);
    EXPECT_EQ(tags.size(), m_clipTags.size());
    // Asked twice, since a failed read must not move the index on to part 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LogCapture log;
        CSmartPointer<CUCFlvTag> tag;
        EXPECT_EQ(reader.GetNextTag(tag), RV_ERROR_FAILURE);
        EXPECT_EQ(tag.Get(), nullptr);
        EXPECT_TRUE(log.Contains("CFlvMultiReader::GetNextTag,file still don't download,file =" +
                                 m_folder.File(Name(1)) + " this="));
        EXPECT_EQ(reader.GetCurrentIndex(), 1);
    }
    {
        LogCapture log;
        // Part 0 ends at the clip size, so 20 bytes further on lies in the missing part.
        EXPECT_EQ(reader.Seek(static_cast<int32_t>(m_clip.size() + 20), 0), RV_ERROR_FAILURE);
        EXPECT_TRUE(log.Contains("CFlvMultiReader::Seek,file still don't download,file ="));
    }

    // The file arrives: reading goes on with its first tag, nothing skipped.
    WritePart(1);
    LogCapture log;
    // The same reader goes on without a new Open or Seek, and gives the tags of parts 1 and 2.
    const auto rest = flvtest::ReadAllTags(reader);
    EXPECT_TRUE(log.Contains("CFlvMultiReader::GetNextTag, FILE=" + m_folder.File(Name(1)) + ", INDEX=1 this="));
    ASSERT_EQ(rest.size(), 2 * m_clipTags.size());
    EXPECT_EQ(rest[0].timeStamp, m_clipTags[0].timeStamp + kTenMinutes);
    EXPECT_EQ(rest.back().timeStamp, m_clipTags.back().timeStamp + 2 * kTenMinutes);
    EXPECT_EQ(reader.CheckAllDownloaded(), 1);
}

// An absent part casts doubt on the one before it, which may still be growing, so that one's size
// goes back to 0 and is measured again later. A part that exists but is empty can be opened, so
// its predecessor keeps its size.
TEST_F(FlvMultiReaderTest, OnlyAFileThatCannotBeOpenedMakesItsPredecessorMeasuredAgain) {
    struct Case {
        const char* what;
        int missing;          // the file that is not there yet
        bool emptyInstead;    // it is there, but empty
        int32_t sizeBefore;   // what the file before it records afterwards (-1: there is none)
    };
    const int32_t full = static_cast<int32_t>(m_clip.size());
    const Case cases[] = {
        {"second file absent", 1, false, 0},
        {"second file empty", 1, true, full},
        {"first file absent", 0, false, -1},
        {"last file absent", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flvtest::TempFolder folder;
        for (int i = 0; i < 3; ++i) {
            // Writes the clip for the other parts; the chosen one is left out, or written with no
            // bytes if emptyInstead is set.
            if (i != c.missing || c.emptyInstead)
                flvtest::WriteFile(folder.File(Name(i)), i == c.missing ? std::string() : m_clip);
        }
        CFlvMultiReader reader;
        ASSERT_EQ(reader.Open(folder.Path() + "/", true, true, false), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(reader.AddFlv(Name(i), i * kTenMinutes), 0);
        // Has to run before the sizes are read, because this call is what sets the predecessor's
        // size back.
        EXPECT_EQ(reader.CheckAllDownloaded(), 0);
        EXPECT_EQ(reader.GetFiles()[c.missing].m_FileSize, 0);
        // With the first file absent there is no predecessor, and missing - 1 would be an index of
        // -1.
        if (c.sizeBefore >= 0) {
            EXPECT_EQ(reader.GetFiles()[c.missing - 1].m_FileSize, c.sizeBefore);
        }
        // Nothing after the missing file is looked at yet; it arrives whole.
        flvtest::WriteFile(folder.File(Name(c.missing)), m_clip);
        // Measures again both the part that arrived and the predecessor that was set back, so all
        // three sizes are full afterwards.
        EXPECT_EQ(reader.CheckAllDownloaded(), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(reader.GetFiles()[i].m_FileSize, full) << i;
        // Once all are there the answer stays, without looking again.
        std::remove(folder.File(Name(2)).c_str());
        EXPECT_EQ(reader.CheckAllDownloaded(), 1);
    }
}

TEST_F(FlvMultiReaderTest, TellWhileTheCurrentFileIsMissingGivesTheSizesBeforeIt) {
    WritePart(0);
    WritePart(1);
    CFlvMultiReader reader;
    // No file is open yet, so there is no offset to give; Tell reports that as the largest 32-bit
    // value.
    EXPECT_EQ(reader.Tell(), 0xFFFFFFFFu);
    OpenLecture(reader);
    {
        LogCapture log;
        // The seek fails because part 2 can't be opened, yet the index moves to it, and Tell then
        // adds up the parts before it.
        EXPECT_NE(reader.Seek(0, SEEK_END), 0);
    }
    ASSERT_EQ(reader.GetCurrentIndex(), 2);
    // Part 2 is not on disk: the end stands after parts 0 and 1.
    EXPECT_EQ(reader.Tell(), 2 * static_cast<uint32_t>(m_clip.size()));

    // Reading reached part 2 while part 1 may still be written: its size is
    // not known, so neither is the offset.
    CFlvFileHeader header;
    // Starts over at part 0, so that the loop below reaches the gap by reading instead of by a
    // seek.
    ASSERT_EQ(reader.ReadHeader(header), 0);
    flvtest::ReadAllTags(reader);
    ASSERT_EQ(reader.GetCurrentIndex(), 2);
    EXPECT_EQ(reader.Tell(), 0xFFFFFFFFu);

    WritePart(2);
    CSmartPointer<CUCFlvTag> tag;
    ASSERT_EQ(reader.GetNextTag(tag), 0);
    // With part 2 open and one tag read, the offset is known again: two full parts plus the start
    // of the second tag.
    EXPECT_EQ(reader.Tell(), 2 * m_clip.size() + m_clipTags[1].offset);

    EXPECT_EQ(reader.Close(), 0);
    EXPECT_EQ(reader.Tell(), 0xFFFFFFFFu);
}

TEST_F(FlvMultiReaderTest, RefusedOperations) {
    CFlvMultiReader reader;
    LogCapture log;
    CFlvFileHeader header;
    // Nothing was added, so there is no current index. The check writes to the log and returns an
    // error, and the test goes on.
    EXPECT_EQ(reader.ReadHeader(header), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("Assert failed: m_currentIndex >=0"));
    EXPECT_EQ(reader.Open("", true, true, false), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: strPath.length() > 0"));
    CDataPackage package(4, "FLV\x01", 0, 4);
    EXPECT_EQ(reader.OpenMemory(&package), RV_ERROR_NOT_IMPLEMENTED);
    CSmartPointer<CUCFlvTag> tag;
    uint32_t offset = 0;
    EXPECT_EQ(reader.GetRTag(tag, offset), RV_ERROR_NOT_IMPLEMENTED);
    // The list is empty, so even index 0 is out of range: the result is 0 and the check is logged.
    EXPECT_EQ(reader.GetSizeBefore(0), 0u);
    EXPECT_TRUE(log.Contains("Assert failed: nNum < m_flvs.size()"));

    WritePart(0);
    // The refused calls leave the reader usable. Only part 0 is on disk, hence the logged length
    // of 0 for part 2.
    OpenLecture(reader);
    EXPECT_TRUE(log.Contains("CFlvMultiReader::AddFlv, FILENAME=part0.flv, dwStartTimeStamp=0, file len=" +
                             std::to_string(m_clip.size()) + " this="));
    EXPECT_TRUE(log.Contains("CFlvMultiReader::AddFlv, FILENAME=part2.flv, dwStartTimeStamp=1200000, file len=0 this="));
    EXPECT_EQ(reader.IsEof(), 0);
    EXPECT_EQ(reader.Close(), 0);
    // Close drops the list of parts as well, so they have to be added again before another use.
    EXPECT_TRUE(reader.GetFiles().empty());
}

}  // namespace
