// Cache files of the HLS source are whole or absent: a write cut short
// leaves nothing at the cache path; a cache that takes no segment files
// plays each segment from memory once, without asking for it again. A
// resumed segment answered from another place than asked (a whole body, or
// a part starting elsewhere) still caches and plays every byte once.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hls_test_support.h"
#include "hlscache.h"
#include "hlsplayer.h"
#include "resultcode.h"
#include "scripted_peer.h"

namespace {

using hlstest::CountOf;
using hlstest::FileBytes;
using hlstest::ScriptedAnswer;
using hlstest::TickUntil;

// Files may grow to inBytes while it lives (writes past that fail with EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t inBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = inBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

}  // namespace

// A write that stops part-way (the file size limit here, a full disk in
// use) reports the failure and leaves no file, so the segment is not taken
// for cached; an earlier whole file stays as it was.
TEST(HlsCacheFile, WriteCutShortLeavesNoPartialFile)
{
    const std::string folder = ::testing::TempDir() + "hls-cache-cut-" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string fresh = folder + "hls/seg0.ts";
    const std::string kept = folder + "kept.ts";
    ASSERT_EQ(SaveCacheFile(kept, std::string(1000, 'k')), RV_OK);
    const std::string big(256 * 1024, 'x');
    int freshResult = RV_OK;
    int keptResult = RV_OK;
    {
        FileSizeLimit limit(64 * 1024);
        freshResult = SaveCacheFile(fresh, big);
        keptResult = SaveCacheFile(kept, big);
    }
    EXPECT_EQ(freshResult, RV_ERROR_FAILURE);
    EXPECT_EQ(keptResult, RV_ERROR_FAILURE);
    EXPECT_FALSE(IsCachedFile(fresh));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_TRUE(FileBytes(kept) == std::string(1000, 'k'));
    // Nothing left beside the cached files either.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        entries += entry.is_regular_file();
    EXPECT_EQ(entries, 1u);
    // A whole write replaces the file.
    EXPECT_EQ(SaveCacheFile(kept, big), RV_OK);
    EXPECT_TRUE(FileBytes(kept) == big);
    std::filesystem::remove_all(folder);
}

// The cache cannot take the segment files (their folder's name is taken by a
// file): every segment is asked for once and plays from memory, and every
// frame arrives once; no segment is asked for again.
TEST(HlsCacheFile, UnwritableCacheFetchesEachSegmentOnceAndPlaysItFromMemory)
{
    const hvtest::HlsLecture& lecture = hvtest::MakeHlsLecture(6);
    ASSERT_FALSE(lecture.folder.empty());
    ASSERT_GE(lecture.segments.size(), 3u);
    hvtest::ScriptedHttpPeer peer;
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", FileBytes(lecture.Path(lecture.playlist)))).Close());
    for (const std::string& segment : lecture.segments)
        peer.AddScript(hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", FileBytes(lecture.Path(segment)))).Close());

    hlstest::PeerSource source("unwritable", lecture.playlist);
    std::ofstream(source.cache + "hls") << "a file where the segments' folder would be";
    ASSERT_EQ(source.Init({peer.Url("/")}), 0);
    ASSERT_TRUE(hvtest::WaitUntil([&] { return !source.sink.Inits().empty(); }, 10000));
    ASSERT_EQ(source.sink.Inits()[0], 0);
    ASSERT_EQ(source.Query([](CHlsPlayer& p) { return p.Start(0, 1, 0); }), 0);
    ASSERT_TRUE(TickUntil(source.thread, [&] { return !source.sink.Stops().empty(); }, 1000));
    // A while longer: nothing more is asked for.
    TickUntil(source.thread, [] { return false; }, 40);
    EXPECT_EQ(peer.Requests().size(), 1 + lecture.segments.size());
    EXPECT_EQ(peer.AcceptedCount(), static_cast<int>(1 + lecture.segments.size()));
    const auto records = source.sink.Records();
    EXPECT_EQ(hlstest::OfType(records, 'v').size(), CountOf(lecture.packets, 'v'));
    EXPECT_EQ(hlstest::OfType(records, 'a').size(), CountOf(lecture.packets, 'a'));
}

struct RangedAnswerCase {
    const char* name;
    bool whole;          // the resumed request is answered 200 with the whole file
    size_t partStart;    // otherwise a 206 from here (not where it was asked)
    size_t requests;     // requests for the first segment
};

class HlsRangedAnswerTest : public ::testing::TestWithParam<RangedAnswerCase> {};

// The first segment's transfer ends half-way; the resumed request is
// answered from another place than asked. A whole body replaces the kept
// bytes; a part from elsewhere makes the source ask for the whole segment.
// Either way the cached file is the segment byte for byte and every frame
// arrives once.
TEST_P(HlsRangedAnswerTest, CacheAndFramesHoldEveryByteOnce)
{
    const RangedAnswerCase& c = GetParam();
    const hvtest::HlsLecture& lecture = hvtest::MakeHlsLecture(4);
    ASSERT_FALSE(lecture.folder.empty());
    ASSERT_GE(lecture.segments.size(), 2u);
    LogCapture log;
    const std::string segment = FileBytes(lecture.Path(lecture.segments[0]));
    const size_t kept = segment.size() / 2;
    ASSERT_GT(kept, 4096u);
    ASSERT_LT(c.partStart, kept);
    hvtest::ScriptedHttpPeer peer;
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", FileBytes(lecture.Path(lecture.playlist)))).Close());
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(segment.size()) +
                             "\r\nConnection: close\r\n\r\n";
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(head + segment.substr(0, kept)).WaitGate(1).Close());
    if (c.whole) {
        peer.AddScript(hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", segment)).Close());
    } else {
        const std::string part = segment.substr(c.partStart);
        peer.AddScript(hvtest::HttpScript()
                           .ReadRequest()
                           .Send(ScriptedAnswer("206 Partial Content", part,
                                        "Content-Range: bytes " + std::to_string(c.partStart) + "-" +
                                            std::to_string(segment.size() - 1) + "/" +
                                            std::to_string(segment.size()) + "\r\n"))
                           .Close());
        peer.AddScript(hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", segment)).Close());
    }
    for (size_t i = 1; i < lecture.segments.size(); ++i)
        peer.AddScript(
            hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", FileBytes(lecture.Path(lecture.segments[i])))).Close());

    hlstest::PeerSource source(std::string("ranged-") + c.name, lecture.playlist);
    ASSERT_EQ(source.Init({peer.Url("/")}), 0);
    ASSERT_TRUE(hvtest::WaitUntil([&] { return !source.sink.Inits().empty(); }, 10000));
    ASSERT_EQ(source.Query([](CHlsPlayer& p) { return p.Start(0, 1, 0); }), 0);
    ASSERT_TRUE(TickUntil(source.thread, [&] { return !source.sink.Records().empty(); }));
    peer.OpenGate(1);
    ASSERT_TRUE(log.WaitFor("CHlsPlayer::OnRequestEnd main request file failed, code =", 10000));
    ASSERT_TRUE(TickUntil(source.thread, [&] { return !source.sink.Stops().empty(); }));
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1 + c.requests + lecture.segments.size() - 1);
    EXPECT_NE(requests[2].find("bytes=" + std::to_string(kept) + "-"), std::string::npos) << requests[2];
    if (!c.whole) {
        EXPECT_EQ(requests[3].find("bytes="), std::string::npos) << requests[3];
    }
    EXPECT_TRUE(FileBytes(source.cache + lecture.segments[0]) == segment);
    const auto records = source.sink.Records();
    EXPECT_EQ(hlstest::OfType(records, 'v').size(), CountOf(lecture.packets, 'v'));
    EXPECT_EQ(hlstest::OfType(records, 'a').size(), CountOf(lecture.packets, 'a'));
}

INSTANTIATE_TEST_SUITE_P(Answers, HlsRangedAnswerTest,
                         ::testing::Values(RangedAnswerCase{"whole", true, 0, 2},
                                           RangedAnswerCase{"partelsewhere", false, 1000, 3}),
                         [](const ::testing::TestParamInfo<RangedAnswerCase>& info) { return info.param.name; });
