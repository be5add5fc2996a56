// The core's entry API with the factory's doubles in place of the objects it
// creates: the slots, what reaches each constructor, the chat settings, the
// live player and microphone, the log level and the heartbeat's warnings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ucbase/logcapture.h"
#include "dnsmanager.h"
#include "offlineplay.h"
#include "offlineplayinstance.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "utiltemplate.h"
#include "vodchatsink.h"

namespace {

// One factory call as it came in. A field that a kind's call has no argument for keeps its
// default, so a "live" record shows serviceType 0 and withChat false whatever OPInit was given.
struct Made {
    std::string kind;
    std::string alb;
    uint64_t site = 0;
    uint64_t user = 0;
    std::string name;
    std::string cache;
    bool withChat = false;
    int serviceType = 0;
    int videoRawType = 0;
    int audioType = 0;
    uint8_t mobile = 0;
    uint8_t docBySwf = 0;
    uint8_t docPageAsData = 0;
};

// Counts deletions by the core. It stands outside the doubles because it is read after they are
// gone, and their destructors are all that raises it.
int g_deleted = 0;

class FakeDownload : public IDownloadService {
public:
    ~FakeDownload() override { ++g_deleted; }
    int Downlod(const char*, const char*, const char*, IDownloadSink*) override { return 0; }
    int Stop() override { return 0; }
};

// Every call answers 0, so a failure code from a player can only come from the core's own object.
class FakePlayer : public IOfflinePlayer {
public:
    ~FakePlayer() override { ++g_deleted; }
    int Play(const std::string&, IOfflinePlayerSink*, uint8_t, const std::string&, const std::string&, int64_t,
             uint8_t, const std::string&) override
    {
        return 0;
    }
    int Pause() override { return 0; }
    int Resume() override { return 0; }
    int Stop() override { return 0; }
    int Seek1(uint32_t) override { return 0; }
    int SpeedPlay(uint32_t) override { return 0; }
    int CloseVideo(uint8_t) override { return 0; }
};

// Only its address matters: a non-null pointer to compare with. It is a plain char, so nothing may
// be called through the cast pointer.
char g_publisher;

// The real wrapper is built with the real arguments; only the calls the tests count are replaced.
class FakeLive : public CLivePlayerWrapper {
public:
    using CLivePlayerWrapper::CLivePlayerWrapper;
    ~FakeLive() override { ++g_deleted; }
    void ClearIdcId() override { ++clears; }
    // Answers with the same pointer on each call and refuses nothing, so a refused second opening
    // has to come from the entry API.
    IHvRtmpPublish* OpenSpeakerQuick(IHvRtmpPublishSink*, int nVideoSendType, uint32_t dwAVType) override
    {
        opened.push_back({nVideoSendType, dwAVType});
        return reinterpret_cast<IHvRtmpPublish*>(&g_publisher);
    }
    void CloseSpeakerQuick() override { ++closes; }
    int clears = 0;
    int closes = 0;
    std::vector<std::pair<int, uint32_t>> opened;
};

// Notes the arguments before it builds the double. The records are copies and stay readable after
// the object is deleted; the objects belong to the caller, and the factory never deletes them.
class RecordingFactory : public IOffLinePlayFactory {
public:
    IDownloadService* CreateDownload(const std::string& alb, uint64_t site, uint64_t user, const std::string& name,
                                     uint8_t mobile, int serviceType, uint8_t docBySwf, bool withChat) override
    {
        Made m;
        m.kind = "download";
        m.alb = alb;
        m.site = site;
        m.user = user;
        m.name = name;
        m.mobile = mobile;
        m.serviceType = serviceType;
        m.docBySwf = docBySwf;
        m.withChat = withChat;
        made.push_back(m);
        return new FakeDownload();
    }
    IOfflinePlayer* CreatePlayer(const std::string& alb, uint64_t site, uint64_t user, const std::string& name,
                                 int videoRawType, int audioType, uint8_t mobile, const std::string& cache,
                                 uint8_t docBySwf, bool withChat, int serviceType) override
    {
        Made m;
        m.kind = "player";
        m.alb = alb;
        m.site = site;
        m.user = user;
        m.name = name;
        m.videoRawType = videoRawType;
        m.audioType = audioType;
        m.mobile = mobile;
        m.cache = cache;
        m.docBySwf = docBySwf;
        m.withChat = withChat;
        m.serviceType = serviceType;
        made.push_back(m);
        return new FakePlayer();
    }
    CLivePlayerWrapper* CreateLivePlayer(uint64_t site, uint64_t user, const std::string& name, const std::string& alb,
                                         int videoRawType, int audioType, uint8_t mobile, const std::string& cache,
                                         uint8_t docBySwf, uint8_t docPageAsData) override
    {
        Made m;
        m.kind = "live";
        m.alb = alb;
        m.site = site;
        m.user = user;
        m.name = name;
        m.videoRawType = videoRawType;
        m.audioType = audioType;
        m.mobile = mobile;
        m.cache = cache;
        m.docBySwf = docBySwf;
        m.docPageAsData = docPageAsData;
        made.push_back(m);
        return new FakeLive(site, user, name, alb, videoRawType, audioType, mobile, cache, docBySwf, docPageAsData);
    }
    std::vector<Made> made;
};

class EntryApiTest : public ::testing::Test {
protected:
    // The record and the chat settings outlive a test, so both start over here. The address
    // "unset" is a marker: a test that still reads it knows that no creation wrote the settings.
    void SetUp() override
    {
        COffLinePlayInstantce::ResetForTesting();
        SetOffLinePlayFactory(&m_factory);
        SetChatDownloadInfo("unset", 0, 0);
        g_deleted = 0;
    }
    // The core holds a bare pointer to m_factory, which dies with the fixture, so it is taken back
    // here. The level is set on the log wrapper itself because SetLogLevel ignores values above 3;
    // without this the level test would leave 2 behind for the tests after it.
    void TearDown() override
    {
        COffLinePlayInstantce::ResetForTesting();
        SetOffLinePlayFactory(nullptr);
        CLogWrapper::Instance()->SetLevel(8);
    }

    RecordingFactory m_factory;
};

// No OPInit comes first, so there is no record. The failed assertion only logs: each call still
// returns, with null or a status code where it has a result.
TEST_F(EntryApiTest, WithoutTheRecordTheCallsThatNeedItAssertAndRefuse)
{
    LogCapture log;
    EXPECT_EQ(OPCreateDownload(1, 2, "u", "http://alb/", ""), nullptr);
    EXPECT_EQ(OPDestroyDownload(), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(OPDestroyPlayer(), RV_ERROR_WRONG_STATUS);
    OPDestroyLivePlayer(nullptr);
    OPDeactivateMicrophone(nullptr);
    // The numbers are part of the logged text, one for each of the five calls above, so the core
    // has to keep logging these very values.
    for (int line : {277, 283, 305, 318, 348})
        EXPECT_TRUE(log.Contains("platform/offlineplay/offlineplay:" + std::to_string(line) +
                                 " Assert failed: COffLinePlayInstantce::s_instance"))
            << line;
    EXPECT_TRUE(m_factory.made.empty());
}

TEST_F(EntryApiTest, DownloadAndPlayerSlotsHoldOneObjectEach)
{
    OPInit(0, 3, 7, 1, 1);
    struct Case {
        const char* kind;
        std::function<void*()> create;
        std::function<int()> destroy;
    };
    // The three player kinds are all ended by OPDestroyPlayer, so each case must leave the slot
    // empty for the next one.
    const Case cases[] = {
        {"download", [] { return static_cast<void*>(OPCreateDownload(5, 6, "name", "http://alb/", "")); },
         [] { return OPDestroyDownload(); }},
        {"offline", [] { return static_cast<void*>(OPCreateOfflinePlayer(5, 6, "name", "http://alb/", "")); },
         [] { return OPDestroyPlayer(); }},
        {"online",
         [] { return static_cast<void*>(OPCreateOnlinePlayer(5, 6, "name", "http://alb/", "/cache/", "")); },
         [] { return OPDestroyPlayer(); }},
        {"offline with a cache folder",
         [] { return static_cast<void*>(OPCreateOfflinePlayerWithCache(5, 6, "name", "http://alb/", "/c/", "")); },
         [] { return OPDestroyPlayer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_deleted = 0;
        // With a record but no object the answer is 0, unlike the wrong-status code given when
        // there is no record. Had an earlier case left an object behind, this call would delete it
        // and the zero count expected below would fail.
        EXPECT_EQ(c.destroy(), 0);  // an empty slot
        void* first = c.create();
        ASSERT_NE(first, nullptr);
        const size_t made = m_factory.made.size();
        EXPECT_EQ(c.create(), nullptr);
        EXPECT_EQ(m_factory.made.size(), made);  // nothing built for the refused one
        EXPECT_EQ(g_deleted, 0);
        EXPECT_EQ(c.destroy(), 0);
        EXPECT_EQ(g_deleted, 1);
        // A destroyed object frees its slot, so the same creation works again.
        void* again = c.create();
        EXPECT_NE(again, nullptr);
        EXPECT_EQ(c.destroy(), 0);
    }
}

TEST_F(EntryApiTest, SettingsAndArgumentsReachTheObjectsAsGiven)
{
    // In order these arrive as mobile 1, videoRawType 3, serviceType 7, audioType 2 and docBySwf
    // 1. The middle three differ from each other, so a swap among them would show.
    OPInit(1, 3, 7, 2, 1);
    struct Case {
        const char* alb;
        const char* api;
    };
    // Addresses pass unchanged, https and port 443 included.
    const Case cases[] = {
        {"https://alb.example:443/path/", "https://api.example:443/clientapi"},
        {"http://alb.example/", "http://api.example/x"},
        {"xhttps://alb/", ""},
        {"https", "https://api:8443/"},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alb);
        m_factory.made.clear();
        // Put back for every case, or the third one, with an empty API address, would read what
        // the second case stored.
        SetChatDownloadInfo("unset", 0, 0);
        ASSERT_NE(OPCreateOnlinePlayer(11, 22, "Ann", c.alb, "/cache/dir/", c.api), nullptr);
        ASSERT_EQ(m_factory.made.size(), 1u);
        // This refers into the vector, which the next creation may reallocate, so it is used only
        // up to the destroy call below; later checks ask for back() again.
        const Made& m = m_factory.made[0];
        EXPECT_EQ(m.alb, c.alb);
        EXPECT_EQ(m.site, 11u);
        EXPECT_EQ(m.user, 22u);
        EXPECT_EQ(m.name, "Ann");
        EXPECT_EQ(m.cache, "/cache/dir/");
        EXPECT_EQ(m.videoRawType, 3);
        EXPECT_EQ(m.audioType, 2);
        EXPECT_EQ(m.mobile, 1);
        EXPECT_EQ(m.docBySwf, 1);
        EXPECT_EQ(m.serviceType, 7);
        // A non-empty API address is what turns chat on. For "" the flag is false and the settings
        // stay at "unset", 0, 0.
        const bool chat = std::string(c.api) != "";
        EXPECT_EQ(m.withChat, chat);
        std::string url;
        // Starting at -1, which no case expects, shows that the getter really fills in both ids.
        int64_t site = -1, user = -1;
        GetChatDownloadInfo(url, site, user);
        EXPECT_EQ(url, chat ? c.api : "unset");
        EXPECT_EQ(site, chat ? 11 : 0);
        EXPECT_EQ(user, chat ? 22 : 0);
        EXPECT_EQ(OPDestroyPlayer(), 0);

        // A downloaded lecture's player keeps its files where the caller says.
        ASSERT_NE(OPCreateOfflinePlayerWithCache(11, 22, "Ann", c.alb, "/private/cache/", c.api), nullptr);
        EXPECT_EQ(m_factory.made.back().cache, "/private/cache/");
        EXPECT_EQ(m_factory.made.back().alb, c.alb);
        EXPECT_EQ(m_factory.made.back().withChat, chat);
        EXPECT_EQ(OPDestroyPlayer(), 0);
        ASSERT_NE(OPCreateOfflinePlayer(11, 22, "Ann", c.alb, c.api), nullptr);
        EXPECT_EQ(m_factory.made.back().cache, "");  // the core's own folder
        EXPECT_EQ(OPDestroyPlayer(), 0);

        ASSERT_NE(OPCreateDownload(11, 22, "Ann", c.alb, c.api), nullptr);
        const Made& d = m_factory.made.back();
        EXPECT_EQ(d.kind, "download");
        EXPECT_EQ(d.alb, c.alb);
        EXPECT_EQ(d.withChat, chat);
        EXPECT_EQ(d.mobile, 1);
        EXPECT_EQ(d.serviceType, 7);
        EXPECT_EQ(d.docBySwf, 1);
        EXPECT_EQ(OPDestroyDownload(), 0);
    }
    // The capture opened before the loop, so this covers every address in it, while the next check
    // matches the first case alone.
    EXPECT_FALSE(log.Contains("convert https to http"));
    EXPECT_TRUE(log.Contains("SetChatDownloadInfo,strURL_https://api.example:443/clientapi,llSiteID=11,llUserID=22"));
    // The offline player has no cache folder.
    m_factory.made.clear();
    ASSERT_NE(OPCreateOfflinePlayer(1, 2, "n", "http://alb/", ""), nullptr);
    EXPECT_EQ(m_factory.made.at(0).cache, "");
}

TEST_F(EntryApiTest, LivePlayerSlotKeepsTheLatestAndDestroyDeletesTheGivenOne)
{
    OPInit(1, 0, 9, 0, 1);
    CLivePlayerWrapper* first = OPCreateLivePlayer(1, 2, "n", "https://alb:443/", "/c/", 0);
    // Unlike the download and player slots, a second live player is not refused. The slot moves on
    // to it and the first stays alive until its holder destroys it.
    CLivePlayerWrapper* second = OPCreateLivePlayer(1, 2, "n", "https://alb:443/", "/c/", 5);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_factory.made.at(0).alb, "https://alb:443/");
    EXPECT_EQ(m_factory.made.at(0).docBySwf, 1);
    EXPECT_EQ(m_factory.made.at(0).docPageAsData, 0);
    EXPECT_EQ(m_factory.made.at(1).docPageAsData, 5);
    EXPECT_EQ(COffLinePlayInstantce::s_instance->m_pLivePlayer, second);
    // Deletes the object it is given, but empties the slot only when the slot holds that same
    // object.
    OPDestroyLivePlayer(first);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(COffLinePlayInstantce::s_instance->m_pLivePlayer, second);

    // Network change: the live player chooses its IDC again.
    LogCapture log;
    OPNetChange();
    // The cast holds because the recording factory makes every live player here a FakeLive; the
    // count has to be read before the destroy below.
    EXPECT_EQ(static_cast<FakeLive*>(second)->clears, 1);
    EXPECT_TRUE(log.Contains("NetChange"));
    OPDestroyLivePlayer(second);
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(COffLinePlayInstantce::s_instance->m_pLivePlayer, nullptr);
    OPNetChange();  // only the DNS cache
    EXPECT_EQ(CSingletonT<CDnsManager>::Instance()->GetCachedRecordCount(), 0u);
}

// OPInit is not called here, so creating a live player has to work without it.
TEST_F(EntryApiTest, MicrophoneOpensOnceOnTheCurrentLivePlayer)
{
    EXPECT_EQ(OPActivateMicrophone(nullptr, 0, 1), nullptr);  // no live player yet
    CLivePlayerWrapper* live = OPCreateLivePlayer(1, 2, "n", "http://alb/", "/c/", 0);
    auto* fake = static_cast<FakeLive*>(live);
    IHvRtmpPublish* publisher = OPActivateMicrophone(nullptr, 0, 1);
    EXPECT_EQ(publisher, reinterpret_cast<IHvRtmpPublish*>(&g_publisher));
    EXPECT_EQ(OPActivateMicrophone(nullptr, 0, 1), nullptr);  // already open
    // One entry after two activations: the refused one never reached the player.
    ASSERT_EQ(fake->opened.size(), 1u);
    EXPECT_EQ(fake->opened[0], (std::pair<int, uint32_t>(0, 1)));
    OPDeactivateMicrophone(publisher);
    EXPECT_EQ(fake->closes, 1);
    // The core remembers that the microphone is closed, so a repeated call does not reach the
    // player and the count stays at 1.
    OPDeactivateMicrophone(publisher);  // nothing open
    EXPECT_EQ(fake->closes, 1);
    EXPECT_NE(OPActivateMicrophone(nullptr, 0, 1), nullptr);
    OPDeactivateMicrophone(nullptr);
    OPDestroyLivePlayer(live);
}

// The doubles would answer 0 here, so the error codes show that real objects were built.
TEST_F(EntryApiTest, TheCoreOwnObjectsAnswerWithoutAFactory)
{
    SetOffLinePlayFactory(nullptr);
    OPInit(0, 0, 0, 0, 1);
    IDownloadService* download = OPCreateDownload(1, 2, "n", "http://alb/", "");
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->Downlod(nullptr, "/tmp/r", "id", nullptr), RV_ERROR_INVALID_ARG);
    IOfflinePlayer* player = OPCreateOfflinePlayer(1, 2, "n", "http://alb/", "");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Pause(), RV_ERROR_FAILURE);  // nothing plays yet
    CLivePlayerWrapper* live = OPCreateLivePlayer(1, 2, "n", "http://alb/", "/c/", 0);
    LogCapture log;
    // The wrapper exists but has no player inside it, so the refusal comes from the wrapper and is
    // logged there.
    EXPECT_EQ(OPActivateMicrophone(nullptr, 0, 1), nullptr);
    EXPECT_TRUE(log.Contains("CLivePlayerWrapper::OpenSpeakerQuick error live player is not exist!!!"));
    OPDestroyLivePlayer(live);
}

TEST_F(EntryApiTest, InitLogsTheBuildAndOverwritesTheSettings)
{
    LogCapture log;
    OPInit(1, 2, 3, 4, 0);
    EXPECT_TRUE(log.Contains("BUILD TIME :"));
    EXPECT_TRUE(log.Contains(",nServiceType=3"));
    // Each value checked below differs from the first call's: mobile goes from 1 to 0, the service
    // type from 3 to 8 and the document flag from 0 to 1.
    OPInit(0, 0, 8, 0, 1);
    COffLinePlayInstantce* r = COffLinePlayInstantce::s_instance;
    EXPECT_EQ(r->m_bIsMobile, 0);
    EXPECT_EQ(r->m_nServiceType, 8);
    EXPECT_EQ(r->m_bDocBySWF, 1);
}

TEST_F(EntryApiTest, LogLevelTakesZeroToThreeOnly)
{
    struct Case {
        int level;
        unsigned expected;
    };
    // The order matters, since a refused level leaves the one before it: 4 and -1 keep the 1 just
    // set, and 99 keeps the 2.
    const Case cases[] = {{0, 0}, {3, 3}, {1, 1}, {4, 1}, {-1, 1}, {2, 2}, {99, 2}};
    for (const Case& c : cases) {
        SetLogLevel(c.level);
        EXPECT_EQ(CLogWrapper::Instance()->GetLevel(), c.expected) << c.level;
    }
}

// The heartbeat on the manual clock: late calls warn, a slow pass warns, and
// the next interval counts from the end of the pass.
TEST(EntryApiHeartBeat, WarnsOfLateCallsAndSlowPasses)
{
    // Time moves only through AdvanceMs, so the intervals are exact whatever the machine's load.
    CScopedManualTime clock;
    hvtest::Manager();
    OPHeartBeat();  // whatever came before: the clock restarts here
    {
        LogCapture log;
        clock.AdvanceMs(100);
        // An interval of 100 ms is still on time and one of 150 is late, so the limit lies between
        // them.
        OPHeartBeat();
        EXPECT_FALSE(log.Contains("CAUTION1: heart interval"));
        clock.AdvanceMs(150);
        OPHeartBeat();
        EXPECT_TRUE(log.Contains("CAUTION1: heart interval 150"));
    }
    // A fresh capture: the earlier one holds the warning for 150 ms, which would fail the last
    // check.
    LogCapture log;
    CThreadWrapper* main = hvtest::Manager()->GetMainThread();
    ASSERT_NE(main, nullptr);
    // The message runs inside the next heartbeat, on the main thread's queue, so the 600 ms pass
    // during the pass itself and not before it.
    main->GetMsgQueue()->Post(new hvtest::FuncMsg([&] {
        clock.AdvanceMs(600);
        return 0;
    }));
    OPHeartBeat();
    EXPECT_TRUE(log.Contains("OPHeartBeat spend too many time:600"));
    // Counted from the start of the slow pass this would be 690 ms and would warn; counted from
    // its end it is 90.
    clock.AdvanceMs(90);
    OPHeartBeat();
    EXPECT_FALSE(log.Contains("CAUTION1: heart interval")) << "measured from the end of the slow pass";
}

}  // namespace
