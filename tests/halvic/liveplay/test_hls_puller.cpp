// The HLS live stream puller against a real nginx serving TS segments made by
// ffmpeg, on the manual clock: the test rewrites the playlist window between
// polls (LF and CRLF) and reads the requests nginx logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "datapackage.h"
#include "demo/live/ProgramRunner.h"
#include "hls_test_support.h"
#include "hlsplaylist.h"
#include "pullhlsstream.h"
#include "resultcode.h"
#include "tls_test_ca_support.h"
#include "vod_test_support.h"

using namespace hvtest;

namespace {

constexpr int kSegments = kHlsSegments;

// Per packet of one kind ("audio", "video") of a file: pts and flags.
std::vector<std::pair<int64_t, std::string>> ProbePackets(const std::string& inPath, const std::string& inKind)
{
    // One pair per ffprobe output line, in the order ffprobe prints them, with pts in the stream's
    // own units: 90 kHz ticks for a transport stream. Lines without a comma are skipped.
    std::vector<std::pair<int64_t, std::string>> packets;
    std::istringstream lines(RunFfprobe({"-select_streams", inKind == "audio" ? "a" : "v", "-show_entries",
                                         "packet=pts,flags", "-of", "csv=p=0", inPath}));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos)
            packets.emplace_back(std::stoll(line.substr(0, comma)), line.substr(comma + 1));
    }
    return packets;
}

// One PlayAV call as recorded. The payload is not kept, so tests can judge only the kind, the time
// and the deliver flag.
struct PulledVideo {
    int kind = 0;
    uint32_t timeMs = 0;
    bool deliver = false;
};

// The player as the puller sees it; touched only on the core thread.
class RecordingOwner : public IPullHlsStreamOwner {
public:
    // The three answers below come from plain fields, so a test steers the puller's pacing by
    // setting queued, speaker or flowing before the next tick.
    int GetAudioQueueLength() override { return queued; }
    bool IsSpeaker() override { return speaker; }
    bool IsAudioFlowing() override { return flowing; }
    void PlayAV(int inKind, CDataPackage& /*inPayload*/, uint32_t inTimeMs, bool inDeliver) override
    {
        videos.push_back({inKind, inTimeMs, inDeliver});
    }
    void HandleAudioData(CDataPackage& /*inFrame*/, uint32_t inTimeMs) override { audios.push_back(inTimeMs); }
    // This value comes back as "sessionid=7" in the playlist requests nginx logs.
    uint32_t GetSessionId() override { return 7; }

    int queued = 0;
    bool speaker = false;
    bool flowing = false;
    std::vector<PulledVideo> videos;
    std::vector<uint32_t> audios;
};

// Builds one AAC frame with a 7-byte ADTS header whose 13-bit length field counts the header too.
// inLength must be at least 7, because all seven header bytes are written. The 0x11 filler keeps
// 0xFF, the first sync byte, out of the payload.
std::vector<uint8_t> AdtsFrame(uint32_t inLength)
{
    std::vector<uint8_t> frame(inLength, 0x11);
    frame[0] = 0xFF;
    frame[1] = 0xF1;
    frame[2] = 0x50;
    // The length is spread over three bytes: bits 12-11 here, bits 10-3 in the next byte, bits 2-0
    // at the top of the one after. For 300 that gives 0x80, 300 >> 3 = 0x25 and (4 << 5) | 0x1F =
    // 0x9F.
    frame[3] = static_cast<uint8_t>(0x80 | ((inLength >> 11) & 3));
    frame[4] = static_cast<uint8_t>(inLength >> 3);
    frame[5] = static_cast<uint8_t>(((inLength & 7) << 5) | 0x1F);
    frame[6] = 0xFC;
    return frame;
}

TEST(HlsPlaylistTest, PollIntervalFollowsTargetDuration)
{
    // The longer targets expect half their whole seconds: 10 gives 5000, and 7.9 drops its
    // fraction and gives 7 / 2 = 3.5 s. A target of 2 would halve to 1000 but expects 1500, as do
    // the empty, zero, negative and huge values.
    const struct {
        const char* target;
        uint32_t ms;
    } cases[] = {{"2", 1500}, {"", 1500}, {"10", 5000}, {"7.9", 3500}, {"0", 1500}, {"-4", 1500}, {"1e30", 1500}};
    for (const auto& c : cases) {
        const HlsPlaylist playlist = ParseHlsPlaylist(HlsWindow(0, 1, c.target, "\n"));
        EXPECT_EQ(c.ms, HlsPollIntervalMs(playlist.targetDuration)) << "target " << c.target;
    }
}

TEST(HlsPlaylistTest, NamesFollowExtinfWithLfOrCrlf)
{
    for (const std::string eol : {"\n", "\r\n"}) {
        // The tail has a name without a line end, as in a playlist caught half written, and that
        // name must not be listed. The tail keeps LF even in the CRLF round, so that round also
        // mixes both endings.
        const HlsPlaylist playlist = ParseHlsPlaylist(HlsWindow(3, 5, "2", eol) + "#EXTINF:2,\nunfinished.ts");
        EXPECT_EQ((std::vector<std::string>{"seg3.ts", "seg4.ts", "seg5.ts"}), playlist.segments)
            << (eol.size() == 2 ? "CRLF" : "LF");
        EXPECT_EQ(2, playlist.targetDuration);
    }
    // The line after "#EXTINF" is a name whatever it holds.
    EXPECT_EQ((std::vector<std::string>{"#EXTM3U"}), ParseHlsPlaylist("#EXTINF:1,\n#EXTM3U\n").segments);
    EXPECT_TRUE(ParseHlsPlaylist("").segments.empty());
}

// Runs one puller on the core thread of m_thread with a clock moved by hand, while HTTP to nginx
// takes real time. Each step therefore has two halves: Advance makes a timer due, then a Wait
// method polls until the answer has arrived. The puller is made, asked and destroyed inside Run,
// so it is touched on its own thread only.
class HlsPullerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, which therefore has to
        // cope with a puller that was never made.
        ASSERT_TRUE(HlsNginx().Ok()) << HlsNginx().Error();
        for (const std::string& path : HlsSegmentPaths())
            ASSERT_FALSE(path.empty()) << "ffmpeg could not make the HLS segments";
        m_config = std::make_unique<ScopedCoreConfig>(
            std::vector<std::string>{"LiveHttpPort=" + std::to_string(HlsNginx().Port())});
        // Both streams get the same segment bytes under the same names, so only the folder in the
        // request tells which stream was fetched.
        for (const char* stream : {"normal", "low"})
            for (int i = 0; i < kSegments; ++i)
                HlsNginx().WriteFile(Folder(stream) + "seg" + std::to_string(i) + ".ts", ReadWholeFile(HlsSegmentPaths()[i]));
        // The log may already hold lines from earlier tests on the same server. Counting starts
        // here, after the files are written and before any puller exists.
        m_logStart = HlsNginx().AccessLog().size();
    }
    void TearDown() override
    {
        // The puller has to go while the thread still takes work, so this comes before Finish.
        m_thread.Run([&] {
            m_puller.reset();
            return 0;
        });
        m_thread.Finish();
    }

    std::string Folder(const std::string& inStream) const
    {
        // The test's name is part of the path, for example "/PacingFollowsTheAudioQueue/normal/",
        // so tests sharing the server do not overwrite each other's playlists and segments.
        return "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" + inStream +
               "/";
    }
    void MakePuller(bool inWithLow, uint32_t inMaxQueueMs = PullHlsStream::kDefaultMaxQueueMs)
    {
        m_thread.Run([&] {
            m_puller = std::make_unique<PullHlsStream>(m_owner, 0, inMaxQueueMs);
            // Without a low stream both of its strings are empty, which is the case where
            // SwitchRate(1) is expected to fail.
            m_puller->SetStreams(HlsNginx().Url(Folder("normal")), "index.m3u8",
                                 inWithLow ? HlsNginx().Url(Folder("low")) : "", inWithLow ? "index.m3u8" : "");
            return 0;
        });
    }
    void ServePlaylist(const std::string& inStream, const std::string& inBody)
    {
        // Replaces the previous body. The puller sees the new one at its next poll, so call this
        // before advancing the clock.
        HlsNginx().WriteFile(Folder(inStream) + "index.m3u8", inBody);
    }
    int Run(const std::function<int()>& inFn) { return m_thread.Run(inFn); }
    // Request lines nginx logged in this test ("GET /x HTTP/1.1").
    std::vector<std::string> Requests(size_t inAtLeast)
    {
        // inAtLeast is a lower bound to wait for, not a limit: further lines already logged are
        // returned too. That is why callers compare the size exactly, which catches a request that
        // should not have been made.
        std::vector<std::string> lines = HlsNginx().WaitAccessLog(m_logStart + inAtLeast);
        std::vector<std::string> out;
        for (size_t i = m_logStart; i < lines.size(); ++i)
            out.push_back(lines[i].substr(0, lines[i].find('|')));
        return out;
    }
    // The playlist answer is in: the puller armed its next poll.
    bool WaitPolled()
    {
        // Call this after the Advance that fires the timer. Before it, the timer of the previous
        // round is still armed and the wait would end at once. The state is read through Run
        // because it belongs to the core thread.
        return WaitUntil([&] { return Run([&] { return m_puller->IsPullTimerArmed() ? 1 : 0; }) == 1; }, 10000);
    }
    bool WaitSegmentsIn()
    {
        // Comes after WaitPolled, since the segments to download are known only once the playlist
        // has been read.
        return WaitUntil([&] { return Run([&] { return m_puller->IsDownloading() ? 0 : 1; }) == 1; }, 10000);
    }
    // The first poll: the playlist, then the segments it names.
    void FirstPoll()
    {
        Run([&] {
            m_puller->ArmPullTimer(0);
            return 0;
        });
        // Arming with 0 only makes the timer due. Advance(0) lets it fire without moving the
        // clock, so later intervals are counted from the same moment.
        m_thread.Advance(0);
        ASSERT_TRUE(WaitPolled());
        ASSERT_TRUE(WaitSegmentsIn());
    }
    void Tick(int64_t inMs)
    {
        // The clock moves first, so OnAvTick sees the new time. Tick(0) is a tick with no time
        // passed.
        m_thread.Advance(inMs);
        Run([&] {
            m_puller->OnAvTick();
            return 0;
        });
    }

    // The newest two segments of a first window of five are fetched and
    // playback starts at their latest SPS; the next window adds one.
    void FirstPlaylistOfFive(const std::string& inEol);

    VodThread m_thread;
    std::unique_ptr<ScopedCoreConfig> m_config;
    // Declared before m_puller and so destroyed after it, because the puller is constructed with
    // this owner.
    RecordingOwner m_owner;
    std::unique_ptr<PullHlsStream> m_puller;
    size_t m_logStart = 0;
};

// The whole request line of a segment, without a query. Comparing it in full also rejects stray
// characters after the name.
std::string Get(const std::string& inPath) { return "GET " + inPath + " HTTP/1.1"; }

void HlsPullerTest::FirstPlaylistOfFive(const std::string& eol)
{
    {
        MakePuller(false);
        ServePlaylist("normal", HlsWindow(0, 4, "2", eol));
        FirstPoll();
        // One playlist and two segments.
        const std::vector<std::string> requests = Requests(3);
        ASSERT_EQ(3u, requests.size());
        // Only the start is compared, because the value after "t=" is not fixed.
        EXPECT_EQ(0u, requests[0].find("GET " + Folder("normal") + "index.m3u8?sessionid=7&t=")) << requests[0];
        // No "\r" (or its escape) in the segment URLs of a CRLF playlist.
        EXPECT_EQ(Get(Folder("normal") + "seg3.ts"), requests[1]);
        EXPECT_EQ(Get(Folder("normal") + "seg4.ts"), requests[2]);

        // Playback resumes at the newest segment's last key frame; nothing older is queued.
        const auto video = ProbePackets(HlsSegmentPaths()[4], "video");
        // Overwritten at each key frame, so it ends as the pts of the last one, in the same 90 kHz
        // ticks as the tag timestamps.
        int64_t lastKey = -1;
        for (const auto& [pts, flags] : video)
            if (flags.find('K') != std::string::npos)
                lastKey = pts;
        Run([&] {
            EXPECT_FALSE(m_puller->IsSwitchingRate());
            // All five names are remembered although two were fetched. This is what keeps seg1 and
            // seg2 from being requested when the next window still lists them.
            EXPECT_EQ(5u, m_puller->History().size());
            EXPECT_TRUE(m_puller->DownloadList().empty());
            EXPECT_FALSE(m_puller->Tags().empty());
            // ASSERT macros need a function returning void and this lambda returns int, so the
            // check is followed by a plain return before front() is used on an empty list.
            if (m_puller->Tags().empty())
                return 0;
            EXPECT_EQ(TS_TAG_TYPE_H264_SPS, m_puller->Tags().front()->GetType());
            EXPECT_EQ(lastKey, m_puller->Tags().front()->GetTimeStamp());
            for (const auto& tag : m_puller->Tags())
                EXPECT_GE(tag->GetTimeStamp(), lastKey);
            // Loading alone plays nothing: this test never calls OnAvTick.
            EXPECT_TRUE(m_owner.videos.empty());
            return 0;
        });

        // The next window: only the new segment is fetched.
        ServePlaylist("normal", HlsWindow(1, 5, "2", eol));
        // seg5.ts borrows the bytes of segment 0. Only the request for it is checked from here on,
        // not its tags.
        HlsNginx().WriteFile(Folder("normal") + "seg5.ts", ReadWholeFile(HlsSegmentPaths()[0]));
        // The interval for the served target duration of 2.
        m_thread.Advance(1500);
        ASSERT_TRUE(WaitPolled());
        ASSERT_TRUE(WaitSegmentsIn());
        // The three requests of the first poll, then the playlist again and seg5.ts, which is at
        // index 4.
        const std::vector<std::string> next = Requests(5);
        ASSERT_EQ(5u, next.size());
        EXPECT_EQ(Get(Folder("normal") + "seg5.ts"), next[4]);
    }
}

TEST_F(HlsPullerTest, FirstPlaylistOfFiveFetchesNewestTwoLf) { FirstPlaylistOfFive("\n"); }

TEST_F(HlsPullerTest, FirstPlaylistOfFiveFetchesNewestTwoCrlf) { FirstPlaylistOfFive("\r\n"); }

TEST_F(HlsPullerTest, PollIntervalsFollowTheServedTargetDuration)
{
    MakePuller(false);
    const struct {
        const char* target;
        int64_t ms;
    } cases[] = {{"2", 1500}, {"", 1500}, {"10", 5000}, {"7.9", 3500}};
    // The window holds a single segment and never moves. After the first poll (playlist and seg0)
    // each further poll adds exactly one request, so counting requests counts polls.
    ServePlaylist("normal", HlsWindow(0, 0, cases[0].target, "\n"));
    FirstPoll();
    size_t seen = Requests(2).size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ServePlaylist("normal", HlsWindow(0, 0, c.target, "\n"));
        // The armed interval came from the previous body: poll once to take this one.
        m_thread.Advance(5000);
        ASSERT_TRUE(WaitPolled());
        seen = Requests(seen + 1).size();
        // One millisecond short of the interval: the timer must still be armed and the log
        // unchanged. The last millisecond then fires it, which pins the interval exactly, for
        // example 1499 and 1500.
        m_thread.Advance(c.ms - 1);
        EXPECT_TRUE(Run([&] { return m_puller->IsPullTimerArmed() ? 1 : 0; }));
        EXPECT_EQ(seen, HlsNginx().AccessLog().size() - m_logStart);
        m_thread.Advance(1);
        ASSERT_TRUE(WaitPolled());
        seen = Requests(seen + 1).size();
        EXPECT_EQ(0u, Requests(seen).back().find("GET " + Folder("normal") + "index.m3u8"));
    }
}

TEST_F(HlsPullerTest, OversizedPlaylistIsRefusedAndPolledAgain)
{
    MakePuller(false);
    // The window itself is well formed. The long comment line alone takes the body over the limit,
    // so size is the only reason to refuse it.
    std::string body = HlsWindow(0, 4, "2", "\n");
    body += "#" + std::string(kMaxHlsPlaylistBytes, 'x') + "\n";
    ServePlaylist("normal", body);
    FirstPoll();
    // Just the playlist request: no segment of the refused body was fetched.
    EXPECT_EQ(1u, Requests(1).size());
    Run([&] {
        EXPECT_TRUE(m_puller->History().empty());
        return 0;
    });
    // Polled again 3 s later.
    ServePlaylist("normal", HlsWindow(0, 4, "2", "\n"));
    // The retry takes 3000 ms although the refused body names a target of 2, which would mean
    // 1500.
    m_thread.Advance(2999);
    EXPECT_TRUE(Run([&] { return m_puller->IsPullTimerArmed() ? 1 : 0; }));
    m_thread.Advance(1);
    ASSERT_TRUE(WaitPolled());
    ASSERT_TRUE(WaitSegmentsIn());
    // The refused body left no history, so this window counts as a first one: two playlist
    // requests plus seg3 and seg4.
    EXPECT_EQ(4u, Requests(4).size());
}

TEST_F(HlsPullerTest, PacingFollowsTheAudioQueue)
{
    MakePuller(false);
    ServePlaylist("normal", HlsWindow(0, 4, "2", "\n"));
    FirstPoll();
    // A full audio queue releases nothing.
    m_owner.queued = 4;
    Tick(0);
    // Time passing must not release anything either while the queue is full.
    Tick(500);
    Run([&] {
        EXPECT_TRUE(m_owner.videos.empty());
        EXPECT_TRUE(m_owner.audios.empty());
        return 0;
    });
    // Below 4: the head plays at once and the pace is measured from it.
    m_owner.queued = 2;
    Tick(0);
    uint32_t start = 0;
    Run([&] {
        EXPECT_FALSE(m_owner.videos.empty());
        if (!m_owner.videos.empty()) {
            EXPECT_EQ(AVC_SEQUENCE_HEADER, m_owner.videos.front().kind);
            EXPECT_TRUE(m_owner.videos.front().deliver);
            start = m_owner.videos.front().timeMs;
        }
        return 0;
    });
    // Ten ticks of 40 ms move the clock 400 ms, so nothing later than start + 400 may have been
    // played.
    for (int i = 0; i < 10; ++i)
        Tick(40);
    Run([&] {
        // The subtraction is unsigned: a time before start wraps to a huge number and fails the
        // check as well.
        for (const PulledVideo& call : m_owner.videos)
            EXPECT_LE(call.timeMs - start, 400u);
        for (uint32_t t : m_owner.audios)
            EXPECT_LE(t - start, 400u);
        EXPECT_FALSE(m_owner.audios.empty());
        return 0;
    });
    // The audio ran dry: the next tag plays at once, early or not.
    const size_t before = Run([&] { return static_cast<int>(m_owner.videos.size() + m_owner.audios.size()); });
    // An empty queue while audio is flowing is the dry case. Tick(0) leaves the clock alone, so a
    // higher call count can only come from playing ahead of the pace.
    m_owner.queued = 0;
    m_owner.flowing = true;
    Tick(0);
    EXPECT_LT(before, static_cast<size_t>(Run([&] {
                  return static_cast<int>(m_owner.videos.size() + m_owner.audios.size());
              })));
}

TEST_F(HlsPullerTest, SwitchRateBothWaysAndRefused)
{
    MakePuller(true);
    ServePlaylist("normal", HlsWindow(0, 4, "2", "\n"));
    // The low window starts at another number but ends at the same segment, so its newest two are
    // again seg3 and seg4, told apart by folder.
    ServePlaylist("low", HlsWindow(2, 4, "2", "\n"));
    FirstPoll();
    ASSERT_EQ(3u, Requests(3).size());
    // The rate in use: nothing changes. (Each switch is looked at in the same
    // turn of the puller's thread: an answer under way lands right after.)
    Run([&] {
        EXPECT_EQ(RV_OK, m_puller->SwitchRate(0));
        // The history is still full, which shows that asking for the current rate did not restart
        // the stream.
        EXPECT_EQ(5u, m_puller->History().size());
        return 0;
    });
    // To the low-video stream: emptied, polled at once, its newest two fetched.
    Run([&] {
        EXPECT_EQ(RV_OK, m_puller->SwitchRate(1));
        EXPECT_TRUE(m_puller->Tags().empty());
        EXPECT_TRUE(m_puller->History().empty());
        EXPECT_TRUE(m_puller->IsSwitchingRate());
        EXPECT_EQ(HlsNginx().Url(Folder("low")), m_puller->UrlPrefix());
        return 0;
    });
    // No time has to pass: the switch itself made the poll due.
    m_thread.Advance(0);
    ASSERT_TRUE(WaitPolled());
    ASSERT_TRUE(WaitSegmentsIn());
    // Three requests from the first poll and three from the low stream.
    std::vector<std::string> requests = Requests(6);
    ASSERT_EQ(6u, requests.size());
    EXPECT_EQ(0u, requests[3].find("GET " + Folder("low") + "index.m3u8?"));
    EXPECT_EQ(Get(Folder("low") + "seg3.ts"), requests[4]);
    EXPECT_EQ(Get(Folder("low") + "seg4.ts"), requests[5]);
    // And back.
    EXPECT_EQ(RV_OK, Run([&] { return m_puller->SwitchRate(0); }));
    m_thread.Advance(0);
    ASSERT_TRUE(WaitPolled());
    ASSERT_TRUE(WaitSegmentsIn());
    // Going back starts the normal stream afresh. Its seg3 and seg4 are requested again although
    // they were fetched before, because the switch emptied the history: 6 + 3 = 9.
    requests = Requests(9);
    ASSERT_EQ(9u, requests.size());
    EXPECT_EQ(0u, requests[6].find("GET " + Folder("normal") + "index.m3u8?"));
    Run([&] {
        // The switch counts as finished once tags of the new stream are queued.
        EXPECT_FALSE(m_puller->IsSwitchingRate());
        EXPECT_FALSE(m_puller->Tags().empty());
        return 0;
    });
}

TEST_F(HlsPullerTest, RefusedLowRateKeepsPollingTheNormalStream)
{
    MakePuller(false);
    ServePlaylist("normal", HlsWindow(0, 4, "2", "\n"));
    FirstPoll();
    ASSERT_EQ(3u, Requests(3).size());
    // No low stream was set, so the switch fails and the prefix stays on the normal stream.
    EXPECT_EQ(RV_ERROR_FAILURE, Run([&] { return m_puller->SwitchRate(1); }));
    Run([&] {
        EXPECT_EQ(HlsNginx().Url(Folder("normal")), m_puller->UrlPrefix());
        return 0;
    });
    // The refused switch still leaves a poll due at once. Six requests in the end mean the
    // playlist and its newest two segments were fetched a second time.
    m_thread.Advance(0);
    ASSERT_TRUE(WaitPolled());
    ASSERT_TRUE(WaitSegmentsIn());
    const std::vector<std::string> requests = Requests(6);
    ASSERT_EQ(6u, requests.size());
    EXPECT_EQ(0u, requests[3].find("GET " + Folder("normal") + "index.m3u8?"));
}

// The segment bytes go straight to GetTsTags (no server needed).
class HlsTsTagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const std::string& path : HlsSegmentPaths())
            ASSERT_FALSE(path.empty()) << "ffmpeg could not make the HLS segments";
    }
    // Hands one whole segment file to GetTsTags, as a finished download would be. The bytes and
    // the package are locals that last until the call returns.
    static int Feed(PullHlsStream& ioPuller, int inSegment)
    {
        const std::string bytes = ReadWholeFile(HlsSegmentPaths()[inSegment]);
        CDataPackage package(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
        return ioPuller.GetTsTags(&package);
    }
    RecordingOwner m_owner;
};

TEST_F(HlsTsTagsTest, AacFramesAtFfprobesTimesWithCarryOver)
{
    PullHlsStream puller(m_owner, 0);
    // A null package is accepted and changes nothing the later checks would notice.
    EXPECT_EQ(RV_OK, puller.GetTsTags(nullptr));
    ASSERT_EQ(RV_OK, Feed(puller, 0));
    // The last AAC packet waits for the next segment, with everything after it.
    ASSERT_FALSE(puller.CarryTags().empty());
    EXPECT_EQ(TS_TAG_TYPE_AAC, puller.CarryTags().front()->GetType());
    // Kept to check at the end that this frame comes out once the second segment has been fed.
    const int64_t carried = puller.CarryTags().front()->GetTimeStamp();
    for (const auto& tag : puller.Tags())
        EXPECT_LT(tag->GetTimeStamp(), carried);
    ASSERT_EQ(RV_OK, Feed(puller, 1));

    std::vector<int64_t> expected;
    // ffprobe lists one packet per AAC frame, so the two lists can be compared one to one.
    for (int segment : {0, 1})
        for (const auto& [pts, flags] : ProbePackets(HlsSegmentPaths()[segment], "audio"))
            expected.push_back(pts);
    std::vector<int64_t> frames;
    int64_t last = -1;
    for (const auto& tag : puller.Tags()) {
        // Audio and video tags share one list, which must run in time order across the segment
        // boundary too.
        EXPECT_LE(last, tag->GetTimeStamp());
        last = tag->GetTimeStamp();
        if (tag->GetType() != TS_TAG_TYPE_AAC)
            continue;
        frames.push_back(tag->GetTimeStamp());
        // One ADTS frame per tag.
        const std::string bytes = tag->GetPackage()->FlattenPackage();
        // Bytes 3 to 5 are read next, so a tag shorter than the 7-byte header has to stop the test
        // here.
        ASSERT_GE(bytes.size(), 7u);
        // Puts the 13-bit ADTS length together again, the reverse of AdtsFrame. It equals the
        // tag's size only if the tag holds exactly one frame.
        const uint32_t length = ((static_cast<uint8_t>(bytes[3]) & 3u) << 11) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(bytes[4])) << 3) |
                                (static_cast<uint8_t>(bytes[5]) >> 5);
        EXPECT_EQ(bytes.size(), length);
    }
    // Everything before the packet carried out of the second segment, at ffprobe's times (to 1 ms).
    ASSERT_FALSE(puller.CarryTags().empty());
    const int64_t carriedAgain = puller.CarryTags().front()->GetTimeStamp();
    // The end of the second segment is still held back, so ffprobe's packets from that time on
    // have no tag yet and are left out.
    expected.erase(std::remove_if(expected.begin(), expected.end(), [&](int64_t t) { return t >= carriedAgain; }),
                   expected.end());
    ASSERT_EQ(expected.size(), frames.size());
    // 90 ticks of the 90 kHz clock are 1 ms.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_NEAR(expected[i], frames[i], 90) << "frame " << i;
    EXPECT_NE(frames.end(), std::find(frames.begin(), frames.end(), carried));
}

TEST_F(HlsTsTagsTest, QueueIsBoundedByMediaTime)
{
    // The queue limit is given in milliseconds while timestamps are in 90 kHz ticks, hence the
    // factor 90 below: 1000 ms are 90000 ticks.
    PullHlsStream puller(m_owner, 0, 1000);
    for (int segment = 0; segment < kSegments; ++segment)
        ASSERT_EQ(RV_OK, Feed(puller, segment));
    ASSERT_FALSE(puller.Tags().empty());
    EXPECT_LE(puller.Tags().back()->GetTimeStamp() - puller.Tags().front()->GetTimeStamp(), 1000 * 90);
}

TEST_F(HlsTsTagsTest, BytesThatAreNoTransportStreamGiveNoTags)
{
    PullHlsStream puller(m_owner, 0);
    // A transport stream packet starts with the sync byte 0x47, and 'j' is 0x6A, so no packet
    // start can be found anywhere.
    const std::string junk(10000, 'j');
    CDataPackage package(static_cast<uint32_t>(junk.size()), junk.data(), 0, static_cast<uint32_t>(junk.size()));
    // The result is left unchecked; only the two empty lists matter.
    puller.GetTsTags(&package);
    EXPECT_TRUE(puller.Tags().empty());
    EXPECT_TRUE(puller.CarryTags().empty());
}

TEST_F(HlsTsTagsTest, AudioPackageCutIntoFrames)
{
    PullHlsStream puller(m_owner, 0);
    // The call passes a start of 90000 and a duration of 9000, shared evenly by the frames found:
    // three frames are 9000 / 3 = 3000 apart. Trailing bytes do not count as a frame, or the step
    // would shrink to 2250. Seven zero bytes are as long as a header but have no sync word, so
    // they give no tag.
    const struct {
        const char* name;
        std::vector<uint32_t> frames;
        uint32_t trailing;
        std::vector<int64_t> times;
    } cases[] = {
        {"three frames", {100, 120, 90}, 0, {90000, 93000, 96000}},
        {"ten trailing bytes", {100, 120, 90}, 10, {90000, 93000, 96000}},
        {"one frame", {300}, 0, {90000}},
        {"seven bytes", {}, 7, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        for (uint32_t length : c.frames) {
            const std::vector<uint8_t> frame = AdtsFrame(length);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        bytes.insert(bytes.end(), c.trailing, 0x00);
        CTsTagList out;
        puller.GetAudioPackage(bytes.data(), static_cast<uint32_t>(bytes.size()), 90000, 9000, out);
        std::vector<int64_t> times;
        size_t i = 0;
        for (const auto& tag : out) {
            times.push_back(tag->GetTimeStamp());
            EXPECT_EQ(TS_TAG_TYPE_AAC, tag->GetType());
            // The length must match the frame alone, so trailing bytes may not be added to the
            // last tag.
            EXPECT_EQ(c.frames[i++], tag->GetLength()) << c.name;
        }
        // Comparing the whole list also checks the number of tags, which the loop above would not
        // notice if some were absent.
        EXPECT_EQ(c.times, times) << c.name;
    }
    // A declared length past the end ends the scan: the whole frames before it stay.
    std::vector<uint8_t> bytes = AdtsFrame(50);
    std::vector<uint8_t> cut = AdtsFrame(200);
    // The header still declares 200 bytes but only 60 are left, so the frame would run 140 bytes
    // past the end of the buffer.
    cut.resize(60);
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    CTsTagList out;
    puller.GetAudioPackage(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 100, out);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(50u, out.front()->GetLength());
}

}  // namespace
