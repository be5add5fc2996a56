// The live classes over WebSocket signalling from the SDK's side against the
// demo's Halvic provider: the entry API's live player joins "demo-http-1",
// whose ping sends it to the HTTP player (announced FLV segments), and a
// rate switch moves it to the provider's live HLS window; "demo-hls-1"
// joined at the low rate plays that window from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// nginx logs a request after its answer: waits (bounded) for the line.
bool Logged(const std::function<bool()>& inAsked) { return hvtest::WaitUntil(inAsked, 10000); }

// The entry API's live player on a core thread of its own, with the core
// settings halvic-provider prints, joined to one of the provider's classes;
// what the provider's servers logged while it lives.
class ProviderClass {
public:
    ProviderClass()
        : m_config({"RtmpPort=" + std::to_string(Provider().RtmpPort()),
                    "LiveHttpPort=" + std::to_string(Provider().MediaPort())}),
          m_thread(true),
          m_mediaMark(Provider().WaitMediaLog(0, 0).size()),
          m_signallingMark(Provider().SignallingEvents().size())
    {
    }
    ~ProviderClass()
    {
        m_thread.Run([&] {
            OPDestroyLivePlayer(m_live);
            return 0;
        });
        hvtest::FlushTimers(m_thread.Get());
        hvtest::FlushTimers(hvtest::NetThread());
        m_thread.Run([] {
            COffLinePlayInstantce::ResetForTesting();
            return 0;
        });
        m_thread.Finish();
    }
    // The facade's Join result.
    int Join(const char* inClass, int inRate)
    {
        const std::string cache = m_config.Home() + "/livecache/";
        return m_thread.Run([&] {
            COffLinePlayInstantce::ResetForTesting();
            OPInit(1, 0, 3, 0, 1);
            m_live = OPCreateLivePlayer(11, 22, "li lei", Provider().ServiceUrl().c_str(), cache.c_str(), 0);
            return m_live ? m_live->Join(&sink, 3, inClass, "Demo class", "", 0, inRate) : -1;
        });
    }
    // Runs inWork with the facade on the core thread.
    int Run(const std::function<int(CLivePlayerWrapper&)>& inWork)
    {
        return m_thread.Run([&] { return inWork(*m_live); });
    }

    // Whether the media server was asked for a path starting with inPath
    // (and ending with inEnd).
    bool MediaAsked(const std::string& inPath, const std::string& inEnd = "") const
    {
        return AnyLineHas(Since(Provider().WaitMediaLog(0, 0), m_mediaMark), {"GET " + inPath, inEnd + " HTTP/1.1|"});
    }
    // Whether the signalling service received a class opened with inJoinType.
    bool Opened(const std::string& inClass, int inJoinType) const
    {
        return AnyLineHas(Since(Provider().SignallingEvents(), m_signallingMark),
                          {"|recv open/" + inClass + "?", "&jointype=" + std::to_string(inJoinType)});
    }

    hvtest::FacadeSink sink;

private:
    static std::vector<std::string> Since(std::vector<std::string> inLines, size_t inMark)
    {
        inLines.erase(inLines.begin(), inLines.begin() + static_cast<std::ptrdiff_t>(std::min(inMark, inLines.size())));
        return inLines;
    }

    hvtest::ScopedCoreConfig m_config;
    hvtest::TaskThread m_thread;
    const size_t m_mediaMark;
    const size_t m_signallingMark;
    CLivePlayerWrapper* m_live = nullptr;
};

TEST(LiveHttpJourney, TheHttpClassPlaysItsSegmentsAndTheRateSwitchMovesItToHls)
{
    ASSERT_FALSE(Provider().SignallingUrl().empty()) << Provider().Error();
    ProviderClass live;
    hvtest::FacadeSink& sink = live.sink;
    ASSERT_EQ(live.Join(demo::HalvicProvider::kHttpClassId, 0), 0);
    ASSERT_TRUE(sink.WaitEvents(1, 30000));
    EXPECT_EQ(sink.Events().at(0), "OnJoin(6,demo)");
    // The ping's forcehttp made it the HTTP player: it opened the class over
    // the signalling and plays the segments announced to it.
    EXPECT_TRUE(live.Opened(demo::HalvicProvider::kHttpClassId, 16));
    EXPECT_TRUE(hvtest::WaitUntil([&] { return sink.AudioFrames() >= 10 && sink.Pictures() >= 10; }, 30000))
        << sink.AudioFrames() << " audio frames, " << sink.Pictures() << " pictures";
    EXPECT_TRUE(Logged([&] { return live.MediaAsked(demo::HalvicProvider::kSegmentPath, ".flv"); }));
    EXPECT_FALSE(live.MediaAsked("/httplive/hls/"));

    // The low rate is the HLS window; the sound goes on from there.
    int audioAtSwitch = 0;
    ASSERT_EQ(live.Run([&](CLivePlayerWrapper& inFacade) {
        const int result = inFacade.SwitchRate(1);
        audioAtSwitch = sink.AudioFrames();
        return result;
    }), 0);
    EXPECT_TRUE(hvtest::WaitUntil([&] { return live.Opened(demo::HalvicProvider::kHttpClassId, 4); }, 30000));
    EXPECT_TRUE(hvtest::WaitUntil([&] { return sink.AudioFrames() >= audioAtSwitch + 10; }, 30000))
        << sink.AudioFrames() - audioAtSwitch << " audio frames after the switch";
    EXPECT_TRUE(Logged([&] { return live.MediaAsked(demo::HalvicProvider::kHlsPath); }));
    EXPECT_TRUE(Logged([&] { return live.MediaAsked("/httplive/hls/live", ".ts"); }));  // its segments
    // A switched class reports no further joins.
    EXPECT_EQ(sink.Events(), std::vector<std::string>{"OnJoin(6,demo)"});
}

TEST(LiveHttpJourney, TheHlsClassJoinedAtTheLowRatePlaysTheWindow)
{
    ASSERT_FALSE(Provider().SignallingUrl().empty()) << Provider().Error();
    ProviderClass live;
    hvtest::FacadeSink& sink = live.sink;
    ASSERT_EQ(live.Join(demo::HalvicProvider::kHlsClassId, 1), 0);
    ASSERT_TRUE(sink.WaitEvents(1, 30000));
    EXPECT_EQ(sink.Events().at(0), "OnJoin(6,demo)");
    EXPECT_TRUE(live.Opened(demo::HalvicProvider::kHlsClassId, 4));
    EXPECT_TRUE(hvtest::WaitUntil([&] { return sink.AudioFrames() >= 10 && sink.Pictures() >= 10; }, 30000))
        << sink.AudioFrames() << " audio frames, " << sink.Pictures() << " pictures";
    EXPECT_TRUE(Logged([&] { return live.MediaAsked(demo::HalvicProvider::kHlsPath); }));
    EXPECT_TRUE(Logged([&] { return live.MediaAsked("/httplive/hls/live", ".ts"); }));
}

}  // namespace live_http_journey_test
