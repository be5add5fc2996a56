// A live class over WebSocket signalling from the SDK's side against the
// demo's Halvic provider: the entry API's live player joins "demo-http-1",
// whose ping sends it to the HTTP player (announced FLV segments), and a
// rate switch moves it to the provider's live HLS window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/halvic/HalvicProvider.h"
#include "facade_test_support.h"
#include "liveplayerwrapper.h"
#include "offlineplay.h"
#include "offlineplayinstance.h"
#include "runtime_test_support.h"
#include "test_connector_support.h"
#include "tests/halvic/peers/program_provider.h"

// Named: the unity build joins this file with the folder's other tests.
namespace live_http_journey_test {

demo::HalvicProvider& Provider() { return hvtest::ProgramProviderWithLiveClass(); }

// Whether one line of inLines contains all of inTexts.
bool AnyLineHas(const std::vector<std::string>& inLines, const std::vector<std::string>& inTexts) {
    return std::any_of(inLines.begin(), inLines.end(), [&](const std::string& inLine) {
        return std::all_of(inTexts.begin(), inTexts.end(),
                           [&](const std::string& inText) { return inLine.find(inText) != std::string::npos; });
    });
}

// Whether the media server was asked for a path starting with inPath (and
// ending with inEnd).
bool MediaAsked(const std::string& inPath, const std::string& inEnd = "") {
    return AnyLineHas(Provider().WaitMediaLog(0, 0), {"GET " + inPath, inEnd + " HTTP/1.1|"});
}

// Whether the signalling service received a class opened with inJoinType.
bool Opened(const std::string& inClass, int inJoinType) {
    return AnyLineHas(Provider().SignallingEvents(),
                      {"|recv open/" + inClass + "?", "&jointype=" + std::to_string(inJoinType)});
}

TEST(LiveHttpJourney, TheHttpClassPlaysItsSegmentsAndTheRateSwitchMovesItToHls)
{
    demo::HalvicProvider& provider = Provider();
    ASSERT_FALSE(provider.SignallingUrl().empty()) << provider.Error();
    // The client's settings as halvic-provider prints them.
    hvtest::ScopedCoreConfig config({"RtmpPort=" + std::to_string(provider.RtmpPort()),
                                     "LiveHttpPort=" + std::to_string(provider.MediaPort())});
    const std::string cache = config.Home() + "/livecache/";
    hvtest::TaskThread thread(true);
    hvtest::FacadeSink sink;
    CLivePlayerWrapper* live = nullptr;
    ASSERT_EQ(thread.Run([&] {
        COffLinePlayInstantce::ResetForTesting();
        OPInit(1, 0, 3, 0, 1);
        live = OPCreateLivePlayer(11, 22, "li lei", provider.ServiceUrl().c_str(), cache.c_str(), 0);
        return live ? live->Join(&sink, 3, demo::HalvicProvider::kHttpClassId, "Demo HTTP", "", 0, 0) : -1;
    }), 0);
    ASSERT_TRUE(sink.WaitEvents(1, 30000));
    EXPECT_EQ(sink.Events().at(0), "OnJoin(6,demo)");
    // The ping's forcehttp made it the HTTP player: it opened the class over
    // the signalling and plays the segments announced to it.
    EXPECT_TRUE(Opened(demo::HalvicProvider::kHttpClassId, 16));
    EXPECT_TRUE(hvtest::WaitUntil([&] { return sink.AudioFrames() >= 10 && sink.Pictures() >= 10; }, 30000))
        << sink.AudioFrames() << " audio frames, " << sink.Pictures() << " pictures";
    EXPECT_TRUE(MediaAsked(demo::HalvicProvider::kSegmentPath, ".flv"));
    EXPECT_FALSE(MediaAsked("/httplive/hls/"));

    // The low rate is the HLS window; the sound goes on from there.
    int audioAtSwitch = 0;
    ASSERT_EQ(thread.Run([&] {
        const int result = live->SwitchRate(1);
        audioAtSwitch = sink.AudioFrames();
        return result;
    }), 0);
    EXPECT_TRUE(hvtest::WaitUntil([&] { return Opened(demo::HalvicProvider::kHttpClassId, 4); }, 30000));
    EXPECT_TRUE(hvtest::WaitUntil([&] { return sink.AudioFrames() >= audioAtSwitch + 10; }, 30000))
        << sink.AudioFrames() - audioAtSwitch << " audio frames after the switch";
    EXPECT_TRUE(MediaAsked(demo::HalvicProvider::kHlsPath));
    EXPECT_TRUE(MediaAsked("/httplive/hls/live", ".ts"));  // its segments
    // A switched class reports no further joins.
    EXPECT_EQ(sink.Events(), std::vector<std::string>{"OnJoin(6,demo)"});

    thread.Run([&] {
        OPDestroyLivePlayer(live);
        return 0;
    });
    hvtest::FlushTimers(thread.Get());
    hvtest::FlushTimers(hvtest::NetThread());
    thread.Run([] {
        COffLinePlayInstantce::ResetForTesting();
        return 0;
    });
    thread.Finish();
}

}  // namespace live_http_journey_test
