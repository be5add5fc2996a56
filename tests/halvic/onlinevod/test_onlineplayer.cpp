// The online FLV source against nginx serving lectures made by ffmpeg: one
// OnInit whichever of Init and the record XML comes second; every frame of
// ffprobe's packet list once, in order, at its lecture time, also while the
// files arrive throttled; seeks into a file, into the file being fetched, to
// 0 and past the end; versions 0, 3 and 5; a file that cannot be fetched is
// tried five times, then playback ends; pages as paths and as bytes; the
// cache folder is emptied, but never "/" or the home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "demo/live/NginxPeer.h"
#include "localxmlreader.h"
#include "onlineplayer.h"
#include "onlinevod_test_support.h"
#include "resultcode.h"
#include "scripted_peer.h"
#include "util.h"
#include "vodchatsink.h"

using namespace ovtest;
using hvtest::Lecture;

namespace {

// Bound in real time, 60 s, for waits on servers and threads; it has nothing to do with the clock
// the tests step.
constexpr int kMaxRealMs = 60000;

// Gives each test its own nginx, cache folder and source run. The usual order is Open, Init,
// WaitInit, Start, then fetching and playing. The sink outlives the sources made in m_run, so a
// test that makes several counts from what was there before.
class OnlineSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
        // The trailing slash matters: tests append file names to m_cache directly.
        m_cache = m_nginx.Folder() + "/cache/";
        std::filesystem::create_directories(m_cache);
    }

    // Serves the lecture and creates the source on it.
    bool Open(const Lecture& lecture, bool slow = false, const std::string& conf = "")
    {
        hvtest::ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
        // Read before the source exists, so that a report arriving at once still counts as new in
        // WaitInit.
        m_initsBefore = m_run.sink.Inits().size();
        return m_run.Create(m_nginx.Url(slow ? "/slow/lec/record.xml" : "/lec/record.xml"), m_cache, conf);
    }
    // Needs a live COnlineVodPlayer in m_run. Callers use it inside OnThread, so that the player
    // is touched on its own thread.
    COnlineVodPlayer& Player() { return *dynamic_cast<COnlineVodPlayer*>(m_run.source); }
    template <typename F>
    auto OnThread(F fn)
    {
        // Call passes back an int only, so the result travels through this captured variable, and
        // its type must be default constructible.
        decltype(fn()) out{};
        m_run.Call([&](IDFlvReader&) {
            out = fn();
            return 0;
        });
        return out;
    }
    // Waits for the source's OnInit (one more than before it was created).
    bool WaitInit()
    {
        return hvtest::WaitUntil([&] { return m_run.sink.Inits().size() > m_initsBefore; }, kMaxRealMs);
    }
    int Init(uint8_t byData = 0)
    {
        return m_run.Call([&](IDFlvReader& s) { return s.Init(0, byData, 1); });
    }
    int Start()
    {
        return m_run.Call([&](IDFlvReader& s) { return s.Start(0, 1, 0); });
    }
    // Waits (without moving the clock) until every media file is fetched.
    bool WaitMedia(const Lecture& lecture)
    {
        return hvtest::WaitUntil(
            [&] {
                // Each poll hops to the source's thread and back, leaving that thread free between
                // polls to handle what has arrived.
                return OnThread([&] {
                    for (const auto& m : lecture.media)
                        if (!Player().IsDone(m.name))
                            return false;
                    return true;
                });
            },
            kMaxRealMs);
    }
    // The argument is the total number of stops in the sink, not the number of new ones: after
    // earlier playback pass the old count plus 1.
    bool PlayToEnd(size_t stops = 1)
    {
        return m_run.AdvanceUntil([&] { return m_run.sink.Stops().size() >= stops; });
    }
    int Skip(uint32_t t)
    {
        return m_run.Call([&](IDFlvReader& s) {
            uint32_t reached = 0;
            CReaderPackageList unused;
            const int rv = s.SkipByGetGroupVideo(t, reached, unused);
            // The position reported back is the target itself, even though delivery begins with an
            // earlier key frame. The pre-roll is then looked for in the sink, not in the list
            // passed here.
            EXPECT_EQ(reached, t);
            return rv;
        });
    }

    // Declared before m_run and so destroyed after it: the server is still there while the source
    // is torn down.
    hvtest::NginxPeer m_nginx;
    SourceRun m_run;
    std::string m_cache;
    size_t m_initsBefore = 0;
};

// ffprobe's frames of the lecture with their lecture times, in delivery
// order (file by file); from a seek target on: the frames after the tag the
// seek scan stops at.
struct Expected {
    std::vector<Lecture::TimedPacket> frames;
    size_t prerollVideo = 0;  // video frames of the pre-roll (key frame up to the stopping tag)
};

// Repeats the seek scan on ffprobe's packets. Say the target is 1050 and video lies at 1000 (key),
// 1040 and 1080. The key frame sets the count to 1, 1040 makes it 2, 1080 makes it 3 and stops the
// scan. prerollVideo is then 3, and frames begins with the packet after 1080.
Expected ExpectedFrames(const Lecture& lecture, uint32_t target)
{
    Expected out;
    // Target 0 needs no scan: every packet is expected and the pre-roll stays empty.
    bool started = target == 0;
    for (const auto& m : lecture.media) {
        // A file that ends at or before the target holds nothing to play. Once the scan has
        // stopped, later files are taken whole.
        if (!started && m.stopMs <= target)
            continue;
        for (const auto& p : m.packets) {
            // Packet times count within their file; shiftMs moves them onto the lecture's time
            // line.
            const uint32_t t = p.dts + m.shiftMs;
            if (started) {
                out.frames.push_back({p, t, 1});
                continue;
            }
            if (p.type == 'v') {
                // A newer key frame restarts the count, because the pre-roll goes back to the last
                // key frame and no further.
                if (p.key)
                    out.prerollVideo = 0;
                ++out.prerollVideo;
            }
            // Audio at or past the target stops the scan only if no video has been counted yet;
            // otherwise the scan runs on to the next video tag. The stopping tag itself is not put
            // in frames: a video one is already in prerollVideo.
            if (t >= target && (p.type == 'v' || out.prerollVideo == 0))
                started = true;
        }
    }
    return out;
}

void ExpectFrames(const std::vector<Record>& frames, const std::vector<Lecture::TimedPacket>& expected)
{
    // Guards the indexing below. A failed ASSERT leaves this helper only, and the calling test
    // goes on.
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = expected[i];
        EXPECT_EQ(frames[i].time, e.lectureMs);
        if (e.packet.type == 'v') {
            EXPECT_EQ(frames[i].type, e.packet.key ? CReaderPackage::KIND_KEY_FRAME : CReaderPackage::KIND_INTER_FRAME);
            EXPECT_EQ(frames[i].payload.size(), e.packet.size);
        } else {
            EXPECT_EQ(frames[i].type, CReaderPackage::KIND_AUDIO);
            // AAC leaves with a 7-byte ADTS header in front of the raw frame.
            EXPECT_EQ(frames[i].payload.size(), e.packet.size + 7u);
        }
    }
}

// The last media record in delivery order, which need not be the greatest time. Data items are
// passed over, and without any media the result is 0.
uint32_t LastMediaTime(const std::vector<Record>& records)
{
    uint32_t last = 0;
    for (const Record& r : records)
        if (!r.hasRecord)
            last = r.time;
    return last;
}

// Runs both orders of Init and the record XML, with the XML present and missing. In all four cases
// exactly one OnInit may come, and not before the second of the two events.
TEST_F(OnlineSourceTest, OneOnInitWhicheverComesSecond)
{
    struct Case {
        const char* name;
        bool initFirst;
        bool missingXml;
    };
    const Case cases[] = {
        {"Init first", true, false},
        {"XML first", false, false},
        {"Init first, XML missing", true, true},
        {"XML failure first", false, true},
    };
    const Lecture lecture = MakeLecture(2);
    ASSERT_FALSE(lecture.xmlPath.empty());
    hvtest::ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run per case starts with an empty sink, so the reports can be counted from zero.
        SourceRun run;
        const std::string url = m_nginx.Url(c.missingXml ? "/lec/none.xml" : "/lec/record.xml");
        if (c.initFirst) {
            // Both on one turn of the thread: the XML cannot come in between.
            ASSERT_TRUE(run.Create(url, m_cache, "", false, [&](IDFlvReader& s) {
                s.Init(0, 0, 1);
                EXPECT_TRUE(run.sink.Inits().empty());
            }));
        } else {
            ASSERT_TRUE(run.Create(url, m_cache));
            // Leaving PS_NONE shows that the source has dealt with the XML or its failure. Only
            // then does the missing OnInit below prove that it waits for Init.
            ASSERT_TRUE(hvtest::WaitUntil(
                [&] {
                    int state = 0;
                    run.Call([&](IDFlvReader& s) {
                        state = dynamic_cast<COnlineVodPlayer&>(s).GetState();
                        return 0;
                    });
                    return state != COnlineVodPlayer::PS_NONE;
                },
                kMaxRealMs));
            EXPECT_TRUE(run.sink.Inits().empty());
            run.Call([&](IDFlvReader& s) { return s.Init(0, 0, 1); });
        }
        ASSERT_TRUE(hvtest::WaitUntil([&] { return !run.sink.Inits().empty(); }, kMaxRealMs));
        // Gives a second, unwanted OnInit the chance to show up before the count.
        run.Advance(100);
        const auto inits = run.sink.Inits();
        ASSERT_EQ(inits.size(), 1u);
        const InitReport& r = inits[0];
        EXPECT_FALSE(r.docs);
        EXPECT_EQ(r.videoCodec, 7u);
        if (c.missingXml) {
            // A failed open is still reported, with no media, size or duration. The video codec is
            // 7 as on success, but the audio codec is 11 instead of 10.
            EXPECT_NE(r.result, 0);
            EXPECT_EQ(r.audio, 0);
            EXPECT_EQ(r.video, 0);
            EXPECT_EQ(r.width + r.height + r.duration, 0u);
            EXPECT_EQ(r.audioCodec, 11u);
        } else {
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.audio, 1);
            EXPECT_EQ(r.video, 1);
            EXPECT_EQ(r.duration, lecture.durationMs);
            EXPECT_EQ(r.audioCodec, 10u);
        }
    }
}

// Plays lectures of four versions from start to end, and one more while its files are still
// arriving. The delivered frames must equal ffprobe's list, with nothing lost, doubled or out of
// order.
TEST_F(OnlineSourceTest, AWholeLectureArrivesOnceInOrder)
{
    struct Case {
        int version;
        bool slow;  // files throttled, played while they arrive
    };
    const Case cases[] = {{2, false}, {3, false}, {5, false}, {0, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.slow ? ", throttled" : ""));
        const Lecture lecture = MakeLecture(c.version);
        ASSERT_FALSE(lecture.xmlPath.empty());
        // Clears the served folder so that no file of the previous version's lecture is left in
        // it.
        std::filesystem::remove_all(m_nginx.Root() + "/lec");
        m_run.Destroy();
        m_run.sink.ClearRecords();
        // Stops and the access log run on across the cases, so both are measured from here.
        const size_t stopsBefore = m_run.sink.Stops().size();
        const size_t logBefore = m_nginx.AccessLog().size();
        ASSERT_TRUE(Open(lecture, c.slow));
        Init();
        ASSERT_TRUE(WaitInit());
        ASSERT_EQ(Start(), RV_OK);
        if (c.slow) {
            // At speed 4.0 a clock step of 50 ms is worth 200 ms of lecture. PlayUntil, unlike
            // AdvanceUntil, holds the clock back for the bytes.
            m_run.Call([](IDFlvReader& s) { return s.Speed(4.0f); });
            ASSERT_TRUE(m_run.PlayUntil([&] { return m_run.sink.Stops().size() > stopsBefore; }));
        } else {
            ASSERT_TRUE(WaitMedia(lecture));
            ASSERT_TRUE(PlayToEnd(stopsBefore + 1));
        }
        const auto records = m_run.sink.Records();
        ExpectFrames(Frames(records), ExpectedFrames(lecture, 0).frames);
        // The end is reported at the time of the last media record delivered.
        EXPECT_EQ(m_run.sink.Stops().back(), LastMediaTime(records));
        // Every file fetched once; done means the whole name.
        for (const auto& m : lecture.media) {
            // Counts log lines since this case began. The slash before the name and the space or
            // question mark after it make the whole name match, not a part of a longer one.
            const auto requests = [&] {
                const auto log = m_nginx.AccessLog();
                int count = 0;
                for (size_t i = logBefore; i < log.size(); ++i)
                    count += log[i].find("/" + m.name + " ") != std::string::npos ||
                             log[i].find("/" + m.name + "?") != std::string::npos;
                return count;
            };
            // nginx logs a request after answering it.
            hvtest::WaitUntil([&] { return requests() >= 1; }, kMaxRealMs);
            EXPECT_EQ(requests(), 1) << m.name;
            // The name without its first character is a suffix of a fetched name, and must not
            // pass for it.
            EXPECT_FALSE(OnThread([&] { return Player().IsDone(m.name.substr(1)); }));
        }
        m_run.Destroy();
        m_run.sink.ClearRecords();
    }
}

// Seeks within files that are already complete. A seek first delivers a pre-roll in one list,
// stamped with the target, and then the remaining frames at their own times.
TEST_F(OnlineSourceTest, SeeksStartFromTheLastKeyFrame)
{
    const Lecture lecture = MakeLecture(2);
    ASSERT_FALSE(lecture.xmlPath.empty());
    // The cases use the second and the third file.
    ASSERT_GE(lecture.media.size(), 3u);
    const uint32_t inSecond = lecture.media[1].startMs + 700;
    struct Case {
        const char* name;
        uint32_t target;
    };
    // Each case plays to the end, so the second and third seeks also show that a source which has
    // reported its stop can be started again by seeking.
    const Case cases[] = {{"into the second file", inSecond}, {"to 0", 0}, {"into the last file", lecture.media[2].startMs + 300}};
    ASSERT_TRUE(Open(lecture));
    Init();
    ASSERT_TRUE(WaitInit());
    ASSERT_EQ(Start(), RV_OK);
    // With everything fetched, no seek has to wait for data; seeking into a growing file has a
    // test of its own.
    ASSERT_TRUE(WaitMedia(lecture));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Play a little, then seek.
        m_run.AdvanceUntil([&] { return !Frames(m_run.sink.Records()).empty(); });
        m_run.Advance(300);
        // Drops what was played before the seek, so the first media record left belongs to the
        // seek.
        m_run.sink.ClearRecords();
        const size_t stops = m_run.sink.Stops().size();
        ASSERT_EQ(Skip(c.target), RV_OK);
        ASSERT_TRUE(PlayToEnd(stops + 1));
        const auto records = m_run.sink.Records();
        const Expected expected = ExpectedFrames(lecture, c.target);
        std::vector<Record> media;
        for (const Record& r : records)
            if (!r.hasRecord)
                media.push_back(r);
        ASSERT_FALSE(media.empty());
        size_t preroll = 0;
        if (c.target != 0) {
            // The pre-roll: the configuration, the key frame and what follows
            // it up to the stopping tag, all at the target, each once.
            const size_t list = media[0].list;
            // The pre-roll comes in a single OnPackage call, so it is the leading run of records
            // that share the first one's list number.
            while (preroll < media.size() && media[preroll].list == list)
                ++preroll;
            // One more than the video frames, for the AVC configuration in front: 3 pre-roll
            // frames make 4 records.
            ASSERT_EQ(preroll, expected.prerollVideo + 1);
            EXPECT_EQ(media[0].type, CReaderPackage::KIND_AVC_CONFIG);
            EXPECT_EQ(media[1].type, CReaderPackage::KIND_KEY_FRAME);
            for (size_t i = 0; i < preroll; ++i)
                EXPECT_EQ(media[i].time, c.target);
            for (size_t i = 2; i < preroll; ++i)
                EXPECT_EQ(media[i].type, CReaderPackage::KIND_INTER_FRAME);
        }
        // What follows the pre-roll must match from the packet after the stopping tag. For target
        // 0 preroll is 0, and Frames drops the configuration.
        ExpectFrames(Frames(std::vector<Record>(media.begin() + static_cast<long>(preroll), media.end())),
                     expected.frames);
    }
    // Past the end: 0, and OnStop with the duration on the next timer run.
    const size_t stops = m_run.sink.Stops().size();
    ASSERT_EQ(Skip(lecture.durationMs + 100), RV_OK);
    ASSERT_TRUE(PlayToEnd(stops + 1));
    EXPECT_EQ(m_run.sink.Stops().back(), lecture.durationMs);
}

// Returns an empty string when the file cannot be opened.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Holds the first file back halfway and seeks beyond what has arrived. The source must neither end
// playback nor give up the seek, and must deliver the same frames as for a complete file once the
// rest comes.
TEST_F(OnlineSourceTest, ASeekIntoTheFileBeingFetchedWaitsForIt)
{
    // No data files: the connections come in order (record XML, then each
    // FLV file); the first file stalls after 17000 bytes until the gate opens.
    const Lecture lecture = MakeLecture(2, false);
    ASSERT_FALSE(lecture.xmlPath.empty());
    hvtest::ScriptedHttpPeer peer;
    // Scripts are used in the order of the connections, so the order of the AddScript calls must
    // be the order in which the source fetches.
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(hvtest::HttpAnswer(FileBytes(lecture.xmlPath))).Close());
    const std::string first = FileBytes(lecture.Path(lecture.media[0].name));
    constexpr size_t kSent = 17000;  // the reader opens a growing file from 16 KiB on
    ASSERT_GT(first.size(), kSent);
    // Content-Length announces the whole file although 17000 bytes are sent, so the transfer stays
    // open and unfinished until gate 1 opens.
    peer.AddScript(hvtest::HttpScript()
                       .ReadRequest()
                       .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(first.size()) +
                             "\r\nConnection: close\r\n\r\n" + first.substr(0, kSent))
                       .WaitGate(1)
                       .Send(first.substr(kSent))
                       .Close());
    for (size_t i = 1; i < lecture.media.size(); ++i)
        peer.AddScript(hvtest::HttpScript()
                           .ReadRequest()
                           .Send(hvtest::HttpAnswer(FileBytes(lecture.Path(lecture.media[i].name))))
                           .Close());
    ASSERT_TRUE(m_run.Create(peer.Url("/lec/record.xml"), m_cache));
    Init();
    ASSERT_TRUE(WaitInit());
    // The second request is the one for the first FLV file, so from here on its transfer is under
    // way.
    ASSERT_TRUE(peer.WaitRequests(2));
    ASSERT_EQ(Start(), RV_OK);
    const uint32_t target = lecture.media[0].startMs + 1300;
    ASSERT_EQ(Skip(target), RV_OK);
    // The seek returns RV_OK at once, and the player notes the name of the file it is waiting for.
    EXPECT_EQ(OnThread([&] { return Player().GetAwaitedFlv(); }), lecture.media[0].name);
    EXPECT_FALSE(OnThread([&] { return Player().IsDone(lecture.media[0].name); }));
    // The growing file is opened and scanned while it is short of the target.
    m_run.Advance(1000);
    m_run.Advance(1000);
    // Two seconds of clock have passed on a stalled file: running out of bytes must not be taken
    // for the end of the lecture.
    EXPECT_TRUE(m_run.sink.Stops().empty());
    peer.OpenGate(1);
    m_run.Call([](IDFlvReader& s) { return s.Speed(4.0f); });
    ASSERT_TRUE(m_run.PlayUntil([&] { return !m_run.sink.Stops().empty(); }));
    const auto records = m_run.sink.Records();
    std::vector<Record> media;
    for (const Record& r : records)
        if (!r.hasRecord)
            media.push_back(r);
    const Expected expected = ExpectedFrames(lecture, target);
    // Keeps the loop and the iterator offset below in range: index 0 is the configuration, and 1
    // to prerollVideo are the frames.
    ASSERT_GT(media.size(), expected.prerollVideo + 1);
    for (size_t i = 0; i <= expected.prerollVideo; ++i)
        EXPECT_EQ(media[i].time, target);
    EXPECT_EQ(media[0].type, CReaderPackage::KIND_AVC_CONFIG);
    EXPECT_EQ(media[1].type, CReaderPackage::KIND_KEY_FRAME);
    ExpectFrames(Frames(std::vector<Record>(media.begin() + static_cast<long>(expected.prerollVideo + 1), media.end())),
                 expected.frames);
}

// Takes the second file off the server. Playback has to deliver the first file whole, use up the
// tries for the second and then stop once, without going on to the third.
TEST_F(OnlineSourceTest, AFileThatCannotBeFetchedIsTriedFiveTimesThenPlaybackEnds)
{
    const Lecture lecture = MakeLecture(2);
    ASSERT_FALSE(lecture.xmlPath.empty());
    hvtest::ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
    const std::string missing = lecture.media[1].name;
    std::filesystem::remove(m_nginx.Root() + "/lec/" + missing);
    ASSERT_TRUE(m_run.Create(m_nginx.Url("/lec/record.xml"), m_cache));
    Init();
    ASSERT_TRUE(WaitInit());
    ASSERT_EQ(Start(), RV_OK);
    ASSERT_TRUE(m_run.PlayUntil([&] { return !m_run.sink.Stops().empty(); }));
    // nginx logs a request after answering it.
    const auto requests = [&] {
        int count = 0;
        for (const std::string& line : m_nginx.AccessLog())
            count += line.find("/" + missing) != std::string::npos;
        return count;
    };
    // Waits for the last try to be logged; the exact comparison after it would catch one try too
    // many.
    hvtest::WaitUntil([&] { return requests() >= COnlineVodPlayer::kMaxFlvTries; }, kMaxRealMs);
    EXPECT_EQ(requests(), COnlineVodPlayer::kMaxFlvTries);
    const auto records = m_run.sink.Records();
    // The first file whole, nothing after it; the end where delivery stopped.
    std::vector<Lecture::TimedPacket> first;
    // A frame belongs to the first file if its lecture time lies before that file's stopMs.
    for (const auto& p : ExpectedFrames(lecture, 0).frames)
        if (p.lectureMs < lecture.media[0].stopMs)
            first.push_back(p);
    ExpectFrames(Frames(records), first);
    ASSERT_EQ(m_run.sink.Stops().size(), 1u);
    uint32_t latest = 0;
    for (const Record& r : records)
        if (!r.hasRecord)
            latest = std::max(latest, r.time);
    // The stop carries the latest media time delivered, not the lecture's duration.
    EXPECT_EQ(m_run.sink.Stops()[0], latest);
    // Another 5 s of clock must bring no second stop.
    m_run.Advance(5000);
    EXPECT_EQ(m_run.sink.Stops().size(), 1u);
}

// Init's byData chooses how a page is handed over: with 0 the record's info is the path of the
// cached file, with 1 the payload holds the file's bytes.
TEST_F(OnlineSourceTest, PagesArriveAsPathsOrBytes)
{
    const Lecture lecture = MakeLecture(2);
    ASSERT_FALSE(lecture.xmlPath.empty());
    ASSERT_FALSE(lecture.pages.empty());
    for (uint8_t byData : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(byData));
        m_run.Destroy();
        m_run.sink.ClearRecords();
        const size_t stops = m_run.sink.Stops().size();
        ASSERT_TRUE(Open(lecture));
        Init(byData);
        ASSERT_TRUE(WaitInit());
        ASSERT_EQ(Start(), RV_OK);
        ASSERT_TRUE(WaitMedia(lecture));
        // WaitMedia looks at media files alone, so the page files need their own wait. A page
        // still missing at its time would make the comparison depend on the network.
        ASSERT_TRUE(hvtest::WaitUntil(
            [&] {
                return OnThread([&] {
                    for (const auto& p : lecture.pages)
                        if (!Player().IsDone(p.content))
                            return false;
                    return true;
                });
            },
            kMaxRealMs));
        ASSERT_TRUE(PlayToEnd(stops + 1));
        std::set<std::string> seen;
        for (const Record& r : m_run.sink.Records()) {
            if (!r.hasRecord || r.recordType != DATA_PAGE)
                continue;
            // A record matches if both its time and its content fit a page, so a right page at a
            // wrong time fails. In the path form the cache folder is part of what is compared.
            const auto page = std::find_if(lecture.pages.begin(), lecture.pages.end(), [&](const auto& p) {
                return p.startMs == r.time && (byData ? r.payload == p.contentBytes : r.info == m_cache + p.content);
            });
            ASSERT_NE(page, lecture.pages.end()) << r.time << " " << r.info;
            seen.insert(page->content);
        }
        // Compares distinct contents on both sides, because a lecture may show the same page file
        // more than once.
        EXPECT_EQ(seen.size(), std::set<std::string>([&] {
                                   std::set<std::string> all;
                                   for (const auto& p : lecture.pages)
                                       all.insert(p.content);
                                   return all;
                               }()).size());
    }
}

// Creating a source empties its cache folder, so a wrong folder could cost the user's files. The
// test makes a home folder of its own with a file in it and offers it under several spellings.
TEST_F(OnlineSourceTest, TheCacheFolderIsEmptiedButNeverRootOrHome)
{
    const std::string home = m_nginx.Folder() + "/home";
    std::filesystem::create_directories(home);
    std::ofstream(home + "/keep.txt") << "mine";
    const char* previous = std::getenv("HOME");
    // Copies the value, since setenv may invalidate the string getenv returned. Afterwards
    // previous serves only to tell whether HOME was set at all.
    const std::string saved = previous ? previous : "";
    setenv("HOME", home.c_str(), 1);
    ResetHomeDir();
    struct Case {
        std::string folder;
        bool accepted;
    };
    // The last spelling of home goes through its parent and back, so comparing the strings alone
    // would not recognise it. A refused folder yields no source.
    const Case cases[] = {{"", false}, {"/", false}, {home, false}, {home + "/", false}, {home + "/../home", false},
                          {m_cache, true}};
    std::ofstream(m_cache + "old.flv") << "stale";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        SourceRun run;
        EXPECT_EQ(run.Create(m_nginx.Url("/lec/record.xml"), c.folder), c.accepted);
        // Checked after every case, the accepted one included.
        EXPECT_TRUE(std::filesystem::exists(home + "/keep.txt"));
    }
    EXPECT_FALSE(std::filesystem::exists(m_cache + "old.flv"));
    // With the record XML saved, nothing is removed.
    std::ofstream(m_cache + "old.flv") << "stale";
    {
        SourceRun run;
        run.Create(m_nginx.Url("/lec/record.xml"), m_cache, "", true);
    }
    EXPECT_TRUE(std::filesystem::exists(m_cache + "old.flv"));
    // A HOME that was not set is removed again, not left as an empty string.
    if (previous)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    ResetHomeDir();
}

}  // namespace

namespace {

// The greatest frame time, where LastMediaTime takes the last in order. Configurations and data
// items do not count, and no frames give 0.
uint32_t LatestFrame(const std::vector<Record>& records)
{
    uint32_t latest = 0;
    for (const Record& r : Frames(records))
        latest = std::max(latest, r.time);
    return latest;
}

// Checks pacing in both directions, not too early and not too late, and that time spent paused is
// not made up for afterwards.
TEST_F(OnlineSourceTest, TagsArePacedBySpeedAndAPauseRestartsTheClock)
{
    const Lecture lecture = MakeLecture(2, false);
    ASSERT_FALSE(lecture.xmlPath.empty());
    ASSERT_TRUE(Open(lecture));
    Init();
    ASSERT_TRUE(WaitInit());
    ASSERT_EQ(Start(), RV_OK);
    ASSERT_TRUE(WaitMedia(lecture));
    // Everything is fetched, but the clock has not moved since Start, so no frame may have come
    // out.
    ASSERT_TRUE(Frames(m_run.sink.Records()).empty());
    m_run.Call([](IDFlvReader& s) { return s.Speed(2.0f); });
    // The first tag read sets the clock's base.
    ASSERT_TRUE(m_run.AdvanceUntil([&] { return !Frames(m_run.sink.Records()).empty(); }));
    const uint32_t base = Frames(m_run.sink.Records()).front().time;
    for (uint32_t step = 1; step <= 10; ++step) {
        m_run.Advance(50);
        // At speed 2.0 each step of 50 ms allows 100 ms of media: after step 3 nothing later than
        // base + 300 may be there.
        EXPECT_LE(LatestFrame(m_run.sink.Records()), base + 100 * step);
    }
    // At speed 2.0 the tag 1000 ms on has come after 500 ms.
    EXPECT_GE(LatestFrame(m_run.sink.Records()), base + 1000 - 50);

    m_run.Call([](IDFlvReader& s) { return s.Pause(1); });
    const size_t before = m_run.sink.Records().size();
    const uint32_t paused = LatestFrame(m_run.sink.Records());
    // The clock goes on from the last tag read (it may be held, not yet due).
    const uint32_t read = OnThread([&] { return Player().GetLastTagTimeStamp(); });
    // Reading runs at or ahead of delivery, so the bound after the pause is taken from the last
    // tag read.
    ASSERT_GE(read, paused);
    m_run.Advance(2000);
    EXPECT_EQ(m_run.sink.Records().size(), before);
    m_run.Call([](IDFlvReader& s) { return s.Pause(0); });
    // No burst: after 50 ms at most 100 ms of media more.
    m_run.Advance(50);
    // If the 2000 ms of pause counted, about 4000 ms of media would be due at once here.
    EXPECT_LE(LatestFrame(m_run.sink.Records()), read + 100);
    // Shows that delivery does resume, which the upper bound alone would not.
    m_run.Advance(200);
    EXPECT_GT(LatestFrame(m_run.sink.Records()), paused);
}

// Names in the record XML that would leave the cache folder are never
// fetched or written; the rest of the lecture plays.
TEST_F(OnlineSourceTest, NamesNeverLeaveTheCacheFolder)
{
    const Lecture lecture = MakeLecture(2);
    ASSERT_FALSE(lecture.xmlPath.empty());
    ASSERT_FALSE(lecture.pages.empty());
    struct Case {
        std::string from;
        std::string to;
    };
    // The quotes are part of the search text, so a name is matched as a whole value. The cases
    // climb out of the folder with a media file and with a page, and the last gives a page an
    // absolute path.
    const Case cases[] = {
        {"\"" + lecture.media[1].name + "\"", "\"../" + lecture.media[1].name + "\""},
        {"\"" + lecture.pages[0].content + "\"", "\"../" + lecture.pages[0].content + "\""},
        {"\"" + lecture.pages[0].content + "\"", "\"/tmp/" + lecture.pages[0].content + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        m_run.Destroy();
        const size_t stops = m_run.sink.Stops().size();
        const size_t logBefore = m_nginx.AccessLog().size();
        hvtest::ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
        const std::string xmlPath = m_nginx.Root() + "/lec/record.xml";
        std::ifstream in(xmlPath, std::ios::binary);
        std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Closed before the same file is written again below.
        in.close();
        const size_t at = xml.find(c.from);
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, c.from.size(), c.to);
        // The temporary stream is closed at the end of this statement, so the edited XML is
        // complete on disk before the source asks for it.
        std::ofstream(xmlPath, std::ios::binary) << xml;
        // Open is not used here because the XML is edited between serving and creating, so the
        // count WaitInit needs is taken by hand.
        m_initsBefore = m_run.sink.Inits().size();
        ASSERT_TRUE(m_run.Create(m_nginx.Url("/lec/record.xml"), m_cache));
        Init();
        ASSERT_TRUE(WaitInit());
        ASSERT_EQ(Start(), RV_OK);
        m_run.Call([](IDFlvReader& s) { return s.Speed(4.0f); });
        // The refused name must not hold up the lecture: playback still has to reach its stop.
        ASSERT_TRUE(m_run.PlayUntil([&] { return m_run.sink.Stops().size() > stops; }));
        const auto log = m_nginx.AccessLog();
        for (size_t i = logBefore; i < log.size(); ++i) {
            EXPECT_EQ(log[i].find(".."), std::string::npos) << log[i];
            EXPECT_EQ(log[i].find("/tmp/"), std::string::npos) << log[i];
        }
        // Cuts out the bare name between the last slash and the closing quote. For "../a.flv" with
        // its quotes, 10 characters with the slash at 3, it takes 10 - 3 - 2 = 5 characters from 4
        // on: a.flv.
        const std::string name = c.to.substr(c.to.rfind('/') + 1, c.to.size() - c.to.rfind('/') - 2);
        // The cache folder lies directly in Folder(), so a name led by two dots would land here.
        EXPECT_FALSE(std::filesystem::exists(m_nginx.Folder() + "/" + name));
        EXPECT_FALSE(std::filesystem::exists("/tmp/" + name));
    }
}

}  // namespace

namespace {

// Without a chat file (none named, or the named one missing) the chat
// history is fetched from the service and its messages play with the rest.
TEST_F(OnlineSourceTest, ChatHistoryStandsInForAMissingChatFile)
{
    // Fixes the local time zone, so that the result does not depend on the machine's. In POSIX
    // notation CST-8 lies eight hours ahead of UTC.
    hvtest::ScopedTimeZone zone("CST-8");
    struct Case {
        const char* name;
        bool modules;  // with modules the XML names "chatlog.xml", absent on the server
    };
    for (const Case& c : {Case{"no chat file named", false}, Case{"named chat file missing", true}}) {
        SCOPED_TRACE(c.name);
        m_run.Destroy();
        m_run.sink.ClearRecords();
        const Lecture lecture = MakeLecture(2, c.modules);
        ASSERT_FALSE(lecture.xmlPath.empty());
        std::filesystem::remove_all(m_nginx.Root() + "/lec");
        hvtest::ScriptedHttpPeer chat;
        chat.AddScript(hvtest::HttpScript().ReadRequest().Send(hvtest::ChatHistoryAnswer(2)).Close());
        // Set before the source is created; the two numbers come back below as siteid 11 and
        // userid 22 in the request.
        SetChatDownloadInfo(chat.Url("/clientapi"), 11, 22);
        hvtest::ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
        // Takes away the chat file the XML names. In the case without modules there may be nothing
        // to remove, which is no error.
        std::filesystem::remove(m_nginx.Root() + "/lec/chatlog.xml");
        m_initsBefore = m_run.sink.Inits().size();
        const size_t stops = m_run.sink.Stops().size();
        ASSERT_TRUE(m_run.Create(m_nginx.Url("/lec/record.xml"), m_cache, "conf9"));
        Init();
        ASSERT_TRUE(WaitInit());
        ASSERT_EQ(Start(), RV_OK);
        ASSERT_TRUE(WaitMedia(lecture));
        // Three things have to happen in order before playing: the service has answered, chat.xml
        // is in the cache, and the source's thread has taken it in. Playing earlier could pass the
        // message's time before the message is known.
        ASSERT_TRUE(chat.WaitFinished(1, kMaxRealMs));
        ASSERT_TRUE(hvtest::WaitUntil([&] { return std::filesystem::exists(m_cache + "chat.xml"); }, kMaxRealMs));
        // The source has folded the file in once its thread has turned.
        OnThread([] { return 0; });
        ASSERT_EQ(chat.Requests().size(), 1u);
        // The conference ID is the one given to Create, and the first page of the history is asked
        // for.
        EXPECT_NE(chat.Requests()[0].find("confid=\"conf9\" userid=\"22\" siteid=\"11\" page=\"1\""),
                  std::string::npos);
        ASSERT_TRUE(PlayToEnd(stops + 1));
        // The history's message, 2 s into the lecture, once.
        int chats = 0;
        for (const Record& r : m_run.sink.Records())
            chats += r.hasRecord && r.recordType == DATA_CHAT && r.time == 2000;
        EXPECT_EQ(chats, 1);
    }
    // The settings are not tied to a source, so they are cleared for the tests that follow.
    SetChatDownloadInfo("", 0, 0);
}

}  // namespace

namespace {

// The index can be had after OnInit alone, without Start or any page file being waited for. Its
// entries follow the order of the lecture's page list.
TEST_F(OnlineSourceTest, ThePageIndexHasOneEntryPerPageSwitch)
{
    const Lecture lecture = MakeLecture(2);
    ASSERT_FALSE(lecture.xmlPath.empty());
    ASSERT_FALSE(lecture.pages.empty());
    ASSERT_TRUE(Open(lecture));
    Init();
    ASSERT_TRUE(WaitInit());
    CDocPageTimestampIndex* index = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(m_run.Call([&](IDFlvReader& s) { return s.GetPageTimestampIndex(index, count); }), RV_OK);
    ASSERT_EQ(count, lecture.pages.size());
    ASSERT_NE(index, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(index[i].dwDocID, lecture.pages[i].docId);
        EXPECT_GT(std::strlen(index[i].szDocTitle), 0u);
        // An entry holds a single page, so a document shown at several switches has several
        // entries.
        ASSERT_EQ(index[i].dwCount, 1u);
        ASSERT_NE(index[i].pPage, nullptr);
        EXPECT_EQ(index[i].pPage->dwTimestamp, lecture.pages[i].startMs);
    }
    // Built once and kept.
    CDocPageTimestampIndex* again = nullptr;
    uint32_t againCount = 0;
    m_run.Call([&](IDFlvReader& s) { return s.GetPageTimestampIndex(again, againCount); });
    // The same pointer comes back on the second call, and the test does not free it: the array
    // stays with the source, so it must not be used after the source is destroyed.
    EXPECT_EQ(again, index);
    EXPECT_EQ(againCount, count);
}

}  // namespace
