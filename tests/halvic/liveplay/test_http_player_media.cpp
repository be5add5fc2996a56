// The HTTP live player's media: FLV segments made by ffmpeg and our FLV
// writer, announced by the scripted room server and served by nginx, played
// on the media timer under the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "http_player_support.h"
#include "tls_test_ca_support.h"

using namespace hvtest;

namespace {

// Test data that comes back out of the player: the num of 17 is what the first test looks for as
// OnOnlineNum(17), once for each segment it plays. Changing it here means changing that
// expectation too.
constexpr const char* kScriptXml = "<root><module name=\"usernum\"><usernum num=\"17\" timestamp=\"0\"/></module></root>";

// Gives 0 when there is no nginx peer instead of dereferencing null, because m_config calls this
// while the fixture is being constructed, before SetUp can fail the test with the peers' error.
uint16_t LivePort()
{
    HttpLivePeers& peers = SharedHttpLivePeers();
    return peers.nginx ? peers.nginx->Port() : 0;
}

// Collects the dts of the audio packets from inCount segments in a row, in packet order. The range
// must lie inside the vector, since the index is not checked.
std::vector<uint32_t> AudioTimes(const std::vector<LiveSegment>& inSegments, size_t inFirst, size_t inCount)
{
    std::vector<uint32_t> times;
    for (size_t i = inFirst; i < inFirst + inCount; ++i) {
        for (const LecturePacket& packet : inSegments[i].packets) {
            if (packet.type == 'a')
                times.push_back(packet.dts);
        }
    }
    return times;
}

// The AAC decoder gives its first PCM for the second frame it is fed: a
// fresh decoder's first frame plays no sound.
std::vector<uint32_t> AacTimes(const std::vector<LiveSegment>& inSegments, size_t inFirst, size_t inCount)
{
    // Only one time is dropped for the whole range, not one per segment: the tests expect a single
    // decoder to run on across segment borders. For segments 0 and 1 only the first frame of
    // segment 0 is missing.
    std::vector<uint32_t> times = AudioTimes(inSegments, inFirst, inCount);
    if (!times.empty())
        times.erase(times.begin());
    return times;
}

size_t VideoPackets(const LiveSegment& inSegment)
{
    return static_cast<size_t>(std::count_if(inSegment.packets.begin(), inSegment.packets.end(),
                                             [](const LecturePacket& p) { return p.type == 'v'; }));
}

class HttpPlayerMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies may call
        // Nginx(), which dereferences the peer pointer without a check.
        ASSERT_TRUE(SharedHttpLivePeers().Ok()) << SharedHttpLivePeers().Error();
        ASSERT_FALSE(Segments().empty());
    }

    static const std::vector<LiveSegment>& Segments() { return LiveSegments(LiveAudio::Aac, kScriptXml); }
    static NginxPeer& Nginx() { return *SharedHttpLivePeers().nginx; }

    // The stream folder of this run of this test on nginx: the shared peer's
    // access log keeps every run's requests, a repeated run's included.
    std::string StreamPath() const
    {
        // The first run of a test in the process could get
        // "/live/RepeatedNameIsNotFetchedAgain-4/". The closing slash lets file names be appended
        // directly, and keeps a log search for run 1 from matching run 12.
        return std::string("/live/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
               std::to_string(m_run) + "/";
    }
    void Serve(const std::string& inName, const std::string& inBytes) const
    {
        // substr(1) drops the leading slash, so the file is written under a relative path,
        // "live/...", while the same folder is requested by URL with the slash.
        Nginx().WriteFile(StreamPath().substr(1) + inName, inBytes);
    }
    static LiveRecord Record(const LiveSegment& inSegment, const std::string& inStatus = "normal")
    {
        // The announced size is the true byte count; a test that wants a wrong size changes the
        // record afterwards.
        return {inSegment.name, inSegment.durationMs, static_cast<uint32_t>(inSegment.bytes.size()), inStatus};
    }

    // Joins; the room announces the records right after the join.
    void JoinWith(const std::vector<LiveRecord>& inRecords, int inVideoRawType = 0)
    {
        // The script must be loaded before Join connects. The records follow on the same
        // connection, so files have to be put on nginx with Serve before this is called.
        SignallingPeer::Connection connection = JoiningConnection("S-1", StreamPath());
        connection.push_back(SignallingPeer::Send(RecordFilesModule(inRecords)));
        SharedHttpLivePeers().signalling.LoadScript({connection});
        PlayerOptions options;
        options.confId = "media-class";
        options.videoRawType = inVideoRawType;
        ASSERT_EQ(0, m_rig.Join(options));
        // Compares the whole list of join results, so a second join report would not match either.
        ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_owner.Joins() == std::vector<int>{6}; }));
    }
    // Waits until every announced segment is downloaded and inQueued wait to play.
    bool WaitQueued(int inQueued)
    {
        // Both conditions are needed: the play list alone could reach inQueued while another
        // announced file is still downloading. The count must match exactly, so a duplicate or a
        // dropped segment makes the wait fail. The lambda's bool comes back through Run as a
        // number, hence the comparison with 1.
        return m_rig.WaitUntil([&] {
            return m_rig.Run([&](CHttpPlayer& p) {
                return p.DownloadListLength() == 0 && static_cast<int>(p.PlayListLength()) == inQueued;
            }) == 1;
        });
    }
    // The default limit is 300 ticks of 40 ms, which is 12 seconds of manual clock time and far
    // more than the few segments of about a second that the tests queue.
    bool PlayUntil(const std::function<bool()>& inDone, int inTicks = 300)
    {
        return m_rig.AdvanceUntil(inDone, 40, inTicks);
    }
    std::vector<std::string> Publishes() const
    {
        std::vector<std::string> out;
        for (const std::string& event : m_rig.m_sink.Events()) {
            // Nine characters is the length of "OnPublish", so the events are kept with whatever
            // argument they carry, in the order they arrived.
            if (event.compare(0, 9, "OnPublish") == 0)
                out.push_back(event);
        }
        return out;
    }

    // Must stay declared before m_rig. Members are constructed in declaration order and destroyed
    // in reverse, so the port setting is in force before the rig is built and until after it is
    // gone.
    ScopedCoreConfig m_config{{"LiveHttpPort=" + std::to_string(LivePort())}};
    HttpPlayerRig m_rig;
    // googletest builds a new fixture object for each test it runs, repeats included, so each run
    // takes the next number and with it a stream folder of its own.
    const int m_run = ++s_runs;
    static inline int s_runs = 0;
};

TEST_F(HttpPlayerMediaTest, EachTagPlaysOnceInOrderAtItsTimeAndNoEarlier)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    Serve(segments[1].name, segments[1].bytes);
    // The value steers the pace of playback: 1 gives one round per tick, 4 holds playback and 0
    // makes a tick feed twice. The timing checks below hold only for the paced case.
    m_rig.m_sink.m_audioQueue = 1;
    JoinWith({Record(segments[0]), Record(segments[1])});
    ASSERT_TRUE(WaitQueued(2));
    const std::vector<uint32_t> expected = AacTimes(segments, 0, 2);
    ASSERT_FALSE(expected.empty());
    uint32_t elapsed = 0;
    uint32_t opened = 0;
    // Ends when the expected number of sounds has come, or after 10000 ms of clock time, which is
    // 250 ticks, so a stalled player fails the comparison below instead of hanging the test.
    while (m_rig.m_sink.AudioCount() < expected.size() && elapsed < 10000) {
        // Each tick's frames are decoded before the next tick hands on a picture.
        m_rig.Run([](CHttpPlayer& p) {
            p.WaitDecodeIdle();
            return 0;
        });
        m_rig.Advance(40);
        elapsed += 40;
        const std::vector<AudioCall> audio = m_rig.m_sink.Audio();
        // Zero stands for "no sound yet". That is unambiguous, because elapsed is already at least
        // 40 when the first sound can be seen.
        if (!audio.empty() && opened == 0)
            opened = elapsed;
        // Nothing plays ahead of the clock: a tag is due when its segment
        // time has passed since the segment opened.
        for (const AudioCall& call : audio) {
            // Only tags of the first segment are checked, as opened says nothing about when the
            // second one was opened. With opened at 80 and elapsed at 200, a sound may lie at most
            // 200 - 80 + 40 = 160 ms after the first one; the extra 40 allows for one tick.
            if (call.timeStamp < segments[1].packets.front().dts) {
                EXPECT_LE(call.timeStamp - audio.front().timeStamp, elapsed - opened + 40);
            }
        }
    }
    std::vector<uint32_t> played;
    for (const AudioCall& call : m_rig.m_sink.Audio())
        played.push_back(call.timeStamp);
    EXPECT_EQ(expected, played);
    // Pictures: in order, each a video tag's time, none twice.
    EXPECT_GT(m_rig.m_sink.VideoCount(), 5u);
    // A set and not a list to compare with: each picture must belong to some video tag, but a tag
    // without a picture is allowed. The strict less-than below then rules out both repeats and
    // wrong order.
    std::set<uint32_t> videoTimes;
    for (size_t i = 0; i < 2; ++i) {
        for (const LecturePacket& packet : segments[i].packets) {
            if (packet.type == 'v')
                videoTimes.insert(packet.dts);
        }
    }
    const std::vector<VideoCall> pictures = m_rig.m_sink.Video();
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_TRUE(videoTimes.count(pictures[i].timeStamp)) << pictures[i].timeStamp;
        EXPECT_EQ(160u, pictures[i].width);
        EXPECT_EQ(120u, pictures[i].height);
        if (i > 0) {
            EXPECT_LT(pictures[i - 1].timeStamp, pictures[i].timeStamp);
        }
    }
    // The script-data tag of each segment reached the room modules.
    EXPECT_EQ(2u, m_rig.m_sink.Count("OnOnlineNum(17)"));
    // Two normal segments in a row give one report, so the publish state is told when it changes
    // and not once per segment.
    EXPECT_EQ(std::vector<std::string>{"OnPublish(1)"}, Publishes());
}

TEST_F(HttpPlayerMediaTest, FourQueuedBuffersHoldPlaybackAndAnEmptyQueueFeedsTwice)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    m_rig.m_sink.m_audioQueue = 4;
    JoinWith({Record(segments[0])});
    ASSERT_TRUE(WaitQueued(1));
    // Twenty ticks are 800 ms of clock time, enough for many tags to fall due, yet neither sound
    // nor picture may go out while four buffers are queued.
    for (int i = 0; i < 20; ++i)
        m_rig.Advance(40);
    EXPECT_EQ(0u, m_rig.m_sink.AudioCount());
    EXPECT_EQ(0u, m_rig.m_sink.VideoCount());
    // Paced: ten ticks of 40 ms.
    m_rig.m_sink.m_audioQueue = 1;
    m_rig.Advance(40);  // opens the segment
    for (int i = 0; i < 10; ++i)
        m_rig.Advance(40);
    const size_t paced = m_rig.m_sink.AudioCount();
    // Dry: every tick feeds a second round on a fresh clock.
    m_rig.m_sink.m_audioQueue = 0;
    for (int i = 0; i < 10; ++i)
        m_rig.Advance(40);
    // Subtracting the paced count leaves the sounds of the last ten ticks alone. Both phases last
    // 400 ms of clock time, so a larger number can only come from the extra feeding.
    const size_t dry = m_rig.m_sink.AudioCount() - paced;
    EXPECT_GT(paced, 0u);
    EXPECT_GT(dry, paced);
}

TEST_F(HttpPlayerMediaTest, PauseSegmentReportsThePauseAndTheNextSegmentTheResume)
{
    const std::vector<LiveSegment>& segments = Segments();
    for (size_t i = 0; i < 3; ++i)
        Serve(segments[i].name, segments[i].bytes);
    m_rig.m_sink.m_audioQueue = 1;
    JoinWith({Record(segments[0]), Record(segments[1], "pause"), Record(segments[2])});
    ASSERT_TRUE(WaitQueued(3));
    // All three segments count towards the total: the one marked "pause" is still played, and only
    // its status is reported differently.
    const size_t total = AacTimes(segments, 0, 3).size();
    ASSERT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() == total; }));
    // The first normal segment reports 1, the paused one 0, and the next normal one 1 again.
    EXPECT_EQ((std::vector<std::string>{"OnPublish(1)", "OnPublish(0)", "OnPublish(1)"}), Publishes());
}

TEST_F(HttpPlayerMediaTest, RepeatedNameIsNotFetchedAgain)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    Serve(segments[1].name, segments[1].bytes);
    // Holding playback keeps the segments in the play list, so the count waited for below is not
    // lowered by playing.
    m_rig.m_sink.m_audioQueue = 4;
    SignallingPeer::Connection connection = JoiningConnection("S-1", StreamPath());
    connection.push_back(SignallingPeer::Send(RecordFilesModule({Record(segments[0])})));
    // Names segment 0 a second time next to a new one. The queue must end at two entries, not
    // three.
    connection.push_back(SignallingPeer::Send(RecordFilesModule({Record(segments[0]), Record(segments[1])})));
    SharedHttpLivePeers().signalling.LoadScript({connection});
    PlayerOptions options;
    options.confId = "repeat-class";
    ASSERT_EQ(0, m_rig.Join(options));
    ASSERT_TRUE(WaitQueued(2));
    size_t fetches = 0;
    for (const std::string& line : Nginx().AccessLog()) {
        // The search text contains the folder of this run, so requests made by other tests or
        // earlier runs for the same segment name are not counted.
        if (line.find(StreamPath() + segments[0].name) != std::string::npos) {
            ++fetches;
        }
    }
    EXPECT_EQ(1u, fetches);
}

TEST_F(HttpPlayerMediaTest, ShortDownloadIsStillPlayed)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    LiveRecord record = Record(segments[0]);
    // Announces 1000 bytes more than nginx will deliver. The size mismatch must neither keep the
    // segment out of the play list nor cost any of its sounds.
    record.fileSize += 1000;
    m_rig.m_sink.m_audioQueue = 1;
    JoinWith({record});
    ASSERT_TRUE(WaitQueued(1));
    const size_t total = AacTimes(segments, 0, 1).size();
    EXPECT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() == total; }));
}

TEST_F(HttpPlayerMediaTest, BadSegmentsAreDroppedAndTheNextPlays)
{
    const std::vector<LiveSegment>& segments = Segments();
    // Three ways for a segment to be unusable: text with no FLV signature, no bytes at all, and
    // five bytes where an FLV header takes nine.
    Serve("garbage.flv", "this is no FLV file at all, just text");
    Serve("empty.flv", "");
    Serve("header-only.flv", segments[0].bytes.substr(0, 5));
    Serve(segments[1].name, segments[1].bytes);
    m_rig.m_sink.m_audioQueue = 1;
    JoinWith({{"garbage.flv", 1000, 36}, {"empty.flv", 1000, 0}, {"header-only.flv", 1000, 5}, Record(segments[1])});
    // All four entries are queued, the bad ones too: their content is not judged at download time
    // but later, when playback reaches them.
    ASSERT_TRUE(WaitQueued(4));
    // The bad files feed the decoder nothing, so the frame lost to its start is the first one of
    // segment 1.
    const std::vector<uint32_t> expected = AacTimes(segments, 1, 1);
    ASSERT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() == expected.size(); }));
    std::vector<uint32_t> played;
    for (const AudioCall& call : m_rig.m_sink.Audio())
        played.push_back(call.timeStamp);
    EXPECT_EQ(expected, played);
}

TEST_F(HttpPlayerMediaTest, PlayListIsBoundedByMediaTime)
{
    const std::vector<LiveSegment>& segments = Segments();
    std::vector<LiveRecord> records;
    for (size_t i = 0; i < 3; ++i) {
        Serve(segments[i].name, segments[i].bytes);
        records.push_back(Record(segments[i]));
    }
    // Set before the join so that the bound applies when the segments arrive. As a local it is
    // destroyed before the fixture's own m_config, which keeps the two scopes properly nested.
    ScopedCoreConfig bound({"LiveHttpPort=" + std::to_string(LivePort()), "LiveQueueMaxMs=2500"});
    m_rig.m_sink.m_audioQueue = 4;
    JoinWith(records);
    // 2.5 s of media at most: of three segments of about a second, the oldest went.
    ASSERT_TRUE(m_rig.WaitUntil([&] {
        return m_rig.Run([](CHttpPlayer& p) { return p.DownloadListLength() == 0 && p.PlayListLength() == 2; }) == 1;
    }));
    m_rig.m_sink.m_audioQueue = 1;
    const std::vector<uint32_t> expected = AacTimes(segments, 1, 2);
    ASSERT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() == expected.size(); }));
    // Shows which segment was dropped: had the newest gone instead, the first sound would carry a
    // time from segment 0.
    EXPECT_EQ(expected.front(), m_rig.m_sink.Audio().front().timeStamp);
}

TEST_F(HttpPlayerMediaTest, RawModeHandsOnRepackedH264WithoutSize)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    m_rig.m_sink.m_audioQueue = 1;
    m_rig.m_sink.m_keepVideoBytes = true;
    JoinWith({Record(segments[0])}, 255);
    ASSERT_TRUE(WaitQueued(1));
    const size_t frames = VideoPackets(segments[0]);
    ASSERT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() == AacTimes(segments, 0, 1).size(); }));
    const std::vector<VideoCall> calls = m_rig.m_sink.Video();
    // At least, not exactly: the sequence header can go out as a call of its own, on top of one
    // call per video packet.
    ASSERT_GE(calls.size(), frames);
    for (const VideoCall& call : calls) {
        EXPECT_EQ(0u, call.width);
        EXPECT_EQ(0u, call.height);
        ASSERT_GE(call.bytes.size(), 4u);
        // The length has to be given, because the literal begins with a zero byte and would
        // otherwise make an empty string. These four bytes are the H.264 start code that separates
        // units in a byte stream.
        EXPECT_EQ(std::string("\x00\x00\x00\x01", 4), call.bytes.substr(0, 4));
    }
}

TEST_F(HttpPlayerMediaTest, ReopenedVideoReplaysTheFramesSinceTheLastKeyFrame)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    m_rig.m_sink.m_audioQueue = 1;
    m_rig.m_sink.m_keepVideoBytes = true;
    JoinWith({Record(segments[0])}, 255);
    ASSERT_TRUE(WaitQueued(1));
    // Closed before the clock is advanced for the first time, so that no frame of the segment goes
    // out as it is played.
    m_rig.Run([](CHttpPlayer& p) { return p.CloseVideo(1); });
    const size_t frames = VideoPackets(segments[0]);
    // The end of the sound is used as the sign that the segment has been played through, since the
    // closed video gives nothing to wait for.
    ASSERT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() == AacTimes(segments, 0, 1).size(); }));
    // While closed only the sequence header went out.
    const size_t whileClosed = m_rig.m_sink.VideoCount();
    EXPECT_LE(whileClosed, 1u);
    m_rig.Run([](CHttpPlayer& p) { return p.CloseVideo(0); });
    const std::vector<VideoCall> calls = m_rig.m_sink.Video();
    // The calls are read right after CloseVideo(0) with no tick in between, so the replay must
    // happen inside that call. It has to cover every video packet of the segment.
    ASSERT_EQ(whileClosed + frames, calls.size());
    uint32_t lastVideo = 0;
    for (const LecturePacket& packet : segments[0].packets) {
        if (packet.type == 'v')
            lastVideo = packet.dts;
    }
    // Replayed frames all carry the time of the last video tag and not their own, so the picture
    // catches up at once instead of being paced again.
    for (size_t i = whileClosed; i < calls.size(); ++i)
        EXPECT_EQ(lastVideo, calls[i].timeStamp);
}

TEST_F(HttpPlayerMediaTest, PagesAndTheAnnotationFileComeFromTheStreamFolder)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    Serve("page1.swf", "FWS page one");
    Serve("page2.swf", "FWS page two");
    // No message in the script names this file; the player asks for it in the stream folder by
    // itself.
    Serve("anno.xml", "<module name=\"annotation\"><command type=\"line\"/></module>");
    SignallingPeer::Connection connection = JoiningConnection("S-1", StreamPath());
    connection.push_back(SignallingPeer::Send(RecordFilesModule({Record(segments[0])})));
    for (const char* page : {"page1.swf", "page2.swf"}) {
        connection.push_back(SignallingPeer::Send(
            std::string("<module name=\"document\" type=\"page\"><page type=\"swf\" content=\"") + page +
            "\" width=\"800\" height=\"600\"/></module>"));
    }
    m_rig.m_sink.m_audioQueue = 4;
    SharedHttpLivePeers().signalling.LoadScript({connection});
    PlayerOptions options;
    options.confId = "pages-class";
    ASSERT_EQ(0, m_rig.Join(options));
    // Downloaded pages are stored in a subfolder named after the confId given in the join options.
    const std::string folder = LiveCacheFolder() + "/pages-class/";
    // Waits for the later page only. The check on page1 after it relies on the pages being
    // reported in the order they were announced.
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_sink.Count("OnDocPageFileEx(" + folder + "page2.swf)") == 1; }));
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnDocPageFileEx(" + folder + "page1.swf)"));
    EXPECT_EQ("FWS page two", ReadWholeFile(folder + "page2.swf"));
    // The event carries the inner command without its module element, written out again by the XML
    // code: hence the space before the slash and the line break that the served file does not
    // have.
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_sink.Count("OnAnnotation(<command type=\"line\" />\n)") == 1; }));
    // nginx logs a request after its answer.
    auto annoFetches = [&] {
        size_t count = 0;
        for (const std::string& line : Nginx().AccessLog()) {
            // Matching from the start of the line with the closing space pins down the method and
            // the full path, so a longer name cannot be counted.
            if (line.find("GET " + StreamPath() + "anno.xml ") == 0) {
                ++count;
            }
        }
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return annoFetches() > 0; }, 10000, 5));
    EXPECT_EQ(1u, annoFetches());
}

TEST_F(HttpPlayerMediaTest, PlayerDestroyedWhileDecodingStopsItsDecodeThreadFirst)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    m_rig.m_sink.m_audioQueue = 1;
    JoinWith({Record(segments[0])});
    ASSERT_TRUE(WaitQueued(1));
    // Several sounds must have come out first, so that decoding is under way and the segment only
    // partly played when the player is destroyed.
    ASSERT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() > 5; }));
    m_rig.Destroy();
    EXPECT_FALSE(m_rig.HasPlayer());
    EXPECT_EQ(1, m_rig.m_owner.StatusReturns());
}

TEST_F(HttpPlayerMediaTest, SpeakingMutesTheRoomAndTellsTheRoom)
{
    const std::vector<LiveSegment>& segments = Segments();
    Serve(segments[0].name, segments[0].bytes);
    m_rig.m_sink.m_audioQueue = 1;
    JoinWith({Record(segments[0])});
    ASSERT_TRUE(WaitQueued(1));
    SignallingPeer& signal = SharedHttpLivePeers().signalling;
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.StartSpeaker(true, 1); }));
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.CloseAudio(0); }));
    // Waiting for the message at the server proves that the room was told, not just that the calls
    // returned 0.
    ASSERT_TRUE(signal.WaitEventPrefix("recv " + LiveFocusMessage("media-class", "S-1", 0x800 | 0x1000)));
    for (int i = 0; i < 20; ++i)
        m_rig.Advance(40);
    // The queue value of 1 would normally let sound through, and CloseAudio(0) was called as well,
    // so the silence over these 800 ms comes from speaking.
    EXPECT_EQ(0u, m_rig.m_sink.AudioCount());
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.StartSpeaker(false, 1); }));
    // Compares the whole event, since the message that ends speaking must match completely and not
    // merely begin alike.
    ASSERT_TRUE(signal.WaitEvent([&](const std::string& inEvent) {
        return inEvent == "recv " + LiveFocusMessage("media-class", "S-1", 0);
    }));
    EXPECT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() > 0; }));
}

TEST_F(HttpPlayerMediaTest, SpeexSegmentIsDecodedFromItsFirstTag)
{
    const std::vector<LiveSegment>& speex = LiveSegments(LiveAudio::Speex);
    ASSERT_FALSE(speex.empty());
    Serve(speex[0].name, speex[0].bytes);
    m_rig.m_sink.m_audioQueue = 1;
    JoinWith({Record(speex[0])});
    ASSERT_TRUE(WaitQueued(1));
    // Uses AudioTimes and not AacTimes: Speex gives sound from the first frame on, so no tag may
    // be missing at the start.
    const std::vector<uint32_t> expected = AudioTimes(speex, 0, 1);
    ASSERT_TRUE(PlayUntil([&] { return m_rig.m_sink.AudioCount() == expected.size(); }));
    std::vector<uint32_t> played;
    for (const AudioCall& call : m_rig.m_sink.Audio()) {
        played.push_back(call.timeStamp);
        EXPECT_GT(call.length, 0u);
    }
    EXPECT_EQ(expected, played);
}

}  // namespace
