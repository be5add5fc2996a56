// The HLS source against nginx: a whole lecture against ffprobe's packets,
// download-ahead and the cache, pacing on the manual clock, seeks, the
// audio-only switch, missing segments and the document files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "demo/halvic/LectureFixtures.h"
#include "demo/live/PeerProcess.h"
#include "hls_test_support.h"
#include "hlscdn.h"
#include "resultcode.h"
#include "vod_test_support.h"

namespace {

using hlstest::Delivered;
using hlstest::HlsRig;
using hlstest::OfType;
using hlstest::RigOptions;

// One AAC frame at 44.1 kHz, rounded up.
constexpr uint32_t kAacFrameMs = 24;

void ExpectMatches(const std::vector<Delivered>& got, const std::vector<hvtest::HlsPacket>& want, char type,
                   uint32_t fromMs = 0)
{
    std::vector<hvtest::HlsPacket> expected;
    for (const auto& p : want) {
        if (p.type == type && p.timeMs + kAacFrameMs >= fromMs)
            expected.push_back(p);
    }
    const auto delivered = OfType(got, type);
    ASSERT_EQ(delivered.size(), expected.size()) << type;
    for (size_t i = 0; i < delivered.size(); ++i) {
        const int diff = static_cast<int>(delivered[i].time) - static_cast<int>(expected[i].timeMs);
        EXPECT_LE(std::abs(diff), static_cast<int>(kAacFrameMs)) << type << " #" << i;
        if (i > 0) {
            EXPECT_GE(delivered[i].time, delivered[i - 1].time) << type << " #" << i;
        }
        if (type == 'v') {
            EXPECT_EQ(delivered[i].type == CReaderPackage::KIND_KEY_FRAME, expected[i].key) << i;
        }
    }
}

TEST(HlsPlayer, WholeLectureDeliversEveryPacketOnceInOrderThenStops)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    const auto records = rig.Sink().Records();
    ExpectMatches(records, rig.Lecture().packets, 'v');
    ExpectMatches(records, rig.Lecture().packets, 'a');
    const auto config = std::count_if(records.begin(), records.end(),
                                      [](const Delivered& d) { return d.type == CReaderPackage::KIND_AVC_CONFIG; });
    EXPECT_GE(config, 1);
    ASSERT_EQ(rig.Sink().Stops().size(), 1u);
    EXPECT_EQ(rig.Sink().Stops()[0], records.back().time);
    EXPECT_GE(records.back().time + kAacFrameMs, rig.Lecture().durationMs);
    // Every segment was fetched once, and the cached files stay.
    for (const std::string& segment : rig.Lecture().segments) {
        EXPECT_EQ(rig.Requests(segment), 1) << segment;
        EXPECT_TRUE(std::filesystem::file_size(rig.Cache() + segment) > 0);
    }
}

TEST(HlsPlayer, DownloadsAtMostTwelveSegmentsAheadAndNeverRefetchesCachedOnes)
{
    RigOptions options;
    options.seconds = 32;
    HlsRig rig(options);
    ASSERT_TRUE(rig.Ok());
    ASSERT_GE(rig.Lecture().segments.size(), 15u);
    // The host's audio queue stays full: nothing plays, the download runs ahead.
    rig.Sink().m_audioQueue = 4;
    ASSERT_EQ(rig.InitPlaying(), 0);
    rig.Advance(3000);
    for (size_t i = 0; i < rig.Lecture().segments.size(); ++i)
        EXPECT_EQ(rig.Requests(rig.Lecture().segments[i]), i <= CHlsPlayer::kDownloadAhead ? 1 : 0) << i;
    EXPECT_TRUE(OfType(rig.Sink().Records(), 'a').empty());
    // Playing it all afterwards fetches only the rest.
    rig.Sink().m_audioQueue = 0;
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 60000));
    for (const std::string& segment : rig.Lecture().segments)
        EXPECT_EQ(rig.Requests(segment), 1) << segment;
}

TEST(HlsPlayer, ReplayFromTheCacheFetchesNothingAndDeliversTheSameRecords)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    ASSERT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    rig.Advance(200);
    const auto first = rig.Sink().Records();
    const size_t requests = rig.Server().AccessLog().size();
    rig.Recreate();
    ASSERT_EQ(rig.InitAndWait(), 0);
    ASSERT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    rig.Advance(200);
    EXPECT_EQ(rig.Server().AccessLog().size(), requests);
    const auto again = rig.Sink().Records();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].time, first[i].time) << i;
        EXPECT_EQ(again[i].type, first[i].type) << i;
    }
}

// Ticks of the deliveries of the first segment, against lecture time.
TEST(HlsPlayer, PacingFollowsTheSpeedFactor)
{
    for (const float speed : {1.0f, 2.0f}) {
        HlsRig rig(RigOptions{});
        ASSERT_TRUE(rig.Ok());
        rig.Sink().m_onInit = [&rig, speed](int result) {
            if (result == 0)
                rig.Run([speed](CHlsPlayer& p) { return p.Speed(speed) + p.Start(0, 1, 0); });
        };
        ASSERT_EQ(rig.InitAndWait(), 0);
        rig.Advance(900);
        const auto records = rig.Sink().Records();
        ASSERT_FALSE(records.empty());
        const Delivered& first = records.front();
        bool sawOneSecond = false;
        for (const Delivered& d : records) {
            // The first segment's last tags are timed with the next one.
            if (d.time >= 1700)
                break;
            const float due = static_cast<float>(d.time - first.time) / speed;
            const float at = static_cast<float>(d.tick - first.tick);
            EXPECT_GE(at + 0.5f, due) << "speed " << speed << " time " << d.time;
            EXPECT_LE(at, due + 50.0f) << "speed " << speed << " time " << d.time;
            sawOneSecond = sawOneSecond || d.time - first.time >= 1000;
        }
        // Only at speed 2 has the tag a second on come within 900 ms of clock.
        EXPECT_EQ(sawOneSecond, speed == 2.0f) << speed;
    }
}

// The deliveries of the first pass after a resume span no more than a tick.
uint32_t FirstListSpanAfter(const std::vector<Delivered>& records, size_t from)
{
    if (from >= records.size())
        return 0xFFFFFFFFu;
    const size_t list = records[from].list;
    uint32_t lo = records[from].time, hi = lo;
    for (size_t i = from; i < records.size() && records[i].list == list; ++i) {
        lo = std::min(lo, records[i].time);
        hi = std::max(hi, records[i].time);
    }
    return hi - lo;
}

TEST(HlsPlayer, PauseSpeedChangeAndFullAudioQueueRestartTheClockWithoutBurst)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    rig.Advance(500);
    const std::vector<std::function<void()>> holds = {
        [&] {
            rig.Run([](CHlsPlayer& p) { return p.Pause(1); });
            rig.Advance(1500);
            rig.Run([](CHlsPlayer& p) { return p.Pause(0); });
        },
        [&] {
            rig.Sink().m_audioQueue = 4;
            rig.Advance(1500);
            rig.Sink().m_audioQueue = 0;
        },
        [&] {
            rig.Sink().m_audioQueue = 4;
            rig.Advance(1500);
            rig.Run([](CHlsPlayer& p) { return p.Speed(1.5f); });
            rig.Sink().m_audioQueue = 0;
        }};
    for (size_t i = 0; i < holds.size(); ++i) {
        const size_t before = rig.Sink().Records().size();
        holds[i]();
        EXPECT_EQ(rig.Sink().Records().size(), before) << i;  // nothing while held
        rig.Advance(50);
        const auto records = rig.Sink().Records();
        EXPECT_LE(FirstListSpanAfter(records, before), 80u) << i;
        rig.Advance(300);
    }
}

TEST(HlsPlayer, SeekMidSegmentPrerollsFromTheLastKeySliceStampedWithTheTarget)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    rig.Advance(200);
    const uint32_t target = 4500;
    CReaderPackageList preroll;
    uint32_t reached = 0;
    int rv = -1;
    ASSERT_TRUE(rig.AdvanceUntil(
        [&] {
            if (rv != 0) {
                rv = rig.Run([&](CHlsPlayer& p) { return p.SkipByGetGroupVideo(target, reached, preroll); });
                return false;
            }
            return !preroll.empty() || !rig.Sink().Records().empty();
        },
        5000));
    // Segments 1 and 2 are loaded when the seek runs; until then it waits.
    ASSERT_TRUE(rig.AdvanceUntil([&] { return !preroll.empty(); }, 5000));
    ASSERT_GE(preroll.size(), 3u);
    EXPECT_EQ(preroll.front().m_dwType, CReaderPackage::KIND_AVC_CONFIG);
    bool keyFound = false;
    for (const CReaderPackage& p : preroll) {
        EXPECT_EQ(p.m_dwTimeStamp, target);
        EXPECT_NE(p.m_dwType, CReaderPackage::KIND_AUDIO);
        keyFound = keyFound || p.m_dwType == CReaderPackage::KIND_KEY_FRAME;
    }
    EXPECT_TRUE(keyFound);
    EXPECT_EQ(rig.Requests(rig.Lecture().segments[1]), 1);
    const size_t before = rig.Sink().Records().size();
    rig.Advance(600);
    const auto records = rig.Sink().Records();
    ASSERT_GT(records.size(), before);
    for (size_t i = before; i < records.size(); ++i)
        EXPECT_GE(records[i].time + kAacFrameMs, target) << i;
}

TEST(HlsPlayer, SeekPastTheEndStopsWithTheTotalAndSeekToZeroPlaysWhileDownloading)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    rig.Advance(300);
    const uint32_t total = rig.Run([](CHlsPlayer& p) { return static_cast<int>(p.Segments(false).back().m_dwEnd); });
    uint32_t reached = 0;
    EXPECT_EQ(rig.Run([&](CHlsPlayer& p) { return p.Skip(total + 1000, reached); }), RV_ERROR_FAILURE);
    ASSERT_EQ(rig.Sink().Stops().size(), 1u);
    EXPECT_EQ(rig.Sink().Stops()[0], total);

    // The first segment is gone from the cache: a seek to 0 plays it from memory.
    std::filesystem::remove(rig.Cache() + rig.Lecture().segments[0]);
    // Counted before the seek: streamed bytes may be handed over before the test looks.
    const size_t before = rig.Sink().Records().size();
    // Read in the same call: on loopback the segment may complete (ending the
    // streaming) before a later call runs.
    int streaming = 0;
    EXPECT_EQ(rig.Run([&](CHlsPlayer& p) {
        const int rv = p.Skip(0, reached);
        streaming = p.IsPlayInDownload() ? 1 : 0;
        return rv;
    }),
              0);
    EXPECT_EQ(streaming, 1);
    EXPECT_TRUE(rig.AdvanceUntil([&] { return rig.Sink().Records().size() > before; }, 2000));
    EXPECT_LT(rig.Sink().Records()[before].time, 100u);
    // Still streaming: nginx logs the request only once it is answered.
    EXPECT_EQ(rig.WaitRequests(rig.Lecture().segments[0], 2), 2);
}

TEST(HlsPlayer, SwitchAudioOnlyBothWays)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    EXPECT_EQ(rig.Sink().HasVideo(), 1);
    rig.Advance(1000);
    // The audio-only playlist arrives through the other list.
    ASSERT_TRUE(rig.AdvanceUntil([&] { return rig.Run([](CHlsPlayer& p) { return p.IsPlaylistComplete(true); }); },
                                 3000));
    EXPECT_EQ(rig.Run([](CHlsPlayer& p) { return p.SwitchAudioOnly(1); }), 0);
    EXPECT_EQ(rig.Run([](CHlsPlayer& p) { return p.IsAudioOnly(); }), 1);
    size_t before = rig.Sink().Records().size();
    rig.Advance(1000);
    auto records = rig.Sink().Records();
    ASSERT_GT(records.size(), before);
    for (size_t i = before; i < records.size(); ++i)
        EXPECT_EQ(records[i].type, CReaderPackage::KIND_AUDIO) << i;
    EXPECT_GE(rig.Requests(rig.Lecture().audioSegments[0]) + rig.Requests(rig.Lecture().audioSegments[1]), 1);

    EXPECT_EQ(rig.Run([](CHlsPlayer& p) { return p.SwitchAudioOnly(0); }), 0);
    EXPECT_EQ(rig.Run([](CHlsPlayer& p) { return p.IsAudioOnly(); }), 0);
    before = rig.Sink().Records().size();
    rig.Advance(1000);
    records = rig.Sink().Records();
    EXPECT_GT(OfType(std::vector<Delivered>(records.begin() + static_cast<long>(before), records.end()), 'v').size(),
              0u);
}

TEST(HlsPlayer, SwitchToAnIncompleteAudioPlaylistWaitsForItThenPlaysItFromTheStart)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    // What the switch left right after it was asked, before Start lets the
    // audio playlist's fetch begin (it may land before the test looks).
    std::atomic<int> waiting{-1};
    rig.Sink().m_onInit = [&rig, &waiting](int result) {
        if (result == 0)
            rig.Run([&waiting](CHlsPlayer& p) {
                const int rv = p.SwitchAudioOnly(1);
                waiting = p.IsAudioOnly() == 0 && !p.IsPlaylistComplete(true) ? 1 : 0;
                return rv * 1000 + p.Start(0, 1, 0);
            });
    };
    ASSERT_EQ(rig.InitAndWait(), 0);
    // This call queues behind the OnInit answer on the source's thread.
    rig.Run([](CHlsPlayer&) { return 0; });
    EXPECT_EQ(waiting.load(), 1);
    ASSERT_TRUE(rig.AdvanceUntil([&] { return rig.Run([](CHlsPlayer& p) { return p.IsAudioOnly(); }) == 1; }, 3000));
    EXPECT_TRUE(rig.Run([](CHlsPlayer& p) { return p.IsPlaylistComplete(true) ? 1 : 0; }));
    const size_t before = rig.Sink().Records().size();
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    const auto records = rig.Sink().Records();
    std::vector<Delivered> after(records.begin() + static_cast<long>(before), records.end());
    EXPECT_TRUE(OfType(after, 'v').empty());
    EXPECT_FALSE(OfType(after, 'a').empty());
    EXPECT_EQ(rig.WaitRequests(rig.Lecture().audioSegments.back(), 1), 1);
}

// Manual clock, throttled nginx: the first segment plays while it arrives, is
// paused part-way, completes during the pause, and its rest still plays.
TEST(HlsPlayer, FirstSegmentCompletingWhilePausedStillPlaysItsRest)
{
    RigOptions options;
    options.videoKbps = 1000;
    options.basePaths = {"/slow/"};
    HlsRig rig(options);
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    // Played from memory while it arrives: the clock moves without waiting
    // for the transfer.
    for (int tick = 0; tick < 200 && rig.Sink().Records().empty(); ++tick) {
        rig.AdvanceClock(50);
        hvtest::WaitUntil([&] { return !rig.Sink().Records().empty(); }, 20);
    }
    ASSERT_FALSE(rig.Sink().Records().empty());
    rig.Run([](CHlsPlayer& p) { return p.Pause(1); });
    ASSERT_TRUE(rig.Run([](CHlsPlayer& p) { return p.IsPlayInDownload() ? 1 : 0; }));
    const std::string cached = rig.Cache() + rig.Lecture().segments[0];
    ASSERT_TRUE(hvtest::WaitUntil([&] { return std::filesystem::exists(cached); }, 20000));
    rig.Run([](CHlsPlayer& p) { return p.Pause(0); });
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    ExpectMatches(rig.Sink().Records(), rig.Lecture().packets, 'v');
    ExpectMatches(rig.Sink().Records(), rig.Lecture().packets, 'a');
}

TEST(HlsPlayer, MissingAwaitedSegmentIsSkippedAndOneAheadIsAskedAgain)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    // Segment 1 is missing on the server.
    std::filesystem::remove(rig.Server().Root() + "/" + rig.Lecture().segments[1]);
    ASSERT_EQ(rig.InitPlaying(), 0);
    rig.Advance(1200);
    // Asked again every 500 ms while it lies ahead.
    EXPECT_GE(rig.Requests(rig.Lecture().segments[1]), 2);
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    const auto video = OfType(rig.Sink().Records(), 'v');
    ASSERT_FALSE(video.empty());
    for (const Delivered& d : video)
        EXPECT_TRUE(d.time < 2000 + kAacFrameMs || d.time >= 4000 - kAacFrameMs) << "at " << d.time;
    EXPECT_GE(video.back().time, 4000u);
}

struct InitCase {
    const char* name;
    std::vector<std::string> bases;
    std::string cache;
    uint32_t bandwidth;
    std::string playlist;
    uint32_t flags;
};

class HlsInitTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(HlsInitTest, UnusableArgumentsGive10001)
{
    const InitCase& c = GetParam();
    hlstest::RecordingReaderSink sink;
    CHlsPlayer player(&sink, c.bases, "record.xml", c.playlist, "", c.cache, c.bandwidth, c.flags, "");
    EXPECT_EQ(player.Init(0, 1, 1), RV_ERROR_FAILURE);
    EXPECT_TRUE(sink.Inits().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HlsInitTest,
    ::testing::Values(InitCase{"no_base_url", {}, "/tmp/c/", 200000, "index.m3u8", 0},
                      InitCase{"empty_cache", {"http://127.0.0.1:1/"}, "", 200000, "index.m3u8", 0},
                      InitCase{"no_bandwidth", {"http://127.0.0.1:1/"}, "/tmp/c/", 0, "index.m3u8", 0},
                      InitCase{"audio_only_without_its_playlist", {"http://127.0.0.1:1/"}, "/tmp/c/", 200000,
                               "index.m3u8", 1},
                      InitCase{"playlist_leaving_the_cache", {"http://127.0.0.1:1/"}, "/tmp/c/", 200000,
                               "../index.m3u8", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HlsPlayer, PlaylistWithoutTargetDurationFailsInitWith10001)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    rig.Server().WriteFile(rig.Lecture().playlist, "#EXTM3U\n#EXTINF:2.0,\nseg0.ts\n#EXT-X-ENDLIST\n");
    EXPECT_EQ(rig.InitAndWait(), RV_ERROR_FAILURE);
}

TEST(HlsPlayer, PlaylistWith404FailsInitWithTheCode)
{
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    std::filesystem::remove(rig.Server().Root() + "/" + rig.Lecture().playlist);
    EXPECT_EQ(rig.InitAndWait(), RV_ERROR_NETWORK_HTTP_BAD_STATUS);
}

}  // namespace

namespace {

using hlstest::DocRig;

TEST(HlsDocuments, RecordXmlQueuesFilesFetchesThemOnceAndDeliversPagesWithTheirBytes)
{
    DocRig d(RigOptions{});
    ASSERT_TRUE(d.ok);
    HlsRig& rig = d.rig;
    rig.Sink().m_audioQueue = 4;  // hold playback while the lists are looked at
    ASSERT_EQ(rig.InitPlaying(), 0);
    ASSERT_EQ(rig.NotifyXml(d.lecture.xmlPath), 0);
    // Pages of the first 10 s to the data list; annotation and chat to the other list.
    std::string lists;
    rig.Run([&](CHlsPlayer& p) {
        lists = p.ListText();
        return 0;
    });
    const std::string data = lists.substr(0, lists.find(" [other:"));
    const std::string other = lists.substr(lists.find(" [other:"));
    // The data timer may have taken the first page already.
    for (const auto& page : d.lecture.pages) {
        EXPECT_TRUE(data.find(page.hls + ",") != std::string::npos ||
                    hvtest::WaitUntil([&] { return rig.Requests(page.hls) == 1; }, 20000))
            << page.hls << " " << lists;
        EXPECT_EQ(other.find(page.hls), std::string::npos) << lists;
    }
    // The other list runs on its own (its timer re-arms at 0 s): a companion
    // file is in it, or already taken from it.
    for (const std::string& name : {d.lecture.annoFile, d.lecture.chatFile}) {
        EXPECT_TRUE(other.find(name + ",") != std::string::npos ||
                    hvtest::WaitUntil([&] { return rig.Requests(name) == 1; }, 20000))
            << name << " " << lists;
        EXPECT_EQ(data.find(name), std::string::npos) << lists;
    }
    EXPECT_EQ(rig.Sink().DocIndexCount(), d.lecture.pages.size());

    rig.Sink().m_audioQueue = 0;
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    for (const auto& page : d.lecture.pages)
        EXPECT_EQ(rig.Requests(page.hls), 1) << page.hls;
    EXPECT_EQ(rig.Requests(d.lecture.annoFile), 1);
    EXPECT_EQ(rig.Requests(d.lecture.chatFile), 1);
    // Each page once, at its switch time, with the page's bytes.
    std::vector<Delivered> pages;
    size_t annotations = 0;
    size_t chats = 0;
    for (const Delivered& r : rig.Sink().Records()) {
        if (r.type != CReaderPackage::KIND_DATA)
            continue;
        if (r.dataKind == DATA_PAGE)
            pages.push_back(r);
        annotations += r.dataKind == DATA_ANNOTATION;
        chats += r.dataKind == DATA_CHAT;
    }
    ASSERT_EQ(pages.size(), d.lecture.pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].time, d.lecture.pages[i].startMs) << i;
        EXPECT_EQ(pages[i].payload, d.lecture.pages[i].hlsBytes) << i;
    }
    // Annotations and chat as the record XML reader has them with both files, each once.
    CXmlReader reader;
    ASSERT_EQ(reader.Init(d.lecture.xmlPath, true, false, true), 0);
    reader.NotifyFileDownload(d.lecture.Path(d.lecture.annoFile));
    reader.NotifyFileDownload(d.lecture.Path(d.lecture.chatFile));
    size_t wantAnnotations = 0;
    size_t wantChats = 0;
    for (CXmlDataEntry* entry = nullptr; reader.GetNextDataItem(entry) == 0;) {
        wantAnnotations += entry->m_pItem->m_dwType == DATA_ANNOTATION;
        wantChats += entry->m_pItem->m_dwType == DATA_CHAT;
    }
    EXPECT_EQ(annotations, wantAnnotations);
    EXPECT_EQ(chats, wantChats);
    EXPECT_GT(wantChats, 0u);
}

TEST(HlsDocuments, PageRefusedByTheServerIsDroppedAndPlaybackGoesOn)
{
    DocRig d(RigOptions{});
    ASSERT_TRUE(d.ok);
    HlsRig& rig = d.rig;
    const auto& missing = d.lecture.pages[1];
    std::filesystem::remove(rig.Server().Root() + "/" + missing.hls);
    ASSERT_EQ(rig.InitPlaying(), 0);
    ASSERT_EQ(rig.NotifyXml(d.lecture.xmlPath), 0);
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    EXPECT_EQ(rig.Requests(missing.hls), 1);
    std::vector<uint32_t> times;
    for (const Delivered& r : rig.Sink().Records()) {
        if (r.type == CReaderPackage::KIND_DATA && r.dataKind == DATA_PAGE)
            times.push_back(r.time);
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{d.lecture.pages[0].startMs, d.lecture.pages[2].startMs}));
}

TEST(HlsDocuments, SeekOutOfARecordingPauseSendsOneEndRecordFirst)
{
    DocRig d(RigOptions{});
    ASSERT_TRUE(d.ok);
    HlsRig& rig = d.rig;
    ASSERT_EQ(rig.InitPlaying(), 0);
    ASSERT_EQ(rig.NotifyXml(d.lecture.xmlPath), 0);
    // Outside the pause (5.0 s to 5.2 s of the record XML): no end record.
    ASSERT_TRUE(rig.AdvanceUntil([&] { return rig.LastTagTime() >= 1000; }, 5000));
    uint32_t reached = 0;
    EXPECT_EQ(rig.Run([&](CHlsPlayer& p) { return p.Skip(4800, reached); }), 0);
    ASSERT_TRUE(rig.AdvanceUntil([&] { return rig.LastTagTime() >= 5000; }, 5000));
    ASSERT_LT(rig.LastTagTime(), 5200u);
    const size_t before = rig.Sink().Records().size();
    EXPECT_EQ(rig.Run([&](CHlsPlayer& p) { return p.Skip(1000, reached); }), 0);
    rig.Advance(300);
    const auto records = rig.Sink().Records();
    size_t ends = 0;
    for (const Delivered& r : records)
        ends += r.type == CReaderPackage::KIND_DATA && r.dataKind == DATA_AS_STOP && r.time == 0;
    EXPECT_EQ(ends, 1u);
    ASSERT_GT(records.size(), before);
    EXPECT_EQ(records[before].dataKind, DATA_AS_STOP);
    EXPECT_EQ(records[before].time, 0u);
}

// An annotation file arriving while a data item waits puts the record XML
// back at the last delivered time: the file's items from there on play, the
// earlier ones do not.
TEST(HlsDocuments, LateAnnotationFileRepositionsThePendingDataItem)
{
    DocRig d(RigOptions{});
    ASSERT_TRUE(d.ok);
    HlsRig& rig = d.rig;
    ASSERT_EQ(rig.InitPlaying(), 0);
    // The file's items are at 1.3 s and 3.6 s; the page in force from 2.5 s.
    ASSERT_TRUE(rig.AdvanceUntil([&] { return rig.LastTagTime() >= 3300; }, 8000));
    ASSERT_EQ(rig.NotifyXml(d.lecture.xmlPath), 0);
    ASSERT_TRUE(rig.AdvanceUntil([&] { return rig.Requests(d.lecture.annoFile) == 1; }, 1000));
    rig.Advance(50);
    ASSERT_LT(rig.LastTagTime(), 3600u);
    EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
    std::vector<uint32_t> annotations;
    for (const Delivered& r : rig.Sink().Records()) {
        if (r.type == CReaderPackage::KIND_DATA && r.dataKind == DATA_ANNOTATION)
            annotations.push_back(r.time);
    }
    EXPECT_EQ(std::count(annotations.begin(), annotations.end(), 3600u), 1) << ::testing::PrintToString(annotations);
    EXPECT_EQ(std::count(annotations.begin(), annotations.end(), 1300u), 0) << ::testing::PrintToString(annotations);
}

// The status line: written when a timer fires 3 s after the last one, with
// the state it names.
TEST(HlsPlayer, StatusLineEveryThreeSecondsWithTheState)
{
    LogCapture log;
    HlsRig rig(RigOptions{});
    ASSERT_TRUE(rig.Ok());
    rig.Sink().m_audioQueue = 4;  // playback held: nothing delivered
    ASSERT_EQ(rig.InitPlaying(), 0);
    ASSERT_EQ(rig.Run([](CHlsPlayer& p) { return p.Speed(2.0f); }), 0);
    const std::string kLine = "CHlsPlayer::OnTimer, Print Status:status=";
    rig.Advance(2950);
    EXPECT_EQ(log.Count(kLine), 0);
    rig.Advance(50);
    ASSERT_EQ(log.Count(kLine), 1);
    rig.Advance(2950);
    EXPECT_EQ(log.Count(kLine), 1);
    rig.Advance(50);
    EXPECT_EQ(log.Count(kLine), 2);
    const std::string line = log.Lines()[static_cast<size_t>(log.IndexOf(kLine))];
    for (const char* field : {"status=2 m_dwSeekIndex=0 m_dwCurIndex=0 ", " m_dwEndDlIndex=12 ",
                              " m_bIsDownLoading=0 ", " m_nSpeed=2.000000 ", " m_dwLastTagTime=0 ", " m_downloads_size=0 ",
                              " app_audio_len=4 ", " UrlIndexList=[0,0,0] UrlBpsList=["})
        EXPECT_NE(line.find(field), std::string::npos) << field << "\n" << line;
}

// Real clock: a dead first base URL is left for the other by the playlist,
// segment and file requests alike.
TEST(HlsCdn, DeadFirstBaseUrlIsLeftForTheOtherByEveryRequest)
{
    RigOptions options;
    options.manualClock = false;
    options.leadingBases = {"http://127.0.0.1:" + std::to_string(hvtest::FreeLoopbackPort()) + "/"};
    DocRig d(options);
    ASSERT_TRUE(d.ok);
    HlsRig& rig = d.rig;
    ASSERT_EQ(rig.InitPlaying(), 0);
    ASSERT_EQ(rig.NotifyXml(d.lecture.xmlPath), 0);
    EXPECT_TRUE(hvtest::WaitUntil([&] { return !rig.Sink().Stops().empty(); }, 30000));
    EXPECT_EQ(rig.Run([](CHlsPlayer& p) {
        return static_cast<int>(p.GetCurUrlIndex() * 100 + p.GetDataUrlIndex() * 10 + p.GetOtherUrlIndex());
    }), 111);
    EXPECT_EQ(rig.Requests(rig.Lecture().playlist), 1);
    for (const auto& page : d.lecture.pages)
        EXPECT_EQ(rig.Requests(page.hls), 1) << page.hls;
    ExpectMatches(rig.Sink().Records(), rig.Lecture().packets, 'v');
}

using hlstest::FileBytes;

// Range-log lines of a server asking for a segment from a non-zero offset.
size_t ResumedRequests(hvtest::NginxPeer& server, const std::string& segment)
{
    size_t count = 0;
    for (const std::string& line : server.WaitRangeLog(1, 2000)) {
        if (line.find(segment) != std::string::npos && line.find("bytes=") != std::string::npos &&
            line.find("bytes=0-") == std::string::npos)
            ++count;
    }
    return count;
}

struct SlowCase {
    const char* name;
    bool secondServer;      // a fast second CDN to switch to
    uint32_t videoKbps;
};

class HlsSlowCdnTest : public ::testing::TestWithParam<SlowCase> {};

// Manual clock, throttled nginx: a first segment still arriving when the
// clock passes its duration (with a second CDN) or three durations (with
// one) is resumed from the bytes received, on the other CDN when there is
// one, on the same URL when there is not; the cached file is byte-identical.
// The clock stands still while bytes arrive, so how slow the server is in
// real time decides nothing.
TEST_P(HlsSlowCdnTest, SlowSegmentResumesFromTheReceivedBytes)
{
    const SlowCase& c = GetParam();
    RigOptions options;
    options.videoKbps = c.videoKbps;
    options.basePaths = {"/slow/"};
    options.secondServer = c.secondServer;
    if (c.secondServer)
        options.secondPaths = {"/"};
    HlsRig rig(options);
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.InitPlaying(), 0);
    const std::string& segment = rig.Lecture().segments[0];
    const std::string source = FileBytes(rig.Lecture().Path(segment));
    ASSERT_GT(source.size(), 300000u);
    // The first CDN measured: more than 20480 bytes of the segment are in.
    ASSERT_TRUE(hvtest::WaitUntil(
        [&] { return rig.Run([](CHlsPlayer& p) { return p.GetUrlRates()[0] != kCdnUnmeasured ? 1 : 0; }) == 1; },
        30000));
    LogCapture log;
    const uint32_t duration = static_cast<uint32_t>(rig.Run([](CHlsPlayer& p) {
        return static_cast<int>(p.Segments(false)[0].m_dwEnd - p.Segments(false)[0].m_dwStart);
    }));
    ASSERT_GT(duration, 0u);
    // Just past the point where the time-out timer gives up on the transfer.
    rig.AdvanceClock((c.secondServer ? 1 : 3) * duration + 1000);
    ASSERT_TRUE(log.WaitFor("CHlsPlayer::OnTimer_timeout download too slow and switch cdn redownload", 10000));
    ASSERT_TRUE(hvtest::WaitUntil([&] { return FileBytes(rig.Cache() + segment).size() >= source.size(); }, 30000));
    EXPECT_TRUE(FileBytes(rig.Cache() + segment) == source);
    EXPECT_EQ(log.Count("CHlsPlayer::OnTimer_timeout download too slow and switch cdn redownload"), 1);
    hvtest::NginxPeer& resumedOn = c.secondServer ? *rig.Second() : rig.Server();
    EXPECT_EQ(ResumedRequests(resumedOn, segment), 1u);
    std::vector<uint32_t> rates;
    EXPECT_EQ(rig.Run([&](CHlsPlayer& p) {
        rates = p.GetUrlRates();
        return static_cast<int>(p.GetCurUrlIndex());
    }),
              c.secondServer ? 1 : 0);
    // Each CDN's rate is measured.
    ASSERT_EQ(rates.size(), c.secondServer ? 2u : 1u);
    for (uint32_t rate : rates)
        EXPECT_NE(rate, kCdnUnmeasured);
    // The segment plays on as the clock moves.
    for (int tick = 0; tick < 20; ++tick)
        rig.AdvanceClock(50);
    EXPECT_TRUE(hvtest::WaitUntil([&] { return !OfType(rig.Sink().Records(), 'v').empty(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Table, HlsSlowCdnTest,
                         ::testing::Values(SlowCase{"below_rate_switches_cdn", true, 1500},
                                           SlowCase{"single_url_restarts_after_three_durations", false, 2600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
