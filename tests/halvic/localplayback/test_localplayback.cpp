// Local playback of the shared lecture fixtures: what it delivers against
// ffprobe's packets and the record XML reader's items, page and photo files,
// the key-frame index and files that arrive late.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "datapackage.h"
#include "demo/live/ProgramRunner.h"
#include "heartbeat.h"
#include "localplayback_test_support.h"
#include "logcapture.h"
#include "resultcode.h"
#include "timesource.h"

namespace {

using hvtest::Lecture;
using hvtest::LectureAudio;
using hvtest::LectureOptions;
using lptest::Payload;

// The record XML reader's items of a lecture in the order it hands them out.
std::vector<std::pair<uint32_t, uint32_t>> ReaderItems(const std::string& xmlPath, bool vote) {
    // A separate reader on the same XML gives the expected order. A failed Init yields an empty
    // list, so a caller has to check that the list is not empty before an equal comparison means
    // anything.
    CXmlReader reader;
    std::vector<std::pair<uint32_t, uint32_t>> items;
    if (reader.Init(xmlPath, vote, false, true) != 0)
        return items;
    CXmlDataEntry* entry = nullptr;
    while (reader.GetNextDataItem(entry) == 0)
        items.emplace_back(entry->m_dwStart, entry->m_pItem->m_dwType);
    return items;
}

// One lecture to play. The two start times are lecture milliseconds added to the times inside the
// main and the second FLV.
struct DeliveryCase {
    const char* name;
    int version;
    LectureAudio audio;
    uint32_t flvStart;
    bool sub;
    uint32_t subStart;
};

class DeliveryTest : public ::testing::TestWithParam<DeliveryCase> {};

// ffprobe's packets come once and in order at their lecture times, with the
// data items merged in (ties: data, main, second FLV) and video kinds that
// follow the key flags.
TEST_P(DeliveryTest, FfprobePacketsOnceInOrderWithTheDataMergedIn) {
    const DeliveryCase& c = GetParam();
    LectureOptions options;
    options.version = c.version;
    options.audio = c.audio;
    options.flvStartMs = c.flvStart;
    options.subFlv = c.sub;
    options.subFlvStartMs = c.subStart;
    const Lecture lecture = lptest::Make(options);
    ASSERT_FALSE(lecture.xmlPath.empty());

    CLocalPlayback playback;
    // The flags after the path, as the tests here use them: VOD mode, data-only mode, pages from
    // SWF, one that stays true throughout, and whether a missing media file is refused.
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, true), 0);
    // Counts FLV streams, not files: a version 2 lecture has three main files and still gives 1.
    EXPECT_EQ(playback.GetFlvNum(), c.sub ? 2u : 1u);
    int mainEnd = 0;
    const std::vector<CReaderPackage> packages = lptest::Drain(playback, &mainEnd);
    EXPECT_NE(mainEnd, 0);

    // Indexed by stream number, 1 for the main media and 2 for the second FLV, which is also the
    // flag its packages carry. Slot 0 belongs to the data items, which are checked against the XML
    // reader instead.
    std::vector<hvtest::Lecture::TimedPacket> expected[3];
    for (const auto& p : lecture.LecturePackets())
        expected[p.stream].push_back(p);
    // The merge: whatever is handed over is the earliest head of the three
    // streams (data, main, second FLV), ties going in that order.
    std::vector<uint32_t> delivered[3];
    std::vector<int> order;
    for (const CReaderPackage& p : packages) {
        // A data package without a record is an FLV's script data and belongs to the stream its
        // flag names. Those with a record are stream 0 whatever their flag.
        const int s = (p.m_dwType == CReaderPackage::KIND_DATA && p.m_pRecord) ? 0 : p.m_wFlag;
        ASSERT_TRUE(s >= 0 && s <= 2);
        delivered[s].push_back(p.m_dwTimeStamp);
        order.push_back(s);
    }
    // Replays the delivered order with one cursor per stream. This shows only that the order is
    // right; packages that never came are found by the counts further down.
    size_t head[3] = {0, 0, 0};
    for (int s : order) {
        const uint32_t t = delivered[s][head[s]];
        for (int other = 0; other < 3; ++other) {
            // A stream that has run out no longer competes.
            if (other == s || head[other] >= delivered[other].size())
                continue;
            const uint32_t u = delivered[other][head[other]];
            // With stream 1 handed over at 700, a data item still waiting at 700 fails the check,
            // as data goes first in a tie. A second-FLV package waiting at 700 is fine, and one at
            // 699 is not.
            EXPECT_TRUE(u > t || (u == t && other > s))
                << "stream " << s << " at " << t << " before stream " << other << " at " << u;
        }
        ++head[s];
    }

    // The second pass compares contents. next counts the packets matched per stream, so packages
    // ffprobe does not list have to be skipped before it moves.
    size_t next[3] = {0, 0, 0};
    size_t avcConfigs = 0;
    std::vector<std::pair<uint32_t, uint32_t>> data;
    for (const CReaderPackage& p : packages) {
        if (!lptest::IsMedia(p)) {
            ASSERT_EQ(p.m_dwType, CReaderPackage::KIND_DATA);
            if (p.m_pRecord) {
                data.emplace_back(p.m_dwTimeStamp, p.m_pRecord->m_dwType);
            } else {
                // The main FLV's script data stays out of delivery outside VOD mode.
                EXPECT_EQ(p.m_wFlag, CReaderPackage::FLAG_SUB);
            }
            continue;
        }
        if (p.m_dwType == CReaderPackage::KIND_AVC_CONFIG) {
            // Counts the main stream alone, since the total is compared with the configurations
            // written to the main files.
            avcConfigs += p.m_wFlag == CReaderPackage::FLAG_MAIN;
            continue;
        }
        if (lptest::IsEndOfSequence(p))
            continue;
        const int s = p.m_wFlag;
        // Fatal, because the next line would read past the end of the list.
        ASSERT_LT(next[s], expected[s].size()) << "more packages than ffprobe lists";
        const auto& e = expected[s][next[s]++];
        EXPECT_EQ(p.m_dwTimeStamp, e.lectureMs);
        if (e.packet.type == 'v') {
            EXPECT_EQ(p.m_dwType, e.packet.key ? CReaderPackage::KIND_KEY_FRAME : CReaderPackage::KIND_INTER_FRAME);
            // Equal to ffprobe's size, so video leaves without the FLV bytes in front of the
            // picture data.
            EXPECT_EQ(Payload(p).size(), e.packet.size);
        } else {
            EXPECT_EQ(p.m_dwType, CReaderPackage::KIND_AUDIO);
            // AAC leaves with a 7-byte ADTS header in front of the raw frame.
            EXPECT_EQ(Payload(p).size(), e.packet.size + (c.audio == LectureAudio::Aac ? 7u : 0u));
        }
    }
    // The loop above accepts a delivery that stops early; these totals do not.
    EXPECT_EQ(next[1], expected[1].size());
    EXPECT_EQ(next[2], expected[2].size());
    size_t configsWritten = 0;
    for (const auto& m : lecture.media)
        configsWritten += m.avcConfigPos.size();
    EXPECT_EQ(avcConfigs, configsWritten);
    // Every data item once, in the reader's order.
    EXPECT_EQ(data, ReaderItems(lecture.xmlPath, false));
    // Two empty lists would have passed the comparison.
    EXPECT_FALSE(data.empty());
}

// The first two cases matter most for the merge: shifted starts at 700 and 1500, then both FLVs at
// 0, where their first packages can tie. The others cover one record version or audio codec each,
// with a single FLV.
INSTANTIATE_TEST_SUITE_P(Versions, DeliveryTest,
                         ::testing::Values(DeliveryCase{"v0_shifted_with_second_flv", 0, LectureAudio::Aac, 700, true,
                                                        1500},
                                           DeliveryCase{"v0_ties_at_zero", 0, LectureAudio::Aac, 0, true, 0},
                                           DeliveryCase{"v0_mp3", 0, LectureAudio::Mp3, 0, false, 0},
                                           DeliveryCase{"v2", 2, LectureAudio::Aac, 0, false, 0},
                                           DeliveryCase{"v3_header_blocks", 3, LectureAudio::Mp3, 0, false, 0},
                                           DeliveryCase{"v4_lecture_times", 4, LectureAudio::Aac, 0, false, 0},
                                           DeliveryCase{"v5_speex", 5, LectureAudio::Speex, 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalPlayback, VodModeDeliversScriptDataAndOurSequenceHeaderWithoutAdts) {
    LectureOptions options;
    options.flvStartMs = 300;
    const Lecture lecture = lptest::Make(options);
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    // The first flag turns on VOD mode, in which the main FLV's script data is delivered as well.
    ASSERT_EQ(playback.Init(lecture.xmlPath, true, false, false, true, false), 0);
    // Comes after Init, as the switch looks at the audio type that was read from the XML.
    playback.SetAddAdtsHeader(false);
    const auto packages = lptest::Drain(playback);
    size_t scripts = 0, ours = 0;
    size_t aacHeaders = 0;
    const auto audio = lptest::MainPackets(lecture, 'a');
    size_t nextAudio = 0;
    for (const CReaderPackage& p : packages) {
        if (p.m_dwType == CReaderPackage::KIND_DATA && !p.m_pRecord) {
            ++scripts;
            if (Payload(p).find("onLectureMark") != std::string::npos) {
                ++ours;
                // Script data is moved to lecture time like media: a mark at 1000 in the file
                // arrives at 1300.
                EXPECT_EQ(p.m_dwTimeStamp, lecture.media[0].scriptTimes[0] + 300);
            }
        }
        if (p.m_dwType != CReaderPackage::KIND_AUDIO)
            continue;
        // Without ADTS the AAC packet type byte stays in front.
        const std::string bytes = Payload(p);
        ASSERT_FALSE(bytes.empty());
        // In an FLV's AAC body this byte is 0 for the sequence header and 1 for a raw frame.
        // ffprobe does not list the header, so it must not use up an entry of audio. A raw frame
        // is one byte longer than ffprobe's size because the byte stays.
        if (bytes[0] == 0) {
            ++aacHeaders;
            continue;
        }
        ASSERT_LT(nextAudio, audio.size());
        EXPECT_EQ(bytes.size(), audio[nextAudio++].packet.size + 1);
    }
    // ffmpeg's onMetaData and ours.
    EXPECT_EQ(scripts, 2u);
    EXPECT_EQ(ours, 1u);
    EXPECT_EQ(aacHeaders, 1u);
    EXPECT_EQ(nextAudio, audio.size());
    // Here the sequence header went out as a package and no configuration is held. The next test,
    // with ADTS on, expects the opposite.
    EXPECT_TRUE(playback.GetAACConfigure().empty());

    // The ADTS switch only takes on AAC lectures.
    LogCapture log;
    // Only the codec changes, so the refusal below comes from the audio type and not from another
    // option.
    options.audio = LectureAudio::Mp3;
    const Lecture mp3 = lptest::Make(options);
    CLocalPlayback other;
    ASSERT_EQ(other.Init(mp3.xmlPath, false, false, false, true, false), 0);
    other.SetAddAdtsHeader(true);
    EXPECT_TRUE(log.Contains("Assert failed: m_xml_reader.GetAudioType() == 10"));
}

TEST(LocalPlayback, AdtsFramesJoinedMakeAnAacFileFfprobeCountsWhole) {
    const Lecture lecture = lptest::Make({});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    std::string aac;
    size_t frames = 0;
    for (const CReaderPackage& p : lptest::Drain(playback)) {
        if (p.m_dwType == CReaderPackage::KIND_AUDIO) {
            aac += Payload(p);
            ++frames;
        }
    }
    // An ADTS header states profile, sample rate and channels, which the AAC sequence header
    // supplies; so the configuration has to be there once frames have gone out.
    EXPECT_FALSE(playback.GetAACConfigure().empty());
    EXPECT_EQ(frames, lptest::MainPackets(lecture, 'a').size());
    const std::string path = lecture.Path("joined.aac");
    {
        // The block closes the file, so that all bytes are written before ffprobe opens it.
        std::ofstream out(path, std::ios::binary);
        out << aac;
    }
    // A raw AAC file stores no frame count. With -count_frames ffprobe reads the stream through
    // and counts, so a wrong length in one ADTS header would show up as a different number.
    const std::string counted = hvtest::RunFfprobe(
        {"-count_frames", "-select_streams", "a", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    // Fatal, as stoul throws on a text without digits.
    ASSERT_FALSE(counted.empty());
    EXPECT_EQ(std::stoul(counted), frames);
}

struct PageCase {
    const char* name;
    bool docBySwf;  // pages from "content" (SWF) or "hls" (picture, stored with ".1")
    // True puts the file's bytes into the package, false its path. Paths come in the record's
    // m_strInfo. Bytes come there too from the page list, but in the payload for page and photo
    // items.
    bool byData;
};

class PageFileTest : public ::testing::TestWithParam<PageCase> {};

// Looks at the same page files in two ways: PopPagePackage hands out a list of its own by time,
// and Drain then brings the page and photo items. Taking from the list uses up none of the items,
// so Drain must still find all pages.
TEST_P(PageFileTest, PagesAndPhotosAsBytesOrPaths) {
    const PageCase& c = GetParam();
    const Lecture lecture = lptest::Make({});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    playback.SetDocByData(c.byData);
    // Data-only mode: page items carry their files too.
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, true, c.docBySwf, true, false), 0);

    // The page list: each page's file-information package in turn.
    CReaderPackage package;
    EXPECT_EQ(playback.PopPagePackage(package, 0), 0);
    // Page 0 was taken at time 0 above. For a later page starting at 3000, asking at 2999 fails
    // and keeps it, and asking at 3000 hands it out.
    for (size_t i = 1; i < lecture.pages.size(); ++i) {
        const hvtest::LecturePage& page = lecture.pages[i];
        EXPECT_EQ(playback.PopPagePackage(package, page.startMs - 1), RV_ERROR_FAILURE) << "not due yet, stays";
        ASSERT_EQ(playback.PopPagePackage(package, page.startMs), 0);
        ASSERT_TRUE(package.m_pRecord);
        EXPECT_EQ(package.m_dwType, CReaderPackage::KIND_DATA);
        EXPECT_EQ(package.m_dwTimeStamp, page.startMs);
        EXPECT_EQ(package.m_pRecord->m_dwType, DATA_FILE_INFO);
        EXPECT_EQ(package.m_pRecord->m_dwWidth, page.docId);
        EXPECT_EQ(package.m_pRecord->m_dwID, page.pageId);
        if (c.byData) {
            EXPECT_EQ(package.m_pRecord->m_strInfo, c.docBySwf ? page.contentBytes : page.hlsBytes);
        } else {
            // The XML's picture name lacks the suffix the file has on disk, so the path must come
            // back with \".1\" added.
            EXPECT_EQ(package.m_pRecord->m_strInfo, lecture.Path(c.docBySwf ? page.content : page.hls + ".1"));
        }
    }
    // At the largest time nothing can be \"not due yet\", so the failure means that the list is
    // empty.
    EXPECT_EQ(playback.PopPagePackage(package, 0xFFFFFFFFu), RV_ERROR_FAILURE);

    // Page and photo items.
    size_t pages = 0, photos = 0;
    // Expected pages and photos are taken by running index, so the items must come in the
    // lecture's own order as well as in full number.
    for (const CReaderPackage& p : lptest::Drain(playback)) {
        if (p.m_dwType != CReaderPackage::KIND_DATA || !p.m_pRecord)
            continue;
        if (p.m_pRecord->m_dwType == DATA_PHOTO) {
            const hvtest::LecturePhoto& photo = lecture.photos[photos++];
            if (c.byData) {
                EXPECT_EQ(Payload(p), photo.bytes);
            } else {
                EXPECT_EQ(p.m_pRecord->m_strInfo, lecture.Path(photo.file));
            }
        } else if (p.m_pRecord->m_dwType == DATA_PAGE) {
            const hvtest::LecturePage& page = lecture.pages[pages++];
            if (c.byData) {
                EXPECT_EQ(Payload(p), c.docBySwf ? page.contentBytes : page.hlsBytes);
            } else {
                EXPECT_EQ(p.m_pRecord->m_strInfo, lecture.Path(c.docBySwf ? page.content : page.hls + ".1"));
            }
        }
    }
    EXPECT_EQ(pages, lecture.pages.size());
    EXPECT_EQ(photos, lecture.photos.size());
}

INSTANTIATE_TEST_SUITE_P(Modes, PageFileTest,
                         ::testing::Values(PageCase{"swf_bytes", true, true}, PageCase{"swf_paths", true, false},
                                           PageCase{"picture_bytes", false, true},
                                           PageCase{"picture_paths", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalPlayback, MissingAndEmptyPageFiles) {
    const Lecture lecture = lptest::Make({});
    ASSERT_FALSE(lecture.xmlPath.empty());
    const hvtest::LecturePage& first = lecture.pages[0];
    {
        // A page file that cannot be read fails its package (bytes mode).
        std::remove(lecture.Path(first.hls + ".1").c_str());
        CLocalPlayback playback;
        ASSERT_EQ(playback.Init(lecture.xmlPath, false, true, false, true, false), 0);
        LogCapture log;
        CReaderPackage package;
        EXPECT_EQ(playback.PopPagePackage(package, 0), RV_ERROR_FAILURE);
        // The log gives the name without \".1\", although the missing file has it.
        EXPECT_TRUE(log.Contains("CLocalPlayback::GetNextPagePackage, can't find the file=" + lecture.Path(first.hls) +
                                 " this="));
        // It left the list all the same.
        ASSERT_EQ(playback.PopPagePackage(package, lecture.pages[1].startMs), 0);
        EXPECT_EQ(package.m_pRecord->m_dwID, lecture.pages[1].pageId);
        // Its page item goes without bytes.
        CReaderPackage item;
        ASSERT_TRUE(lptest::NextOf(playback, item, CReaderPackage::KIND_DATA, CReaderPackage::FLAG_MAIN));
        // Other data items may come before the first page. The record can be read unchecked
        // because main script data, the kind without a record, is not delivered outside VOD mode.
        while (item.m_pRecord->m_dwType != DATA_PAGE)
            ASSERT_TRUE(lptest::NextOf(playback, item, CReaderPackage::KIND_DATA, CReaderPackage::FLAG_MAIN));
        EXPECT_EQ(item.m_pRecord->m_dwID, first.pageId);
        EXPECT_TRUE(Payload(item).empty());
        EXPECT_TRUE(log.Contains("CLocalPlayback::GetPageData, can't find the swf file=" + lecture.Path(first.hls)));
    }
    {
        // Path mode skips a page item whose ".1" file is empty.
        std::ofstream(lecture.Path(first.hls + ".1"), std::ios::trunc).flush();
        // The block above removed this file, so the stream has created it anew with no bytes. It
        // exists, which makes emptiness the thing tested here.
        CLocalPlayback playback;
        playback.SetDocByData(false);
        ASSERT_EQ(playback.Init(lecture.xmlPath, false, true, false, true, false), 0);
        std::vector<uint32_t> pageIds;
        for (const CReaderPackage& p : lptest::Drain(playback))
            if (p.m_pRecord && p.m_pRecord->m_dwType == DATA_PAGE)
                pageIds.push_back(p.m_pRecord->m_dwID);
        EXPECT_EQ(pageIds, (std::vector<uint32_t>{lecture.pages[1].pageId, lecture.pages[2].pageId}));
    }
}

TEST(LocalPlayback, GroupDataAndDocuments) {
    const Lecture lecture = lptest::Make({});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    // The third flag takes the pages from their SWF files, hence contentBytes below.
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, true, true, false), 0);
    // At 3.5 s: page 2 of document 11, then the annotations since it began.
    CReaderPackageList group;
    EXPECT_EQ(playback.GetGroupData(3500, group), 0);
    // File information, page and at least one annotation; with fewer, the loop at the end would
    // check nothing.
    ASSERT_GE(group.size(), 3u);
    auto it = group.begin();
    ASSERT_TRUE(it->m_pRecord);
    EXPECT_EQ(it->m_pRecord->m_dwType, DATA_FILE_INFO);
    EXPECT_EQ(it->m_pRecord->m_dwWidth, 11u);
    EXPECT_EQ(it->m_pRecord->m_strInfo, lecture.pages[1].contentBytes);
    // Stamped with the time asked for, not with the start of the page.
    EXPECT_EQ(it->m_dwTimeStamp, 3500u);
    ++it;
    EXPECT_EQ(it->m_pRecord->m_dwType, DATA_PAGE);
    EXPECT_EQ(it->m_pRecord->m_dwID, lecture.pages[1].pageId);
    // Annotations keep their own times, which must lie from the page's start up to but not
    // including 3500. Those drawn on an earlier page stay out.
    for (++it; it != group.end(); ++it) {
        EXPECT_EQ(it->m_pRecord->m_dwType, DATA_ANNOTATION);
        EXPECT_GE(it->m_dwTimeStamp, lecture.pages[1].startMs);
        EXPECT_LT(it->m_dwTimeStamp, 3500u);
    }

    CReaderRecordLists documents;
    CReaderPackageList files;
    EXPECT_EQ(playback.GetDocuments(documents, &files), 0);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]->m_wPageCount, 2);
    EXPECT_EQ(files.size(), lecture.pages.size());
    // Unlike the packages of the page list, which carry their page's start, these are all stamped
    // 0.
    for (const CReaderPackage& f : files) {
        EXPECT_EQ(f.m_dwTimeStamp, 0u);
    }
    std::string xml;
    EXPECT_EQ(playback.GetDocumentXml(xml, true), 0);
    EXPECT_NE(xml.find("<module name=\"document\">"), std::string::npos);
    EXPECT_TRUE(playback.HasVideo());
    EXPECT_EQ(playback.GetVideoWidth(0), 64u);
    EXPECT_EQ(playback.GetVideoHeight(0), 48u);
}

TEST(LocalPlayback, ScreenShareSizeInDataOnlyMode) {
    const Lecture lecture = lptest::Make({.audio = LectureAudio::Speex});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, true, false, true, false), 0);
    // An audio-only lecture has video while a screen is shared.
    EXPECT_TRUE(playback.HasVideo());
    // The size depends on the time asked for: that of the shared screen at its start, and 0 at
    // time 0, when no screen is shared yet.
    EXPECT_EQ(playback.GetVideoWidth(lecture.screens[0].startMs), lecture.screens[0].width);
    EXPECT_EQ(playback.GetVideoHeight(lecture.screens[0].startMs), lecture.screens[0].height);
    EXPECT_EQ(playback.GetVideoWidth(0), 0u);
    // The same lecture without the shared screen shows that the screen alone made HasVideo true.
    const Lecture plain = lptest::Make({.audio = LectureAudio::Speex, .screenShare = false});
    CLocalPlayback noVideo;
    ASSERT_EQ(noVideo.Init(plain.xmlPath, false, false, false, true, false), 0);
    EXPECT_FALSE(noVideo.HasVideo());
    EXPECT_FALSE(noVideo.HaveAVIndex());
}

TEST(LocalPlayback, InitFailures) {
    const Lecture lecture = lptest::Make({.version = 2, .modules = false});
    ASSERT_FALSE(lecture.xmlPath.empty());
    {
        LogCapture log;
        CLocalPlayback playback;
        // A bare name without a folder gets a different code from a full path whose file is
        // absent.
        EXPECT_EQ(playback.Init("record.xml", false, false, false, true, false), RV_ERROR_WRONG_STATUS);
        EXPECT_TRUE(log.Contains("CLocalPlayback::Init, wrong file name=record.xml this="));
        EXPECT_EQ(playback.Init(lecture.Path("absent.xml"), false, false, false, true, false), RV_ERROR_INVALID_ARG);
        CReaderPackage package;
        EXPECT_EQ(playback.GetNextPackage(package), RV_ERROR_FAILURE);
        // Any value Skip would not produce by chance: a failed call must leave it as it was.
        uint32_t reached = 7;
        EXPECT_EQ(playback.Skip(1000, reached, nullptr), RV_ERROR_FAILURE);
        EXPECT_TRUE(log.Contains("Assert failed: m_reader"));
        EXPECT_EQ(reached, 7u);
    }
    // A multi-file lecture missing its second file: refused when all are required.
    std::filesystem::rename(lecture.Path("seg1.flv"), lecture.Path("seg1.flv.part"));
    {
        // The last flag is true here, so Init refuses the lecture although its first file could be
        // played.
        CLocalPlayback playback;
        EXPECT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, true), RV_ERROR_WRONG_STATUS);
    }
    // A missing first file: the header cannot be read.
    std::filesystem::rename(lecture.Path("seg0.flv"), lecture.Path("seg0.flv.part"));
    {
        // seg1.flv is still away too, but with the last flag false that is no reason to refuse.
        // Init now fails on reading the first file's header.
        LogCapture log;
        CLocalPlayback playback;
        EXPECT_NE(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
        EXPECT_TRUE(log.Contains("Assert failed: RV_SUCCEEDED(rv)"));
    }
    // Version 0 whose FLV is not there.
    const Lecture single = lptest::Make({.modules = false});
    std::filesystem::remove(single.Path("main.flv"));
    LogCapture log;
    CLocalPlayback playback;
    EXPECT_NE(playback.Init(single.xmlPath, false, false, false, true, false), 0);
    EXPECT_TRUE(log.Contains("CLocalPlayback::Init, init error, strXMLFile=" + single.xmlPath + ", rv="));
}

TEST(LocalPlayback, TheIndexFromTheXml) {
    const Lecture lecture = lptest::Make({.flvStartMs = 400});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    EXPECT_TRUE(playback.HaveAVIndex());
    const auto& keys = lecture.media[0].keys;
    // Fatal, since the loop below indexes both lists by the same number.
    ASSERT_EQ(playback.GetAVIndex().size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Index times are those inside the main FLV, without the 400 ms start. Delivered packages
        // do carry it, as the first one below shows.
        EXPECT_EQ(playback.GetAVIndex()[i].m_dwTime, keys[i].timeMs);
        EXPECT_EQ(playback.GetAVIndex()[i].m_dwPos, keys[i].filePos);
    }
    ASSERT_EQ(playback.GetAVCConfigures().size(), lecture.media[0].avcConfigPos.size());
    // Delivery still starts at the first tag, and nothing is indexed twice.
    CReaderPackage first;
    ASSERT_TRUE(lptest::NextOf(playback, first));
    EXPECT_EQ(first.m_dwTimeStamp, 400u + lptest::MainPackets(lecture, 'a')[0].packet.dts);
    lptest::Drain(playback);
    EXPECT_EQ(playback.GetAVIndex().size(), keys.size());

    // A multi-file lecture: entry times from each file's start, positions across the files.
    const Lecture multi = lptest::Make({.version = 2});
    CLocalPlayback many;
    ASSERT_EQ(many.Init(multi.xmlPath, false, false, false, true, true), 0);
    EXPECT_TRUE(many.HaveAVIndex());
    std::vector<CLocalPlayback::AVIndexEntry> expected;
    // Total size of the files already passed. Positions run on as if the files were joined: after
    // files of 1000 and 2000 bytes, an entry at 50 in the third is at 3050.
    uint32_t before = 0;
    for (const auto& m : multi.media) {
        // Times need the file's start added: a key at 500 in a file starting at 4000 is expected
        // at 4500.
        for (const auto& k : m.keys)
            expected.push_back({k.timeMs + m.startMs, k.filePos + before, static_cast<uint8_t>(k.isConfig)});
        before += static_cast<uint32_t>(std::filesystem::file_size(multi.Path(m.name)));
    }
    ASSERT_EQ(many.GetAVIndex().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(many.GetAVIndex()[i].m_dwTime, expected[i].m_dwTime) << i;
        EXPECT_EQ(many.GetAVIndex()[i].m_dwPos, expected[i].m_dwPos) << i;
    }
    // Each file of the lecture brings a configuration of its own.
    EXPECT_EQ(many.GetAVCConfigures().size(), multi.media.size());
}

// Which index entry is spoiled and which warning must follow; the two kinds are read in separate
// steps that log differently.
struct BadEntryCase {
    const char* name;
    bool config;  // the sequence header's entry, else a key frame's
    const char* logged;
};

class BadIndexEntryTest : public ::testing::TestWithParam<BadEntryCase> {};

TEST_P(BadIndexEntryTest, EmptiesTheIndex) {
    const Lecture lecture = lptest::Make({.modules = false});
    ASSERT_FALSE(lecture.xmlPath.empty());
    const auto& keys = lecture.media[0].keys;
    // The first entry of the wanted kind; the ASSERT after it keeps an end iterator from being
    // used.
    const auto bad = std::find_if(keys.begin(), keys.end(),
                                  [&](const hvtest::LectureKey& k) { return (k.isConfig == 1) == GetParam().config; });
    ASSERT_NE(bad, keys.end());
    const uint32_t size = static_cast<uint32_t>(std::filesystem::file_size(lecture.Path("main.flv")));
    // Points the entry 3 bytes before the end, e.g. 49997 in a file of 50000, where the 11 bytes
    // of an FLV tag header no longer fit and the read must fail. The quotes in the search text
    // keep 12 from matching 120.
    ASSERT_TRUE(lptest::ReplaceInFile(lecture.xmlPath, "filepos=\"" + std::to_string(bad->filePos) + "\"",
                                      "filepos=\"" + std::to_string(size - 3) + "\""));
    LogCapture log;
    CLocalPlayback playback;
    // A bad index does not fail Init. It is given up as a whole, valid entries included, and
    // playback goes on without it.
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    EXPECT_FALSE(playback.HaveAVIndex());
    EXPECT_TRUE(playback.GetAVIndex().empty());
    EXPECT_TRUE(log.Contains(std::string("WARN: ") + GetParam().logged + " this="));
    // Seeking then scans the file.
    uint32_t reached = 0;
    // Cleared so that the line looked for can only come from Skip.
    log.Clear();
    EXPECT_EQ(playback.Skip(3500, reached, nullptr), 0);
    EXPECT_TRUE(log.Contains("CLocalPlayback::SeekAV, move in file"));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BadIndexEntryTest,
    ::testing::Values(BadEntryCase{"config", true, "CLocalPlayback::BuildAVCConfigures,read error"},
                      BadEntryCase{"key", false, "CLocalPlayback::BuildAVCConfigures,read error1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without key entries in the XML the index grows from the main FLV's key
// frames as they play: at their main-FLV time and position, in increasing
// time only; the second FLV's frames stay out.
TEST(LocalPlayback, TheIndexBuiltWhilePlaying) {
    // The two FLVs start at different times, so an entry with the start added, or one from the
    // second FLV, would not match the expected keys.
    const Lecture lecture = lptest::Make({.keyIndex = false, .flvStartMs = 600, .subFlv = true, .subFlvStartMs = 200});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    EXPECT_FALSE(playback.HaveAVIndex());
    EXPECT_TRUE(playback.GetAVIndex().empty());
    lptest::Drain(playback);
    const auto& keys = lecture.media[0].keys;  // what the XML would have said
    // Draining adds the keys the XML would have listed plus one more for the end of sequence,
    // which also arrives as a key frame.
    ASSERT_EQ(playback.GetAVIndex().size(), keys.size() + 1) << "and the end of sequence";
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(playback.GetAVIndex()[i].m_dwTime, keys[i].timeMs) << i;
        EXPECT_EQ(playback.GetAVIndex()[i].m_dwPos, keys[i].filePos) << i;
        EXPECT_EQ(playback.GetAVIndex()[i].m_bIsConfig, keys[i].isConfig == 1 ? 1 : 0) << i;
    }
    // The end of sequence is a key frame too.
    EXPECT_EQ(playback.GetAVIndex().back().m_dwTime, lptest::MainPackets(lecture, 'v').back().packet.dts);
    // Stays false with entries present: an index gathered while playing does not count as one that
    // was loaded.
    EXPECT_FALSE(playback.HaveAVIndex());
}

// A multi-file lecture opened while its last file is still missing builds its
// index once the file is there: retried every second on the core's clock.
TEST(LocalPlayback, LateFilesAndTheOneSecondRetry) {
    // Set up before the playback, so that the retry timer runs on this clock from the start.
    CScopedManualTime clock;
    const Lecture lecture = lptest::Make({.version = 2, .modules = false});
    ASSERT_FALSE(lecture.xmlPath.empty());
    const std::string last = lecture.Path(lecture.media.back().name);
    std::filesystem::rename(last, last + ".part");

    CLocalPlayback playback;
    // With the last flag false the missing file is accepted, and a retry is scheduled in place of
    // an index.
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    EXPECT_FALSE(playback.HaveAVIndex());
    EXPECT_TRUE(playback.IsIndexRetryScheduled());
    OPHeartBeat();
    // At 999 ms the second is not over, so the first retry is still waiting; one more millisecond
    // makes it due. OPHeartBeat has to follow each step, as moving the clock alone runs no timers.
    clock.AdvanceMs(999);
    OPHeartBeat();
    EXPECT_TRUE(playback.IsIndexRetryScheduled());
    clock.AdvanceMs(1);
    OPHeartBeat();
    // Still missing: tried again a second later.
    EXPECT_FALSE(playback.HaveAVIndex());
    EXPECT_TRUE(playback.IsIndexRetryScheduled());

    std::filesystem::rename(last + ".part", last);
    // Captured from here on, so the build line must come from the retry that finds the file.
    LogCapture log;
    // The failed retry at 1000 scheduled another, which falls due at 2000.
    clock.AdvanceMs(1000);
    OPHeartBeat();
    EXPECT_TRUE(log.Contains("CLocalPlayback::BuildAVIndex_MultiRecord this="));
    EXPECT_TRUE(playback.HaveAVIndex());
    EXPECT_FALSE(playback.IsIndexRetryScheduled());
    size_t keys = 0;
    for (const auto& m : lecture.media)
        keys += m.keys.size();
    // The late file's keys are in as well, and entries from the earlier attempt have not been
    // doubled.
    EXPECT_EQ(playback.GetAVIndex().size(), keys);

    // Delivery after Reset starts over and reads every file.
    ASSERT_EQ(playback.Reset(), 0);
    size_t video = 0;
    for (const CReaderPackage& p : lptest::Drain(playback))
        video += p.m_dwType == CReaderPackage::KIND_KEY_FRAME || p.m_dwType == CReaderPackage::KIND_INTER_FRAME;
    // At least, not exactly: end-of-sequence packages are key frames here too, but ffprobe does
    // not list them.
    EXPECT_GE(video, lptest::MainPackets(lecture, 'v').size());
}

TEST(LocalPlayback, ARetryWhileStartedDoesNothingMore) {
    CScopedManualTime clock;
    const Lecture lecture = lptest::Make({.version = 3, .modules = false});
    ASSERT_FALSE(lecture.xmlPath.empty());
    const std::string last = lecture.Path(lecture.media.back().name);
    std::filesystem::rename(last, last + ".part");
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    ASSERT_TRUE(playback.IsIndexRetryScheduled());
    // Set while the retry is pending, and the file is back before it falls due, so the started
    // state is the one thing left that can keep the index from being built.
    playback.SetStarted(true);
    std::filesystem::rename(last + ".part", last);
    OPHeartBeat();
    clock.AdvanceMs(1000);
    OPHeartBeat();
    EXPECT_FALSE(playback.HaveAVIndex());
    // The timer fired and was not set again, so no later heartbeat will try once more.
    EXPECT_FALSE(playback.IsIndexRetryScheduled());
    // Its index grows from the key frames met while playing.
    lptest::Drain(playback);
    // Entries exist, yet HaveAVIndex must remain false, as for any index gathered during playback.
    EXPECT_FALSE(playback.GetAVIndex().empty());
    EXPECT_FALSE(playback.HaveAVIndex());
}

}  // namespace
