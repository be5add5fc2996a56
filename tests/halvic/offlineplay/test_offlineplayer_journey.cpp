// The SDK's way through an online lecture against the demo's Halvic
// provider: the entry API's online player plays "/cdn/demo-1/record.xml" to
// its end, every audio frame and picture once, with the license asked for
// and the positions reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "demo/halvic/HalvicProvider.h"
#include "offlineplay.h"
#include "offlineplay_test_support.h"
#include "offlineplayinstance.h"
#include "player_test_support.h"
#include "tests/halvic/peers/program_provider.h"

namespace player_journey {

using optest::HostCall;

// The same provider may have served other tests of this program, so a test reads its request log
// from the position noted at its own start.
demo::HalvicProvider& Provider() { return hvtest::ProgramProvider(); }

TEST(PlayerJourney, TheProvidersLecturePlaysToItsEndThroughTheEntryApi)
{
    demo::HalvicProvider& provider = Provider();
    const hvtest::Lecture& lecture = provider.Lecture();
    ASSERT_FALSE(lecture.xmlPath.empty()) << provider.Error();
    const size_t firstRequest = provider.Requests().size();
    const std::string cache = optest::NewFolder("journey-cache");
    hvtest::VodThread thread;
    optest::RecordingPlayerSink sink;
    COfflinePlay* player = nullptr;
    // The entry API is called inside thread.Run, and the result comes back as a number. A cast
    // that fails gives -1, so the assertion ends the test before the loop below uses a null
    // player.
    ASSERT_EQ(thread.Run([&] {
        COffLinePlayInstantce::ResetForTesting();
        OPInit(0, 3, 0, 2, 1);
        IOfflinePlayer* created = OPCreateOnlinePlayer(11, 22, "li lei", provider.ServiceUrl().c_str(),
                                                       cache.c_str(), "");
        player = dynamic_cast<COfflinePlay*>(created);
        if (!player)
            return -1;
        return created->Play(provider.RecordXmlUrl(), &sink, 1, demo::HalvicProvider::kLectureId, "tid-1", 0, 0, "");
    }), 0);
    const auto stopped = [&] { return sink.Count(HostCall::Stop) > 0; };
    // The loop ends at the host's Stop or after 4000 rounds of 50 ms, which is 200 seconds of the
    // test clock.
    for (int i = 0; i < 4000 && !stopped(); ++i) {
        if (sink.Inits().empty()) {
            // The license and the record XML come over the network.
            sink.WaitFor([&] { return !sink.Inits().empty(); }, 25);
        }
        thread.Advance(50);
        // The clock must not run ahead of the decoder, so each round waits, for ten real seconds
        // at most, until the player reports its decoding idle. Advance(0) then delivers what the
        // decoder posted without moving the time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!thread.Run([&] { return player->IsDecodeIdle() ? 1 : 0; }) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        thread.Advance(0);
    }
    ASSERT_TRUE(stopped()) << sink.Inits().size() << " OnInit, audio frames " << sink.Count(HostCall::Audio);
    ASSERT_EQ(sink.Inits().size(), 1u);
    EXPECT_EQ(sink.Inits()[0].result, 0);
    EXPECT_EQ(sink.Inits()[0].total, lecture.durationMs);

    std::vector<uint32_t> audio = optest::LectureTimes(lecture, 'a');
    audio.erase(audio.begin());  // the AAC decoder's first frame gives no samples
    const std::vector<uint32_t> video = optest::LectureTimes(lecture, 'v');
    std::vector<uint32_t> gotAudio;
    for (const HostCall& c : sink.CallsOf(HostCall::Audio))
        gotAudio.push_back(c.time);
    std::vector<uint32_t> gotVideo;
    for (const HostCall& c : sink.CallsOf(HostCall::Video))
        gotVideo.push_back(c.time);
    // Comparing whole vectors checks count, order and times together: a frame lost, doubled or out
    // of order fails here.
    EXPECT_EQ(gotAudio, audio);
    EXPECT_EQ(gotVideo, video);
    EXPECT_EQ(sink.Count(HostCall::Stop), 1u);

    // The license, the start report, one at fifteen seconds and the end one.
    ASSERT_TRUE(provider.WaitRequests(firstRequest + 4));
    const auto requests = provider.Requests();
    std::vector<std::string> types;
    // Type 0 is the license request, type 1 a position report and type 2 the report at the end.
    // The test expects exactly these four in this order, all on the same path.
    for (size_t i = firstRequest; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].path, "/albcmd/license");
        EXPECT_EQ(requests[i].query.at("confid"), "demo-1");
        types.push_back(requests[i].query.at("type"));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"0", "1", "1", "2"}));
    // The answer has the form "session,flag", and the part before the comma is the session id. The
    // last report must carry that id, which ties it to the license given to this play.
    const std::string session = requests[firstRequest].answer.substr(0, requests[firstRequest].answer.find(','));
    EXPECT_EQ(requests.back().query.at("sessionid"), session);
    EXPECT_NE(requests.back().query.at("other").find("tid=tid-1,"), std::string::npos)
        << requests.back().query.at("other");

    // The player is destroyed on the thread that created it, and before Finish ends that thread.
    thread.Run([] {
        const int destroyed = OPDestroyPlayer();
        COffLinePlayInstantce::ResetForTesting();
        return destroyed;
    });
    thread.Finish();
}

}  // namespace player_journey
