/*
 * Exercises a fake core that sits behind the SDK's entry functions. Tests script steps for
 * numbered heartbeats, and OPHeartBeat runs them, passing callbacks to the sinks handed over
 * through Play, Downlod or OPActivateMicrophone. The fake also records calls with their arguments
 * and returns results set beforehand. It has to exist before a player, download or live player is
 * created, since those come from it. Misuse, such as a call on a destroyed object or a step whose
 * sink is absent, goes to the reporter given to its constructor.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakecore.h"
#include "fakeplayers.h"
#include "heartbeat.h"
#include "offlineplay.h"
#include "offlineplayersink.h"
#include "resultcode.h"

using hvfake::Call;
using hvfake::FakeCore;

namespace {

// Writes down which callbacks came; a test may react to OnStop.
class PlayerSink final : public IOfflinePlayerSink {
public:
    // An entry is the callback's name plus the arguments a test cares about, so a whole run
    // compares as one list of strings.
    std::vector<std::string> log;
    std::function<void()> onStop;

    void OnInit(int32_t nResult, bool, uint32_t dwTotalTime, CDocumentPageInfo*, int32_t, bool) override
    {
        log.push_back("OnInit " + std::to_string(nResult) + " " + std::to_string(dwTotalTime));
    }
    void OnAudio(uint32_t, const uint8_t*, uint32_t dwLength, uint16_t) override
    {
        log.push_back("OnAudio " + std::to_string(dwLength));
    }
    void OnVideo(uint32_t, const uint8_t*, uint32_t) override { log.push_back("OnVideo"); }
    void OnVideoParam(uint32_t, uint32_t, uint32_t, bool) override { log.push_back("OnVideoParam"); }
    void OnPage(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) override { log.push_back("OnPage"); }
    void OnPageEx(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, const std::string&) override
    {
        log.push_back("OnPageEx");
    }
    void OnGoToAnimationStep(int32_t) override { log.push_back("OnGoToAnimationStep"); }
    void OnAnnotation(uint32_t, const char*) override { log.push_back("OnAnnotation"); }
    void OnChat(const char*) override { log.push_back("OnChat"); }
    void OnSeek(uint32_t dwTimeStamp) override { log.push_back("OnSeek " + std::to_string(dwTimeStamp)); }
    void OnBuffer(bool) override { log.push_back("OnBuffer"); }
    void OnStop() override
    {
        // Logged before the reaction runs, because that reaction may destroy the player that is
        // calling.
        log.push_back("OnStop");
        if (onStop)
            onStop();
    }
    void OnDocIndex(CDocumentPageInfo*, int32_t) override { log.push_back("OnDocIndex"); }
    // No sound is played here, so the queue is reported as empty.
    int32_t OnGetAudioQueueLen() override { return 0; }
};

class DownloadSink final : public IDownloadSink {
public:
    std::vector<std::string> log;
    void OnStatus(const char* strDownloadID, int nStatus) override
    {
        // The id goes straight into a std::string, so a scripted step must pass a real string and
        // not null.
        log.push_back(std::string("OnStatus ") + strDownloadID + " " + std::to_string(nStatus));
    }
    void OnProcess(const char* strDownloadID, int nPercent) override
    {
        log.push_back(std::string("OnProcess ") + strDownloadID + " " + std::to_string(nPercent));
    }
};

class PublishSink final : public IHvRtmpPublishSink {
public:
    std::vector<std::string> log;
    // The second argument is left out of the entry; only the result is compared.
    void OnPublishInit(int nResult, uint8_t) override { log.push_back("OnPublishInit " + std::to_string(nResult)); }
    void OnPublishLeave(int nReason) override { log.push_back("OnPublishLeave " + std::to_string(nReason)); }
    void OnAudioData(const uint8_t*, int nLength, int) override
    {
        log.push_back("OnAudioData " + std::to_string(nLength));
    }
    uint32_t GetAudioQueueLength() override { return 0; }
};

// Each test installs its own fake core; misuse fails the test unless the
// test collects it.
class FakeCoreTest : public ::testing::Test {
protected:
    // Runs ahead of the test body, so the entry API is initialised before the test builds its fake
    // core.
    void SetUp() override { OPInit(1, 0, 0, 0, 0); }

    // ADD_FAILURE marks the test as failed but lets it run on, so one run can report several
    // misuses.
    static hvfake::FailureReporter FailTest()
    {
        return [](const std::string& what) { ADD_FAILURE() << what; };
    }

    // The entry API holds the player it returns. It goes with OPDestroyPlayer or at the fake
    // core's end, so callers never delete it.
    static IOfflinePlayer* CreatePlayer()
    {
        return OPCreateOnlinePlayer(7, 8, "nick", "http://127.0.0.1:1/alb", "/tmp/cache", "");
    }

    // Hands over the sink that AtPlayer steps call, so it has to come before the heartbeat of such
    // a step.
    static int Play(IOfflinePlayer* player, IOfflinePlayerSink* sink)
    {
        return player->Play("lecture", sink, 1, "record-1", "id-1", 42, 0, "");
    }
};

TEST_F(FakeCoreTest, ACallbackScriptedForHeartbeatThreeComesInsideTheThirdHeartbeatOnly)
{
    FakeCore core(FailTest());
    PlayerSink sink;
    ASSERT_EQ(Play(CreatePlayer(), &sink), RV_OK);
    int beatsStarted = 0;
    bool insideBeat = false;
    std::vector<int> cameAt;
    // The step captures the counters by reference and notes the heartbeat it ran in, which catches
    // a callback that comes early, late or between heartbeats.
    core.AtPlayer(3, [&](IOfflinePlayerSink& player) {
        EXPECT_TRUE(insideBeat);
        cameAt.push_back(beatsStarted);
        player.OnInit(0, true, 60000, nullptr, 0, false);
    });

    for (int beat = 1; beat <= 5; ++beat) {
        // The log is empty before heartbeats 1 to 3 and holds one entry before 4 and 5, so the
        // step ran in the third and did not repeat.
        EXPECT_EQ(sink.log.size(), beat <= 3 ? 0u : 1u) << "before heartbeat " << beat;
        // Raised before the heartbeat starts, so a callback inside it reads the number of the
        // running one.
        ++beatsStarted;
        insideBeat = true;
        OPHeartBeat();
        insideBeat = false;
        EXPECT_EQ(core.Beat(), static_cast<uint32_t>(beat));
    }
    EXPECT_EQ(cameAt, std::vector<int>{3});
    EXPECT_EQ(sink.log, std::vector<std::string>{"OnInit 0 60000"});
    // A step is used up once it has run.
    EXPECT_EQ(core.PendingSteps(), 0u);
}

TEST_F(FakeCoreTest, StepsOfOneHeartbeatRunInScriptOrderAndAPastBeatMeansTheNext)
{
    FakeCore core(FailTest());
    std::vector<std::string> ran;
    // Scripted for 2 before anything is scripted for 1: the heartbeat number decides first, and
    // script order only within the same heartbeat.
    core.At(2, [&] { ran.push_back("2a"); });
    core.At(1, [&] {
        ran.push_back("1");
        // Scripted from inside a heartbeat for the running one: the next.
        core.At(1, [&] { ran.push_back("after 1 at " + std::to_string(core.Beat())); });
    });
    core.At(2, [&] { ran.push_back("2b"); });
    OPHeartBeat();
    EXPECT_EQ(ran, std::vector<std::string>{"1"});
    OPHeartBeat();
    // The nested step was added during heartbeat 1, after 2b had been scripted, so it joins
    // heartbeat 2 as the last of three.
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2a", "2b", "after 1 at 2"}));
    // Heartbeat 0 is already past, so the step runs in the next one, the third.
    core.At(0, [&] { ran.push_back("late"); });
    OPHeartBeat();
    EXPECT_EQ(ran.back(), "late");
}

TEST_F(FakeCoreTest, CallsAreRecordedWithTheirArgumentsAndBytes)
{
    FakeCore core(FailTest());
    IDownloadService* download = OPCreateDownload(7, 8, "nick", "http://127.0.0.1:1/alb", "http://127.0.0.1:1/api");
    ASSERT_NE(download, nullptr);
    DownloadSink downloadSink;
    EXPECT_EQ(download->Downlod("http://127.0.0.1:1/f.zip", "/tmp/f.zip", nullptr, &downloadSink), RV_OK);
    IOfflinePlayer* player = CreatePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Seek1(1500), RV_OK);

    CLivePlayerWrapper* live = OPCreateLivePlayer(7, 8, "nick", "alb", "/tmp/live", 3);
    // The entry function returns the same object that the fake core shows as its live player.
    ASSERT_EQ(live, core.Live());
    // The length is given because the text holds a zero byte: taken as a plain C string it would
    // end after the first letter instead of running to 10 characters.
    const std::string withNul("a\0b&role=1", 10);
    EXPECT_EQ(live->ChatToAll(withNul, "<rich/>"), RV_OK);
    PublishSink publishSink;
    IHvRtmpPublish* publisher = OPActivateMicrophone(&publishSink, 0, 1);
    ASSERT_NE(publisher, nullptr);
    // Zero bytes at both ends show that audio is recorded by its length and is not cut like text.
    // The expected string below gives its length of 4 for the same reason.
    const uint8_t pcm[] = {0x00, 0xFF, 0x7F, 0x00};
    EXPECT_EQ(publisher->SendAudio(pcm, sizeof pcm), RV_OK);

    EXPECT_EQ(core.CallsTo("core", "CreateDownload").at(0).args,
              (std::vector<std::string>{"http://127.0.0.1:1/alb", "7", "8", "nick", "1", "0", "0", "1"}));
    // A null id is recorded as kNullArg, so a test can check that no id was passed.
    EXPECT_EQ(core.CallsTo("download", "Downlod").at(0).args,
              (std::vector<std::string>{"http://127.0.0.1:1/f.zip", "/tmp/f.zip", hvfake::kNullArg}));
    EXPECT_EQ(core.CallsTo("core", "CreatePlayer").at(0).args.at(7), "/tmp/cache");
    EXPECT_EQ(core.CallsTo("player", "Seek1").at(0).args, std::vector<std::string>{"1500"});
    EXPECT_EQ(core.CallsTo("core", "CreateLivePlayer").at(0).args.back(), "3");
    EXPECT_EQ(core.CallsTo("live", "ChatToAll").at(0).args, (std::vector<std::string>{withNul, "<rich/>"}));
    // Opening the microphone reaches the core as a call on the live player. Its two numbers are
    // recorded, the sink is not.
    EXPECT_EQ(core.CallsTo("live", "OpenSpeakerQuick").at(0).args, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(core.CallsTo("publisher", "SendAudio").at(0).args,
              std::vector<std::string>{std::string("\x00\xFF\x7F\x00", 4)});

    // The calls in the order they came.
    std::vector<std::string> order;
    // One list covers the different objects, so the order between them can be compared too, which
    // CallsTo for a single method cannot show.
    for (const Call& call : core.Calls())
        order.push_back(call.object + "." + call.method);
    EXPECT_EQ(order, (std::vector<std::string>{"core.CreateDownload", "download.Downlod", "core.CreatePlayer",
                                               "player.Seek1", "core.CreateLivePlayer", "live.ChatToAll",
                                               "live.OpenSpeakerQuick", "publisher.SendAudio"}));
    OPDestroyLivePlayer(live);
}

TEST_F(FakeCoreTest, ResultsAreScriptable)
{
    FakeCore core(FailTest());
    // A result other than RV_OK makes the create function return null. It holds until it is set
    // again, so RV_OK has to be put back before a player can be made.
    core.SetResult("core", "CreatePlayer", 1);
    EXPECT_EQ(CreatePlayer(), nullptr);
    core.SetResult("core", "CreatePlayer", RV_OK);
    IOfflinePlayer* player = CreatePlayer();
    ASSERT_NE(player, nullptr);
    // The code comes back from Play unchanged, and results are kept per method: Pause below still
    // returns RV_OK.
    core.SetResult("player", "Play", 18);
    PlayerSink sink;
    EXPECT_EQ(Play(player, &sink), 18);
    EXPECT_EQ(player->Pause(), RV_OK);

    CLivePlayerWrapper* live = OPCreateLivePlayer(7, 8, "nick", "alb", "", 0);
    ASSERT_NE(live, nullptr);
    // A refused speaker gives no publisher, yet the live player stays usable: the same one opens
    // it once the result is RV_OK again.
    core.SetResult("live", "OpenSpeakerQuick", RV_ERROR_NOT_AVAILABLE);
    PublishSink publishSink;
    EXPECT_EQ(OPActivateMicrophone(&publishSink, 0, 1), nullptr);
    core.SetResult("live", "OpenSpeakerQuick", RV_OK);
    EXPECT_NE(OPActivateMicrophone(&publishSink, 0, 1), nullptr);
    OPDestroyLivePlayer(live);
}

TEST_F(FakeCoreTest, AStepMayCallTheEntryApiInsideACallback)
{
    FakeCore core(FailTest());
    PlayerSink sink;
    ASSERT_EQ(Play(CreatePlayer(), &sink), RV_OK);
    // The host ends the lecture when told it stopped, from inside the callback.
    sink.onStop = [] { EXPECT_EQ(OPDestroyPlayer(), RV_OK); };
    // Both steps belong to heartbeat 1 and run in script order: OnStop destroys the player, and
    // the next step then finds none and makes another.
    core.AtPlayer(1, [](IOfflinePlayerSink& player) { player.OnStop(); });
    core.At(1, [&] {
        EXPECT_EQ(core.Player(), nullptr);
        // A new player in the same heartbeat is the SDK's to make.
        EXPECT_NE(CreatePlayer(), nullptr);
    });
    OPHeartBeat();
    EXPECT_EQ(sink.log, std::vector<std::string>{"OnStop"});
    // One destruction is recorded, that of the first player; the one made inside the heartbeat is
    // still there afterwards.
    EXPECT_EQ(core.CallsTo("player", "Destroyed").size(), 1u);
    EXPECT_NE(core.Player(), nullptr);

    DownloadSink downloadSink;
    IDownloadService* download = OPCreateDownload(7, 8, "nick", "alb", "");
    ASSERT_NE(download, nullptr);
    ASSERT_EQ(download->Downlod("u", "f", "d1", &downloadSink), RV_OK);
    // Heartbeat 1 has already run, so 3 is the second of the three below. The last one shows that
    // the step is not repeated.
    core.AtDownload(3, [](IDownloadSink& s) {
        s.OnStatus("d1", 1);
        s.OnProcess("d1", 50);
    });
    for (int beat = 0; beat < 3; ++beat)
        OPHeartBeat();
    EXPECT_EQ(downloadSink.log, (std::vector<std::string>{"OnStatus d1 1", "OnProcess d1 50"}));
}

TEST_F(FakeCoreTest, ThePublisherSinkIsTheOneTheSpeakerWasOpenedWith)
{
    FakeCore core(FailTest());
    CLivePlayerWrapper* live = OPCreateLivePlayer(7, 8, "nick", "alb", "", 0);
    ASSERT_NE(live, nullptr);
    PublishSink publishSink;
    // No live player is passed in; the call goes to the current one, so that has to be created
    // first.
    ASSERT_NE(OPActivateMicrophone(&publishSink, 0, 1), nullptr);
    core.AtPublisher(2, [](IHvRtmpPublishSink& s) { s.OnPublishInit(0, 1); });
    OPHeartBeat();
    // After heartbeat 1 nothing may have arrived, since the step is scripted for 2.
    EXPECT_TRUE(publishSink.log.empty());
    OPHeartBeat();
    EXPECT_EQ(publishSink.log, std::vector<std::string>{"OnPublishInit 0"});
    OPDestroyLivePlayer(live);
}

TEST_F(FakeCoreTest, ACallOnADestroyedFakeOrAStepWithoutItsSinkIsAFailure)
{
    // Declared outside the inner block because the reporter writes to it by reference, so it must
    // outlive the fake core.
    std::vector<std::string> failures;
    {
        // Collects the reports in place of FailTest, since here the misuse is the expected
        // outcome.
        FakeCore core([&](const std::string& what) { failures.push_back(what); });
        IOfflinePlayer* player = CreatePlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(OPDestroyPlayer(), RV_OK);
        // The pointer is used after its destruction on purpose: the fake answers with
        // RV_ERROR_WRONG_STATUS and reports the call. The inner block keeps the core alive for
        // these checks.
        EXPECT_EQ(player->Pause(), RV_ERROR_WRONG_STATUS);

        CLivePlayerWrapper* live = OPCreateLivePlayer(7, 8, "nick", "alb", "", 0);
        PublishSink publishSink;
        IHvRtmpPublish* publisher = OPActivateMicrophone(&publishSink, 0, 1);
        ASSERT_NE(publisher, nullptr);
        OPDeactivateMicrophone(publisher);
        const uint8_t pcm[] = {1, 2};
        EXPECT_EQ(publisher->SendAudio(pcm, sizeof pcm), RV_ERROR_WRONG_STATUS);
        OPDestroyLivePlayer(live);
        EXPECT_EQ(live->Leave(0), RV_ERROR_WRONG_STATUS);

        IDownloadService* download = OPCreateDownload(7, 8, "nick", "alb", "");
        ASSERT_EQ(OPDestroyDownload(), RV_OK);
        EXPECT_EQ(download->Stop(), RV_ERROR_WRONG_STATUS);

        // The live player was destroyed above, so there is no sink to call. The step must be
        // reported with its heartbeat number and its body must not run.
        core.AtLive(1, [](IRtmpPlayerSink&) { ADD_FAILURE() << "ran without a live player"; });
        OPHeartBeat();
    }
    // The reports are compared in the order of the misuses, so a missing, extra or reworded one
    // fails the test.
    EXPECT_EQ(failures, (std::vector<std::string>{"call Pause on a destroyed fake player",
                                                  "call SendAudio on a destroyed fake publisher",
                                                  "call Leave on a destroyed fake live player",
                                                  "call Stop on a destroyed fake download",
                                                  "no live player sink for the step of heartbeat 1"}));
}

TEST_F(FakeCoreTest, TheCoreFactoryIsBackOnceTheFakeCoreGoes)
{
    {
        FakeCore core(FailTest());
        EXPECT_EQ(FakeCore::Current(), &core);
        ASSERT_NE(CreatePlayer(), nullptr);
        // Still held by the entry API: the fake core's end deletes it.
    }
    // The block has ended, so the fake core is gone and must no longer be named as the current
    // one.
    EXPECT_EQ(FakeCore::Current(), nullptr);
    // Setting a factory returns the one before it. Null here means that the fake core took its own
    // factory out when it went.
    EXPECT_EQ(SetOffLinePlayFactory(nullptr), nullptr);
    // A heartbeat after the fake core's end runs its last ticker harmlessly.
    OPHeartBeat();
}

}  // namespace
