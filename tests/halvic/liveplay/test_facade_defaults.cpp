// The live servers' ports: the core settings and their defaults. The
// defaults are proved in a network namespace of the test's own, where
// servers may listen on 127.0.0.1:1935 and 127.0.0.1:80.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/live/NginxPeer.h"
#include "demo/live/RtmpLiveSource.h"
#include "facade_test_support.h"
#include "liveplayerwrapper.h"
#include "liveports.h"
#include "logcapture.h"
#include "own_network_namespace.h"
#include "rtmpplayer.h"
#include "runtime_test_support.h"
#include "scripted_peer.h"
#include "test_connector_support.h"
#include "tls_test_ca_support.h"
#include "vod_test_support.h"

namespace {

// Each row's lines become the core settings for one pass of the loop, and the ports are then read
// back directly and through the host helpers. A port counts as off its default by value and not by
// being set: row three sets 1935 and 80 itself and still expects hosts without a port.
TEST(LivePorts, SettingsOverrideTheDefaultsAndAppearOnlyOffThem)
{
    struct Row {
        std::vector<std::string> lines;
        uint16_t rtmp;
        uint16_t http;
    };
    // A value that is no whole port number leaves the default in place: letters, zero, trailing
    // letters, a negative number, an empty value, or one above 65535. 70000 has to be refused
    // before it is narrowed, as cut to 16 bits it would become 4464.
    const std::vector<Row> rows = {
        {{}, 1935, 80},
        {{"RtmpPort=41935", "LiveHttpPort=8080"}, 41935, 8080},
        {{"RtmpPort=1935", "LiveHttpPort=80"}, 1935, 80},
        {{"RtmpPort=abc", "LiveHttpPort=0"}, 1935, 80},
        {{"RtmpPort=70000", "LiveHttpPort=12x"}, 1935, 80},
        {{"RtmpPort=-5", "LiveHttpPort="}, 1935, 80},
    };
    for (const Row& row : rows) {
        hvtest::ScopedCoreConfig config(row.lines);
        EXPECT_EQ(GetRtmpPort(), row.rtmp) << ::testing::PrintToString(row.lines);
        EXPECT_EQ(GetLiveHttpPort(), row.http) << ::testing::PrintToString(row.lines);
        const std::string rtmpHost = row.rtmp == 1935 ? "10.1.2.3" : "10.1.2.3:" + std::to_string(row.rtmp);
        const std::string httpHost = row.http == 80 ? "10.1.2.3" : "10.1.2.3:" + std::to_string(row.http);
        EXPECT_EQ(RtmpHost("10.1.2.3"), rtmpHost);
        EXPECT_EQ(LiveHttpHost("10.1.2.3"), httpHost);
    }
}

// A server address may carry a scheme, a port and a path: the signalling
// and media host is its bare host on the live HTTP port.
TEST(LivePorts, TheSignallingHostIsTheServersBareHostOnTheLiveHttpPort)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"10.1.2.3", "10.1.2.3:8080"},
        {"10.1.2.3:1935", "10.1.2.3:8080"},
        {"http://10.1.2.3:81", "10.1.2.3:8080"},
        {"https://live.example/room/7", "live.example:8080"},
        {"ws://10.1.2.3/halvic_websocket", "10.1.2.3:8080"},
    };
    hvtest::ScopedCoreConfig config({"LiveHttpPort=8080"});
    for (const auto& [server, host] : rows)
        EXPECT_EQ(LiveSignallingHost(server), host) << server;
    // Made while the first settings object is still alive, so the newer one has to win. Port 81
    // and the path are dropped, and the default port 80 is not written out.
    hvtest::ScopedCoreConfig defaults({});
    EXPECT_EQ(LiveSignallingHost("http://10.1.2.3:81/x"), "10.1.2.3");
}

TEST(LivePortDefaults, WithoutSettingsRtmpGoesToPort1935AndPagesToPort80)
{
    // Has to run before the servers below are made, since they ask for the two default ports by
    // number.
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    hvtest::ScopedCoreConfig config({});
    demo::RtmpLiveSource::Options options;
    options.port = kDefaultRtmpPort;
    // The player connects to the application named after the class, the speaker to the same name
    // with _webvoice added; both must be served for the two joins below.
    options.applications = {"12345", "12345_webvoice"};
    demo::RtmpLiveSource rtmp(options);
    ASSERT_TRUE(rtmp.Ok()) << rtmp.Error();
    hvtest::NginxPeer::Options pageOptions;
    pageOptions.port = kDefaultLiveHttpPort;
    hvtest::NginxPeer pages(pageOptions);
    ASSERT_TRUE(pages.Ok()) << pages.Error();
    pages.WriteFile("pddata/12345/1_1.swf", "FWS page");
    // The core's RTMP player, kept at hand to ask it for a page.
    CRtmpPlayer* player = nullptr;
    // The lambda holds references to this test's locals, so the factory is reset at the end,
    // before they go.
    SetLiveInnerPlayerFactory([&](int inType, const LivePlayerSettings& s, int) -> std::unique_ptr<ILiveInnerPlayer> {
        if (inType != LIVE_PLAY_RTMP)
            return nullptr;
        auto made = std::make_unique<CLiveInnerPlayerT<CRtmpPlayer>>(
            &CRtmpPlayer::GetSpeakerAudioType, s.llSiteID, s.llUserID, s.strUserName, s.strAlbAddress,
            s.nVideoRawType, s.nAudioType, s.bIsMobile, s.strCacheDir, s.bDocBySWF, s.bDocPageAsData);
        // A plain pointer into the object whose ownership leaves with the return. It stays usable
        // until the facade is deleted, and is used on the core thread only.
        player = &made->Player();
        return made;
    });
    hvtest::ScriptedHttpPeer alb;
    alb.AddScript(hvtest::HttpScript().ReadRequest().Send(hvtest::HttpAnswer(hvtest::PingSucceeded())).Close());

    LogCapture log;
    hvtest::TaskThread thread(true);
    hvtest::FacadeSink sink;
    hvtest::FacadePublishSink publishSink;
    CLivePlayerWrapper* live = nullptr;
    thread.Run([&] {
        live = new CLivePlayerWrapper(7, 9, "Ann", alb.Url("/"), 0, 0, 1, config.Home() + "/cache/", 1, 0);
        return live->Join(&sink, 3, "12345", "Maths", "", 0, 0);
    });
    ASSERT_TRUE(sink.WaitEvents(1, 30000));
    EXPECT_EQ(sink.Events().at(0), "OnJoin(6,)");
    // The address shows no port because the setting is absent; with another RtmpPort the host
    // would be followed by a colon and the number.
    EXPECT_TRUE(log.Contains("CRtmpPlayer::Connect2RtmpSvr,connect=rtmp://127.0.0.1/12345?"));
    thread.Run([&] {
        // Page 1 of document 1 is the file 1_1.swf written above, and uid=9 in the request is the
        // user id given to the facade.
        player->HandleEmsPage(1, 1);
        return 0;
    });
    const std::vector<std::string> pageLog = pages.WaitAccessLog(1, 30000);
    ASSERT_EQ(pageLog.size(), 1u);
    // The request line, no Authorization, and a Host without a port.
    EXPECT_EQ(pageLog[0], "GET /pddata/12345/1_1.swf?uid=9 HTTP/1.1|-|127.0.0.1");

    IHvRtmpPublish* speaker = nullptr;
    thread.Run([&] {
        speaker = live->OpenSpeakerQuick(&publishSink, 0, 1);
        return 0;
    });
    ASSERT_NE(speaker, nullptr);
    EXPECT_TRUE(hvtest::WaitUntil([&] { return !publishSink.Events().empty(); }, 30000));
    EXPECT_EQ(publishSink.Events(), std::vector<std::string>{"OnPublishInit(6,0)"});
    EXPECT_TRUE(log.Contains("CRtmpPublish::Connect2RtmpSvr,connect=rtmp://127.0.0.1/12345_webvoice?"));

    thread.Run([&] {
        // Deleted on the thread it was made on, while the sinks it reports to still exist. The
        // timers are flushed after this and before the thread finishes, because a finished thread
        // can run nothing more.
        delete live;
        return 0;
    });
    hvtest::FlushTimers(thread.Get());
    hvtest::FlushTimers(hvtest::NetThread());
    thread.Finish();
    SetLiveInnerPlayerFactory({});
}

}  // namespace
