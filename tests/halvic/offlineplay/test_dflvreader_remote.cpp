// The local source of a lecture still on the service: fetched into the cache
// (from an nginx that sends it slowly), opened once the download allows it,
// and opened at once from the cache the next time.
#include <gtest/gtest.h>

#include <string>

#include "dflvreaderimp.h"
#include "offlineplay_test_support.h"
#include "onlinevod_test_support.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "vod_test_support.h"

namespace {

using ovtest::SourceRun;

bool CreateRemote(SourceRun& run, const std::string& url, const std::string& cache)
{
    return run.CreateWith([&](IDFlvReaderSink* sink) {
        // A base on another host than the request's: the lecture is fetched.
        return CreateDFlvReader(sink, url, "http://127.0.0.2/", 0, 0, 0, 0, cache, 1, "");
    });
}

// Waits (bounded, in real time) until the download reaches a state.
bool WaitDownloadState(SourceRun& run, int state)
{
    return hvtest::WaitUntil([&] {
        return run.Call([](IDFlvReader& r) { return dynamic_cast<CDFlvReaderImp&>(r).GetDownloadState(); }) == state;
    }, 30000);
}

TEST(LocalReaderRemote, PlaysOnceTheDownloadAllowsAndFromTheCacheNextTime)
{
    hvtest::NginxPeer& nginx = optest::Nginx();
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    const hvtest::Lecture& lecture = optest::AacLecture();
    ASSERT_FALSE(lecture.xmlPath.empty());
    hvtest::ServeLecture(lecture.folder, nginx.Root() + "/remote-lec");
    const std::string url = nginx.Url("/slow/remote-lec/record.xml");
    std::string cache = optest::NewFolder("remote-cache");
    // The cache folder may be given without its closing '/'.
    cache.pop_back();
    const std::string cacheFolder = cache + "/";
    const std::string cached =
        cacheFolder + "127.0.0.1_" + std::to_string(nginx.Port()) + "/slow/remote-lec/record.xml";
    {
        SourceRun run;
        ASSERT_TRUE(CreateRemote(run, url, cache));
        EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Init(0, 1, 1); }), 0);
        EXPECT_TRUE(run.sink.Inits().empty()) << "nothing is known before the download allows opening";
        ASSERT_TRUE(WaitDownloadState(run, CRemotePlayback::STATE_NO_MEDIA_LEFT));
        EXPECT_EQ(run.Call([&](IDFlvReader& r) {
            return dynamic_cast<CDFlvReaderImp&>(r).GetCacheFileName() == cached ? 1 : 0;
        }), 1);
        EXPECT_TRUE(run.sink.Inits().empty());
        run.Advance(15000);
        ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Inits().empty(); }));
        ASSERT_EQ(run.sink.Inits().size(), 1u);
        EXPECT_EQ(run.sink.Inits()[0].result, 0);
        EXPECT_EQ(run.sink.Inits()[0].duration, lecture.durationMs);
        EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Start(0, 1, 0); }), 0);
        ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Stops().empty(); }));
        size_t frames = 0;
        for (const auto& p : lecture.LecturePackets())
            frames += p.stream == 1 ? 1 : 0;
        size_t delivered = 0;
        for (const auto& r : ovtest::Frames(run.sink.Records()))
            delivered += r.flag == CReaderPackage::FLAG_MAIN ? 1 : 0;
        EXPECT_EQ(delivered, frames);
    }
    // The next time the cached copy opens at once: OnInit inside Init.
    SourceRun again;
    ASSERT_TRUE(CreateRemote(again, url, cache));
    EXPECT_EQ(again.Call([&](IDFlvReader& r) {
        const int rv = r.Init(0, 1, 1);
        EXPECT_EQ(again.sink.Inits().size(), 1u);
        return rv;
    }), 0);
    ASSERT_EQ(again.sink.Inits().size(), 1u);
    EXPECT_EQ(again.sink.Inits()[0].result, 0);
}

TEST(LocalReaderRemote, AFailedDownloadGivesOnInit10001)
{
    hvtest::NginxPeer& nginx = optest::Nginx();
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    SourceRun run;
    ASSERT_TRUE(CreateRemote(run, nginx.Url("/missing-lec/record.xml"), optest::NewFolder("remote-missing")));
    EXPECT_EQ(run.Call([](IDFlvReader& r) { return r.Init(0, 1, 1); }), 0);
    ASSERT_TRUE(WaitDownloadState(run, CRemotePlayback::STATE_FAILED));
    EXPECT_TRUE(run.sink.Inits().empty());
    run.Advance(15000);
    ASSERT_TRUE(run.AdvanceUntil([&] { return !run.sink.Inits().empty(); }));
    ASSERT_EQ(run.sink.Inits().size(), 1u);
    EXPECT_EQ(run.sink.Inits()[0].result, RV_ERROR_FAILURE);
    EXPECT_EQ(run.sink.Inits()[0].audioCodec, 2u);
    EXPECT_EQ(run.sink.Inits()[0].videoCodec, 7u);
}

}  // namespace
