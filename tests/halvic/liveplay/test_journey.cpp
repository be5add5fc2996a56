// A live class from the SDK's side against the demo's Halvic provider: the
// entry API's live player joins "demo-live-1" through the provider's load
// balancer, plays its RTMP stream and opens the quick speaker.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "demo/halvic/HalvicProvider.h"
#include "facade_test_support.h"
#include "liveplayerwrapper.h"
#include "offlineplay.h"
#include "offlineplayinstance.h"
#include "runtime_test_support.h"
#include "test_connector_support.h"
#include "tests/halvic/peers/program_provider.h"
#include "tls_test_ca_support.h"

namespace {

demo::HalvicProvider& Provider() { return hvtest::ProgramProviderWithLiveClass(); }

TEST(LiveJourney, TheProvidersClassPlaysAndTheMicrophonePublishes)
{
    demo::HalvicProvider& provider = Provider();
    ASSERT_NE(provider.RtmpPort(), 0) << provider.Error();
    // The client's settings as halvic-provider prints them.
    hvtest::ScopedCoreConfig config({"RtmpPort=" + std::to_string(provider.RtmpPort()),
                                     "LiveHttpPort=" + std::to_string(provider.MediaPort())});
    const std::string cache = config.Home() + "/livecache/";
    hvtest::TaskThread thread(true);
    hvtest::FacadeSink sink;
    hvtest::FacadePublishSink publishSink;
    CLivePlayerWrapper* live = nullptr;
    ASSERT_EQ(thread.Run([&] {
        COffLinePlayInstantce::ResetForTesting();
        OPInit(1, 0, 3, 0, 1);
        live = OPCreateLivePlayer(11, 22, "li lei", provider.ServiceUrl().c_str(), cache.c_str(), 0);
        return live ? live->Join(&sink, 3, demo::HalvicProvider::kLiveClassId, "Demo live", "", 0, 0) : -1;
    }), 0);
    ASSERT_TRUE(sink.WaitEvents(1, 30000));
    EXPECT_EQ(sink.Events().at(0), "OnJoin(6,demo)");
    // The class's sound and pictures arrive.
    EXPECT_TRUE(hvtest::WaitUntil([&] { return sink.AudioFrames() >= 10 && sink.Pictures() >= 10; }, 30000))
        << sink.AudioFrames() << " audio frames, " << sink.Pictures() << " pictures";

    // The microphone publishes to the class's voice application.
    IHvRtmpPublish* speaker = nullptr;
    thread.Run([&] {
        speaker = OPActivateMicrophone(&publishSink, 0, 1);
        return 0;
    });
    ASSERT_NE(speaker, nullptr);
    EXPECT_TRUE(hvtest::WaitUntil([&] { return !publishSink.Events().empty(); }, 30000));
    EXPECT_EQ(publishSink.Events(), std::vector<std::string>{"OnPublishInit(6,0)"});

    thread.Run([&] {
        OPDeactivateMicrophone(speaker);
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

}  // namespace
