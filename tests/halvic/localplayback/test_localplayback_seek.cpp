// Seeking the local playback against ffprobe's key frames: with the index
// from the record XML and by scanning the file, with and without a package
// list, screen shares, the second FLV, a failed seek and the key-frame queries.
#include <gtest/gtest.h>

#include <algorithm>

#include "datapackage.h"
#include "localplayback_test_support.h"
#include "logcapture.h"
#include "resultcode.h"

namespace {

using hvtest::Lecture;
using hvtest::LectureAudio;
using hvtest::LectureOptions;
using lptest::Payload;

constexpr uint32_t kStart = 500;  // the main FLV's media start in these lectures

// Main-FLV times of ffprobe's key frames (and of the sequence header the index holds).
std::vector<uint32_t> KeyTimes(const Lecture& lecture) {
    std::vector<uint32_t> times;
    for (const auto& k : lptest::KeyFrames(lecture))
        times.push_back(k.lectureMs - lecture.flvStartMs);
    return times;
}

// The key frame at or before a main-FLV time (the sequence header's time before the first).
uint32_t KeyAtOrBefore(const std::vector<uint32_t>& keys, uint32_t t) {
    uint32_t found = 0;
    for (uint32_t k : keys)
        if (k <= t)
            found = k;
    return found;
}

class SeekTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        m_lecture = lptest::Make({.keyIndex = GetParam(), .flvStartMs = kStart});
        ASSERT_FALSE(m_lecture.xmlPath.empty());
        ASSERT_EQ(m_playback.Init(m_lecture.xmlPath, false, false, false, true, false), 0);
        ASSERT_EQ(m_playback.HaveAVIndex(), GetParam());
        m_keys = KeyTimes(m_lecture);
        ASSERT_GE(m_keys.size(), 5u);
    }
    bool Indexed() const { return GetParam(); }

    // The next main video package.
    CReaderPackage NextVideo() {
        CReaderPackage p;
        for (;;) {
            EXPECT_TRUE(lptest::NextOf(m_playback, p));
            if (p.m_dwType != CReaderPackage::KIND_AUDIO || !p.m_pData)
                return p;
        }
    }

    Lecture m_lecture;
    CLocalPlayback m_playback;
    std::vector<uint32_t> m_keys;
};

TEST_P(SeekTest, ToTimesBetweenKeyFramesAndBeyond) {
    struct Case {
        uint32_t t;
        uint32_t key;
    };
    const uint32_t lastKey = m_keys.back();
    const Case cases[] = {
        {m_keys[2] + 477, m_keys[2]},  // between keys, forwards
        {m_keys[1] + 1, m_keys[1]},    // backwards
        {m_keys[3], m_keys[3]},        // on a key frame: from that one
        {m_keys[1], m_keys[1]},
        {lastKey + 500, lastKey},      // past the last key frame
        {m_keys[4] - 1, m_keys[3]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        LogCapture log;
        uint32_t reached = 0;
        ASSERT_EQ(m_playback.Skip(c.t, reached, nullptr), 0);
        EXPECT_EQ(reached, c.key);
        EXPECT_TRUE(log.Contains(Indexed() ? "CLocalPlayback::SeekAV, seek to dwLastPos="
                                           : "CLocalPlayback::SeekAV, move in file") ||
                    log.Contains("CLocalPlayback::SeekAV, can't seek the time, dwTimeStamp="));
        CReaderPackage p = NextVideo();
        if (Indexed()) {
            // The configuration in force comes first, at the next main package's time.
            EXPECT_EQ(p.m_dwType, CReaderPackage::KIND_AVC_CONFIG);
            EXPECT_EQ(p.m_dwTimeStamp, kStart + c.key);
            p = NextVideo();
        }
        EXPECT_EQ(p.m_dwType, CReaderPackage::KIND_KEY_FRAME);
        EXPECT_EQ(p.m_dwTimeStamp, kStart + c.key);
        // The key frame comes once.
        const CReaderPackage after = NextVideo();
        EXPECT_GT(after.m_dwTimeStamp, p.m_dwTimeStamp);
    }
}

TEST_P(SeekTest, PastTheEndOfTheIndexIsWarnedAndZeroRewinds) {
    uint32_t reached = 0;
    if (Indexed()) {
        LogCapture log;
        ASSERT_EQ(m_playback.Skip(m_lecture.durationMs + 10000, reached, nullptr), 0);
        EXPECT_EQ(reached, m_keys.back());
        EXPECT_TRUE(log.Contains("WARN: CLocalPlayback::SeekAV, can't seek the time, dwTimeStamp=" +
                                 std::to_string(m_lecture.durationMs + 10000) + ", duration="));
    } else {
        ASSERT_EQ(m_playback.Skip(m_keys[3] + 10, reached, nullptr), 0);
    }
    ASSERT_EQ(m_playback.Skip(0, reached, nullptr), 0);
    EXPECT_EQ(reached, 0u);
    CReaderPackage first;
    ASSERT_TRUE(lptest::NextOf(m_playback, first));
    EXPECT_EQ(first.m_dwTimeStamp, kStart + lptest::MainPackets(m_lecture, 'a')[0].packet.dts);
}

TEST_P(SeekTest, ToTheCurrentTimeKeepsTheReadersAndDropsTheTagReadAhead) {
    const auto audio = lptest::MainPackets(m_lecture, 'a');
    CReaderPackage p;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(lptest::NextOf(m_playback, p));
    // The next main tag is read ahead with the next call.
    const uint32_t current = m_playback.GetCurrentMainTime() - kStart;
    std::vector<uint32_t> control;
    {
        CLocalPlayback twin;
        ASSERT_EQ(twin.Init(m_lecture.xmlPath, false, false, false, true, false), 0);
        CReaderPackage q;
        for (int i = 0; i < 23; ++i) {
            ASSERT_TRUE(lptest::NextOf(twin, q));
            control.push_back(q.m_dwTimeStamp);
        }
    }
    ASSERT_EQ(m_playback.GetCurrentMainTime(), control[19]);
    LogCapture log;
    uint32_t reached = 0;
    ASSERT_EQ(m_playback.Skip(current, reached, nullptr), 0);
    EXPECT_EQ(reached, current);
    EXPECT_FALSE(log.Contains("CLocalPlayback::SeekAV, dwTimeStamp="));
    // Delivery goes on after the current tag; the pending configuration aside.
    ASSERT_TRUE(lptest::NextOf(m_playback, p));
    if (p.m_dwType == CReaderPackage::KIND_AVC_CONFIG) {
        ASSERT_TRUE(lptest::NextOf(m_playback, p));
    }
    EXPECT_EQ(p.m_dwTimeStamp, control[20]);
}

// With a package list the seek hands over the configuration and the frames
// from the key frame up to the first one at or after the time.
TEST_P(SeekTest, WithAPackageListTheFramesUpToTheTime) {
    const auto video = lptest::MainPackets(m_lecture, 'v');
    for (uint32_t t : {m_keys[2] + 300, m_keys[4] + 1, m_keys[1] + 40, m_keys[3]}) {
        SCOPED_TRACE(t);
        CReaderPackageList list;
        uint32_t reached = 0;
        ASSERT_EQ(m_playback.Skip(t, reached, &list), 0);
        const uint32_t key = KeyAtOrBefore(m_keys, t);
        std::vector<hvtest::Lecture::TimedPacket> expected;
        for (const auto& v : video) {
            const uint32_t vt = v.lectureMs - kStart;
            if (vt >= key && (expected.empty() || expected.back().lectureMs - kStart < t))
                expected.push_back(v);
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(reached, expected.back().lectureMs - kStart);
        // The configuration first, whether the seek used the index, scanned
        // from the file's start or scanned on from where delivery was.
        auto it = list.begin();
        ASSERT_NE(it, list.end());
        EXPECT_EQ(it->m_dwType, CReaderPackage::KIND_AVC_CONFIG);
        EXPECT_FALSE(Payload(*it).empty());
        ++it;
        ASSERT_EQ(static_cast<size_t>(std::distance(it, list.end())), expected.size());
        for (const auto& e : expected) {
            // Main-FLV times: the tags' own.
            EXPECT_EQ(it->m_dwTimeStamp, e.lectureMs - kStart);
            EXPECT_EQ(it->m_dwType, e.packet.key ? CReaderPackage::KIND_KEY_FRAME : CReaderPackage::KIND_INTER_FRAME);
            EXPECT_EQ(Payload(*it).size(), e.packet.size);
            ++it;
        }
        // Delivery goes on after the last of them.
        const CReaderPackage next = NextVideo();
        EXPECT_GT(next.m_dwTimeStamp, expected.back().lectureMs);
    }
}

TEST_P(SeekTest, KeyTimesAroundATime) {
    uint32_t before = 0, after = 0;
    ASSERT_EQ(m_playback.GetKeyTimes(m_keys[2] + 10, before, after), 0);
    EXPECT_EQ(before, m_keys[2]);
    EXPECT_EQ(after, m_keys[3]);
    ASSERT_EQ(m_playback.GetKeyTimes(m_keys[3], before, after), 0);
    EXPECT_EQ(after, m_keys[3]);
    // The reader is where it was: delivery starts at the beginning.
    CReaderPackage first;
    ASSERT_TRUE(lptest::NextOf(m_playback, first));
    EXPECT_EQ(first.m_dwTimeStamp, kStart + lptest::MainPackets(m_lecture, 'a')[0].packet.dts);
    if (Indexed()) {
        ASSERT_EQ(m_playback.GetKeyTimes(m_lecture.durationMs, before, after), 0);
        EXPECT_EQ(before, m_keys.back());
        EXPECT_EQ(after, m_keys.back());
    }
}

INSTANTIATE_TEST_SUITE_P(IndexAndScan, SeekTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithIndex" : "Scanning"; });

TEST(LocalPlaybackSeek, BeforeTheFirstIndexedKeyPositionsByAudio) {
    const Lecture lecture = lptest::Make({.flvStartMs = kStart});
    ASSERT_FALSE(lecture.xmlPath.empty());
    // Without the sequence header's entry the first key frame comes after the time.
    const hvtest::LectureKey& config = lecture.media[0].keys[0];
    ASSERT_EQ(config.isConfig, 1);
    ASSERT_TRUE(lptest::ReplaceInFile(lecture.xmlPath,
                                      "<videokey timestamp=\"" + hvtest::LectureSeconds(config.timeMs) +
                                          "\" filepos=\"" + std::to_string(config.filePos) + "\" isconfig=\"1\"/>",
                                      ""));
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    ASSERT_TRUE(playback.HaveAVIndex());
    const uint32_t firstKey = playback.GetAVIndex()[0].m_dwTime;
    ASSERT_GT(firstKey, 1u);
    const uint32_t t = firstKey - 1;
    uint32_t expected = 0;
    for (const auto& a : lptest::MainPackets(lecture, 'a')) {
        if (a.lectureMs - kStart >= t) {
            expected = a.lectureMs - kStart;
            break;
        }
    }
    uint32_t reached = 0;
    ASSERT_EQ(playback.Skip(t, reached, nullptr), 0);
    EXPECT_EQ(reached, expected);
    CReaderPackage p;
    ASSERT_TRUE(lptest::NextOf(playback, p));
    EXPECT_EQ(p.m_dwType, CReaderPackage::KIND_AUDIO);
    EXPECT_EQ(p.m_dwTimeStamp, kStart + expected);
}

class SeveralFilesSeekTest : public ::testing::TestWithParam<int> {};

// Versions 2 and 4 shift or keep the files' tag times; version 5 keeps them.
TEST_P(SeveralFilesSeekTest, ScanningBothWaysOverSeveralFiles) {
    const Lecture lecture = lptest::Make({.version = GetParam(), .keyIndex = false});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, true), 0);
    ASSERT_FALSE(playback.HaveAVIndex());
    std::vector<uint32_t> keys;
    for (const auto& k : lptest::KeyFrames(lecture))
        keys.push_back(k.lectureMs);
    const uint32_t times[] = {keys[4] + 100, keys[1] + 50, keys[2] + 10, keys.back() - 5, keys[3]};
    for (uint32_t t : times) {
        SCOPED_TRACE(t);
        uint32_t reached = 0;
        ASSERT_EQ(playback.Skip(t, reached, nullptr), 0);
        // The key frame at or before the time, or the file's own sequence
        // header when the time lies before the file's first key frame.
        const uint32_t key = KeyAtOrBefore(keys, t);
        CReaderPackage p;
        ASSERT_TRUE(lptest::NextOf(playback, p));
        while (p.m_dwType == CReaderPackage::KIND_AUDIO || p.m_dwType == CReaderPackage::KIND_AVC_CONFIG)
            ASSERT_TRUE(lptest::NextOf(playback, p));
        EXPECT_EQ(p.m_dwType, CReaderPackage::KIND_KEY_FRAME);
        EXPECT_EQ(p.m_dwTimeStamp, key);
        EXPECT_LE(reached, key);
    }
    // With a package list: the configuration, then the frames from that key frame.
    for (uint32_t t : times) {
        SCOPED_TRACE(t);
        CReaderPackageList list;
        uint32_t reached = 0;
        ASSERT_EQ(playback.Skip(t, reached, &list), 0);
        ASSERT_GE(list.size(), 2u);
        auto it = list.begin();
        EXPECT_EQ(it->m_dwType, CReaderPackage::KIND_AVC_CONFIG);
        ++it;
        EXPECT_EQ(it->m_dwType, CReaderPackage::KIND_KEY_FRAME);
        EXPECT_EQ(it->m_dwTimeStamp, KeyAtOrBefore(keys, t));
        EXPECT_GE(reached, t);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SeveralFilesSeekTest, ::testing::Values(2, 4, 5),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// Frames met by a seek enter the index built while playing at their main-FLV time.
TEST(LocalPlaybackSeek, FramesMetByASeekEnterTheIndexAtTheirMainFlvTime) {
    const Lecture lecture = lptest::Make({.keyIndex = false, .flvStartMs = kStart});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    const auto keys = lptest::KeyFrames(lecture);
    CReaderPackageList list;
    uint32_t reached = 0;
    ASSERT_EQ(playback.Skip(keys[2].lectureMs - kStart + 100, reached, &list), 0);
    const auto& index = playback.GetAVIndex();
    const auto found = std::find_if(index.begin(), index.end(), [&](const CLocalPlayback::AVIndexEntry& e) {
        return e.m_dwPos == keys[2].packet.pos;
    });
    ASSERT_NE(found, index.end());
    EXPECT_EQ(found->m_dwTime, keys[2].packet.dts);
    // Key times then come from that index.
    uint32_t before = 0, after = 0;
    EXPECT_EQ(playback.GetKeyTimes(keys[1].packet.dts + 1, before, after), 0);
    EXPECT_EQ(before, keys[1].packet.dts);
    EXPECT_EQ(after, keys[2].packet.dts);
}

// In VOD mode main tags go out ahead of the merge after a seek, until a key
// frame has gone; otherwise the data items in force come first.
TEST(LocalPlaybackSeek, VodModePassesMainTagsThroughUntilAKeyFrame) {
    const Lecture lecture = lptest::Make({.keyIndex = false, .flvStartMs = kStart, .screenShare = false});
    ASSERT_FALSE(lecture.xmlPath.empty());
    const std::vector<uint32_t> keys = KeyTimes(lecture);
    for (bool vod : {false, true}) {
        SCOPED_TRACE(vod);
        CLocalPlayback playback;
        ASSERT_EQ(playback.Init(lecture.xmlPath, vod, false, false, true, false), 0);
        uint32_t reached = 0;
        ASSERT_EQ(playback.Skip(keys[3] + 100, reached, nullptr), 0);
        ASSERT_EQ(reached, keys[3]);
        CReaderPackage p;
        ASSERT_EQ(playback.GetNextPackage(p), 0);
        if (vod) {
            EXPECT_EQ(p.m_dwType, CReaderPackage::KIND_KEY_FRAME);
            EXPECT_EQ(p.m_dwTimeStamp, kStart + keys[3]);
            // Then the merge again: the data items in force, due earlier.
            ASSERT_EQ(playback.GetNextPackage(p), 0);
        }
        EXPECT_EQ(p.m_dwType, CReaderPackage::KIND_DATA);
        ASSERT_TRUE(p.m_pRecord);
        EXPECT_LT(p.m_dwTimeStamp, kStart + keys[3]);
    }
}

TEST(LocalPlaybackSeek, IntoAndOutOfAScreenShare) {
    const Lecture lecture = lptest::Make({.flvStartMs = kStart});
    ASSERT_FALSE(lecture.xmlPath.empty());
    const hvtest::LectureScreen& share = lecture.screens[0];
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    const std::vector<uint32_t> keys = KeyTimes(lecture);
    // A key frame inside the share (lecture times).
    const auto inside = std::find_if(keys.begin(), keys.end(), [&](uint32_t k) {
        return k + kStart >= share.startMs && k + kStart < share.stopMs - 1;
    });
    ASSERT_NE(inside, keys.end());
    uint32_t reached = 0;
    ASSERT_EQ(playback.Skip(*inside + 10, reached, nullptr), 0);
    CReaderPackage p;
    ASSERT_EQ(playback.GetNextPackage(p), 0);
    ASSERT_TRUE(p.m_pRecord);
    EXPECT_EQ(p.m_pRecord->m_dwType, DATA_AS_START);
    EXPECT_EQ(p.m_pRecord->m_dwWidth, share.width);
    EXPECT_EQ(p.m_pRecord->m_dwHeight, share.height);
    EXPECT_EQ(p.m_pRecord->m_dwFrameRate, 3u);
    EXPECT_EQ(p.m_dwTimeStamp, kStart + *inside);

    ASSERT_EQ(playback.Skip(keys[1] + 10, reached, nullptr), 0);
    ASSERT_EQ(playback.GetNextPackage(p), 0);
    ASSERT_TRUE(p.m_pRecord);
    EXPECT_EQ(p.m_pRecord->m_dwType, DATA_AS_STOP);

    // A seek outside any share sends neither.
    ASSERT_EQ(playback.Skip(keys[2] + 10, reached, nullptr), 0);
    ASSERT_EQ(playback.GetNextPackage(p), 0);
    EXPECT_FALSE(p.m_pRecord && (p.m_pRecord->m_dwType == DATA_AS_START || p.m_pRecord->m_dwType == DATA_AS_STOP));
}

TEST(LocalPlaybackSeek, TheSecondFlvFollowsBySeekTime) {
    const Lecture lecture = lptest::Make({.flvStartMs = kStart, .subFlv = true, .subFlvStartMs = 1200});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    std::vector<uint32_t> subTimes;
    for (const auto& p : lecture.LecturePackets())
        if (p.stream == 2)
            subTimes.push_back(p.lectureMs);
    for (uint32_t t : {2000u, 800u, 300u}) {
        SCOPED_TRACE(t);
        uint32_t reached = 0;
        ASSERT_EQ(playback.Skip(t, reached, nullptr), 0);
        const uint32_t lectureTime = reached + kStart;
        CReaderPackage p;
        ASSERT_TRUE(lptest::NextOf(playback, p, 0, CReaderPackage::FLAG_SUB));
        // The first second-FLV frame at or after the reached time (its start when that is later).
        const uint32_t expected =
            *std::find_if(subTimes.begin(), subTimes.end(), [&](uint32_t s) { return s >= lectureTime; });
        EXPECT_EQ(p.m_dwTimeStamp, expected);
    }
}

// A seek that finds nothing returns SeekAV's code and leaves every stream,
// the tag read ahead included, as it was.
TEST(LocalPlaybackSeek, AFailedSeekLeavesTheStreamsAsTheyWere) {
    const Lecture lecture = lptest::Make({.audio = LectureAudio::Speex});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback, twin;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, false), 0);
    ASSERT_EQ(twin.Init(lecture.xmlPath, false, false, false, true, false), 0);
    CReaderPackage p;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(playback.GetNextPackage(p), 0);
        ASSERT_EQ(twin.GetNextPackage(p), 0);
    }
    LogCapture log;
    uint32_t reached = 12345;
    CReaderPackageList list;
    EXPECT_EQ(playback.Skip(lecture.durationMs + 5000, reached, &list), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("WARN: CLocalPlayback::SeekAV1, can't seek the time, dwTimeStamp=" +
                             std::to_string(lecture.durationMs + 5000) + ", duration="));
    EXPECT_EQ(reached, 12345u);
    EXPECT_TRUE(list.empty());
    const auto rest = lptest::Drain(playback);
    const auto expected = lptest::Drain(twin);
    ASSERT_EQ(rest.size(), expected.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(rest[i].m_dwTimeStamp, expected[i].m_dwTimeStamp) << i;
        EXPECT_EQ(rest[i].m_dwType, expected[i].m_dwType) << i;
        EXPECT_EQ(Payload(rest[i]), Payload(expected[i])) << i;
    }

    // Without video the key times are the smaller of the duration and the time.
    uint32_t before = 0, after = 0;
    EXPECT_EQ(twin.GetKeyTimes(2500, before, after), RV_ERROR_FAILURE);
    EXPECT_EQ(before, 2500u);
    EXPECT_EQ(after, 2500u);
    ASSERT_EQ(twin.Reset(), 0);
    EXPECT_EQ(twin.GetKeyTimes(lecture.durationMs + 100, before, after), RV_ERROR_FAILURE);
    EXPECT_EQ(before, lecture.durationMs);
    // An audio-only seek lands on the first audio frame at or after the time.
    const auto audio = lptest::MainPackets(lecture, 'a');
    ASSERT_EQ(twin.Skip(2500, reached, nullptr), 0);
    const auto at = std::find_if(audio.begin(), audio.end(), [](const auto& a) { return a.lectureMs >= 2500; });
    ASSERT_NE(at, audio.end());
    EXPECT_EQ(reached, at->lectureMs);
}

TEST(LocalPlaybackSeek, TheAvcConfigurationInForce) {
    const Lecture lecture = lptest::Make({.version = 2, .modules = false});
    ASSERT_FALSE(lecture.xmlPath.empty());
    CLocalPlayback playback;
    ASSERT_EQ(playback.Init(lecture.xmlPath, false, false, false, true, true), 0);
    const auto& configs = playback.GetAVCConfigures();
    ASSERT_EQ(configs.size(), lecture.media.size());
    for (size_t i = 0; i < configs.size(); ++i) {
        const uint32_t start = configs[i].m_dwTime;
        EXPECT_EQ(playback.GetAVCConfigure(start), configs[i].m_tag.Get()) << i;
        EXPECT_EQ(playback.GetAVCConfigure(start + 1500), configs[i].m_tag.Get()) << i;
        if (start > 0) {
            EXPECT_EQ(playback.GetAVCConfigure(start - 1), configs[i - 1].m_tag.Get()) << i;
        }
    }
    // The configurations are the files' own sequence headers.
    CFlvReader file;
    ASSERT_EQ(file.Open(lecture.Path(lecture.media[1].name), true, false, true), 0);
    ASSERT_EQ(file.Seek(static_cast<int32_t>(lecture.media[1].avcConfigPos[0]), 0), 0);
    CSmartPointer<CUCFlvTag> tag;
    ASSERT_EQ(file.GetNextTag(tag), 0);
    EXPECT_EQ(configs[1].m_tag->GetData()->FlattenPackage(), tag->GetData()->FlattenPackage());

    // A seek with a list starts it with the configuration of the file it lands in.
    CReaderPackageList list;
    uint32_t reached = 0;
    ASSERT_EQ(playback.Skip(lecture.media[2].startMs + 1100, reached, &list), 0);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().m_dwType, CReaderPackage::KIND_AVC_CONFIG);
    std::string record = tag->GetData()->FlattenPackage().substr(5);
    EXPECT_EQ(Payload(list.front()).size(), record.size());
}

}  // namespace
