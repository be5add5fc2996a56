// The HLS live player on a core thread with the manual clock. The test
// plays the signalling server's part on a recording WebSocket double (every
// text frame the player sends is kept; the server's frames are handed to
// the player as the WebSocket would), and the class's live HLS window comes
// from the program's nginx with segments made by ffmpeg.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "datapackage.h"
#include "flv_test_support.h"
#include "hls_test_support.h"
#include "hlsliveplayer.h"
#include "livejsonp.h"
#include "resultcode.h"
#include "room_recording_sink.h"
#include "runtime_test_support.h"
#include "tls_test_ca_support.h"
#include "vod_test_support.h"
#include "websocket_echo_peer.h"

using namespace hvtest;

namespace {

// What went over the signalling WebSockets of one player.
struct SignallingWire {
    // Guards the lists and the counter below: the player's side writes them on the core thread
    // while the test reads them from its own.
    std::mutex mutex;
    std::vector<std::string> urls;
    std::vector<std::string> sent;
    int disconnects = 0;
};

// A transport that connects to nothing and keeps each sent frame in the shared record. It counts
// its own references, starting at one for whoever created it, and deletes itself when the last is
// released, so it must be made with new.
class WireTransport : public ITransport {
public:
    explicit WireTransport(std::shared_ptr<SignallingWire> inWire) : m_wire(std::move(inWire)) {}
    uint32_t AddReference() override { return ++m_refs; }
    uint32_t ReleaseReference() override
    {
        // The count is taken into a local first, because after the delete the member may no longer
        // be read.
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    int OpenWithSink(ITransportSink* inSink) override
    {
        m_sink = inSink;
        return RV_OK;
    }
    ITransportSink* GetSink() override { return m_sink; }
    int SendData(CDataPackage& inData) override
    {
        std::lock_guard<std::mutex> guard(m_wire->mutex);
        m_wire->sent.push_back(inData.FlattenPackage());
        return RV_OK;
    }
    // Both ways of sending end in the same list, so the order of frames is kept.
    int SendDataByUDP(CDataPackage& inData, int, int, uint8_t) override { return SendData(inData); }
    int SetOption(uint32_t, void*) override { return RV_OK; }
    int GetOption(uint32_t, void*) override { return RV_ERROR_FAILURE; }
    int Disconnect(int) override
    {
        std::lock_guard<std::mutex> guard(m_wire->mutex);
        ++m_wire->disconnects;
        return RV_OK;
    }

private:
    std::shared_ptr<SignallingWire> m_wire;
    ITransportSink* m_sink = nullptr;
    uint32_t m_refs = 1;
};

// The real HLS player with just the making of its signalling connection replaced. The fixed
// constructor values turn up again in the expected frames: siteid=11, userid=4242, and the name
// "Me & you", whose ampersand and spaces have to be escaped differently in a query and in XML.
class WiredHlsPlayer : public CHlsLivePlayer {
public:
    WiredHlsPlayer(std::shared_ptr<SignallingWire> inWire, const std::string& inCacheDir, int inRate,
                   int inVideoType = 0)
        : CHlsLivePlayer(11, kUserId, "Me & you", "", inVideoType, 3, 0, inCacheDir, 0, 0, inRate),
          m_wire(std::move(inWire))
    {
    }
    static constexpr uint64_t kUserId = 4242;

protected:
    int CreateSignallingTransport(ITransport*& outTransport, const std::string& inUrl) override
    {
        std::lock_guard<std::mutex> guard(m_wire->mutex);
        m_wire->urls.push_back(inUrl);
        // Each connection gets a new transport with one reference for the caller, but they share
        // one record. After a reconnect the URLs and frames of both connections therefore stand in
        // it in order.
        outTransport = new WireTransport(m_wire);
        return RV_OK;
    }

private:
    std::shared_ptr<SignallingWire> m_wire;
};

// A sink whose audio queue the test sets.
class QueueSink : public RoomRecordingSink {
public:
    // Atomic because the test sets the length from its own thread while the player asks for it on
    // the core thread.
    int32_t GetAudioQueueLength() override { return queued.load(); }
    std::atomic<int> queued{0};
};

// The fixture is the player's owner: join codes, silent rejoins and reconnects land in its
// members. Tests drive the player through Run, Receive and Advance on the core thread and then
// compare what the owner, the sink and the wire recorded.
class HlsLivePlayerTest : public ::testing::Test, public ILivePlayerOwner {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HlsNginx().Ok()) << HlsNginx().Error();
        // The live HTTP port is the test nginx's, so the playlist and segment addresses which the
        // player builds from the server's host lead there. The signalling URL gets the same port
        // but is never opened, as the double takes it.
        m_config = std::make_unique<ScopedCoreConfig>(
            std::vector<std::string>{"LiveHttpPort=" + std::to_string(HlsNginx().Port())});
    }
    void TearDown() override
    {
        // The player must go on its own thread, and before Finish, after which nothing could run
        // there.
        Run([&] {
            m_player.reset();
            return 0;
        });
        m_thread.Finish();
    }

    void OnJoin(int nResult) override { m_joins.push_back(nResult); }
    // Counted apart from OnJoin: a rejoin while media still play is reported here and adds no join
    // code.
    void OnJoin2() override { ++m_join2; }
    void OnReconnecting() override { ++m_reconnecting; }
    void SetUserStatus(const UserStatusRecord& status) override { m_status = status; }

    int Run(const std::function<int()>& inFn) { return m_thread.Run(inFn); }
    std::string Folder() const
    {
        // Each test has a folder of its own name on the shared nginx, so files served by one test
        // are not seen by another.
        return "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    }
    // Made, attached and joined; the WebSocket opened (the open command is out).
    void Join(int inRate = 0, int inVideoType = 0)
    {
        Run([&] {
            m_player = std::make_unique<WiredHlsPlayer>(m_wire, m_cache.Path(), inRate, inVideoType);
            // The server address has a scheme and a port that must not survive into the URL, and
            // the top server, class id and app data contain characters that need escaping: "top
            // svr&1" becomes top+svr%261.
            m_player->SetOwner(this, "http://127.0.0.1:9999", "top svr&1", false, UserStatusRecord{});
            EXPECT_EQ(RV_OK, m_player->Join(&m_sink, 3, "conf 1", "Class", "app&data", 0, 0));
            m_player->OnSend(nullptr);
            return 0;
        });
    }
    void Receive(const std::string& inText)
    {
        Run([&] {
            // The frame is built from the caller's text within the call; Run hands back the
            // function's result and so waits for it, which keeps the text alive long enough.
            CDataPackage frame(static_cast<uint32_t>(inText.size()), inText.data(), 0,
                               static_cast<uint32_t>(inText.size()));
            m_player->OnReceive(frame, nullptr);
            return 0;
        });
    }
    std::string JoinAnswer(const std::string& inStream = "normal/index.m3u8", const std::string& inLow = "")
    {
        // Stream paths are put under the test's folder, but an empty low stream stays empty, since
        // a bare folder would look like a stream that exists. Session id 77 is the one later play
        // and send frames must repeat.
        return "joinresult({\"result\":0,\"sessionid\":77,\"userid\":4242,\"streamurl\":\"" + Folder() + inStream +
               "\",\"audioonlyurl\":\"\",\"lowvideourl\":\"" + (inLow.empty() ? "" : Folder() + inLow) + "\"})";
    }
    std::string Metadata(const std::vector<std::string>& inXml, uint32_t inTimeStamp = 5)
    {
        // Each string becomes one element of the data array, with a comma before all but the
        // first. Quotes and backslashes are escaped, which is enough for the XML used here:
        // num="3" travels as num=\"3\".
        std::string data;
        for (const std::string& xml : inXml) {
            std::string escaped;
            for (char c : xml) {
                if (c == '"' || c == '\\')
                    escaped += '\\';
                escaped += c;
            }
            data += (data.empty() ? "" : ",") + std::string("{\"type\":\"xml\",\"content\":\"") + escaped + "\"}";
        }
        return "metadata({\"timestamp\":" + std::to_string(inTimeStamp) + ",\"data\":[" + data + "]})";
    }
    std::string Module(const std::string& inName, const std::string& inBody)
    {
        return "<module name=\"" + inName + "\">" + inBody + "</module>";
    }
    std::string Ems(const std::string& inAttributes, const std::string& inBody = "")
    {
        // Ems("type=\"pause\"") gives an ems element with that attribute inside a module named
        // ems, the nesting in which the room's commands arrive.
        return Module("ems", "<ems " + inAttributes + ">" + inBody + "</ems>");
    }
    std::vector<std::string> Sent()
    {
        // A copy is returned under the lock, so callers can look through it while the player goes
        // on sending.
        std::lock_guard<std::mutex> guard(m_wire->mutex);
        return m_wire->sent;
    }
    std::vector<std::string> Urls()
    {
        std::lock_guard<std::mutex> guard(m_wire->mutex);
        return m_wire->urls;
    }
    uint32_t Status()
    {
        // Read on the core thread, where the status changes; Run carries an int, hence the two
        // casts.
        return static_cast<uint32_t>(Run([&] { return static_cast<int>(m_player->GetPlayStatus()); }));
    }
    void ServeWindow(int inFirst, int inLast, const std::vector<std::string>& inSegments)
    {
        // Segment i is made from file i % kHlsSegments, so a window can be longer than the set of
        // files. The playlist is written last, so that it does not name a segment before that one
        // is there.
        for (int i = inFirst; i <= inLast; ++i)
            HlsNginx().WriteFile(Folder() + "normal/seg" + std::to_string(i) + ".ts",
                                 ReadWholeFile(inSegments[i % kHlsSegments]));
        HlsNginx().WriteFile(Folder() + "normal/index.m3u8", HlsWindow(inFirst, inLast, "2", "\n"));
    }
    // Joined and playing with the newest two segments of the window queued.
    void PlayWindow(const std::vector<std::string>& inSegments = HlsSegmentPaths(), int inVideoType = 0)
    {
        for (const std::string& path : inSegments)
            ASSERT_FALSE(path.empty()) << "ffmpeg could not make the HLS segments";
        ServeWindow(0, 4, inSegments);
        Join(0, inVideoType);
        Receive(JoinAnswer());
        // Nothing is due later than now, so an advance of zero is enough to run the timers the
        // join answer set.
        m_thread.Advance(0);
        // Downloads take real time while the thread's clock stands still, so this waits by
        // polling. Ready means that the next pull is armed, no download is running and tags are
        // queued; one of these alone could also hold halfway through the window.
        ASSERT_TRUE(WaitUntil(
            [&] {
                // The puller belongs to the core thread, so all three conditions are read there in
                // one go.
                return Run([&] {
                           return m_player->Puller().IsPullTimerArmed() && !m_player->Puller().IsDownloading() &&
                                  !m_player->Puller().Tags().empty();
                       }) != 0;
            },
            20000));
    }

    std::unique_ptr<ScopedCoreConfig> m_config;
    flvtest::TempFolder m_cache;
    flvtest::TempFolder m_files;
    VodThread m_thread;
    QueueSink m_sink;
    // Held by the fixture, the player and every transport. A test can put a new record here for
    // its next player, and a transport left from the last one still writes into the old record.
    std::shared_ptr<SignallingWire> m_wire = std::make_shared<SignallingWire>();
    std::unique_ptr<WiredHlsPlayer> m_player;
    std::vector<int> m_joins;
    int m_join2 = 0;
    int m_reconnecting = 0;
    UserStatusRecord m_status;
};

// The name decides the kind, then the length is checked before the brackets. The shortest complete
// frame is the name and four characters: "joinresult({}" has 13 where 14 are needed and is short,
// while "joinresult({}]" has 14 and fails on its last bracket. An unknown name is a kind and no
// error.
TEST(HlsJsonpTest, FramesAreSplitByNameAndBraces)
{
    const struct {
        const char* frame;
        JsonpKind kind;
        JsonpError error;
        const char* json;
    } cases[] = {
        {"joinresult({\"result\":0})", JsonpKind::kJoinResult, JsonpError::kNone, "{\"result\":0}"},
        {"joinresult({})", JsonpKind::kJoinResult, JsonpError::kNone, "{}"},
        {"joinresult({}", JsonpKind::kJoinResult, JsonpError::kShort, ""},
        {"joinresult", JsonpKind::kJoinResult, JsonpError::kShort, ""},
        {"joinresult[{}])", JsonpKind::kJoinResult, JsonpError::kNoBraces, ""},
        {"joinresult({}]", JsonpKind::kJoinResult, JsonpError::kNoBraces, ""},
        {"metadata({\"data\":[]})", JsonpKind::kMetaData, JsonpError::kNone, "{\"data\":[]}"},
        {"metadata(x)", JsonpKind::kMetaData, JsonpError::kShort, ""},
        {"websocketok", JsonpKind::kUnknown, JsonpError::kNone, ""},
        {"", JsonpKind::kUnknown, JsonpError::kNone, ""},
    };
    for (const auto& c : cases) {
        const JsonpFrame frame = ReadJsonpFrame(c.frame);
        EXPECT_EQ(c.kind, frame.kind) << c.frame;
        EXPECT_EQ(c.error, frame.error) << c.frame;
        EXPECT_EQ(c.json, frame.json) << c.frame;
    }
}

// The whole value is replaced, quotes included, while the spacing around the colon stays. With no
// value after the key the mask is still added, and text without a session id passes unchanged.
TEST(HlsJsonpTest, SessionIdsAreMaskedForTheLog)
{
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"joinresult({\"result\":0,\"sessionid\":77,\"a\":1})", "joinresult({\"result\":0,\"sessionid\":***,\"a\":1})"},
        {"joinresult({\"sessionid\" : \"9\"})", "joinresult({\"sessionid\" : ***})"},
        {"x\"sessionid\":12", "x\"sessionid\":***"},
        {"{\"sessionid\"", "{\"sessionid\"***"},
        {"metadata({\"data\":[]})", "metadata({\"data\":[]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.logged, JsonpForLog(c.text)) << c.text;
}

TEST(HlsJsonpTest, JoinAnswerAndMetadataFields)
{
    HlsJoinAnswer answer;
    // 4000000000 does not fit a signed 32-bit number, whose largest value is 2147483647, but does
    // fit an unsigned one. The audio address is a number here and reads as empty without failing
    // the rest.
    ASSERT_TRUE(ReadHlsJoinAnswer("{\"result\":0,\"sessionid\":4000000000,\"streamurl\":\"/a/b.m3u8\","
                                  "\"lowvideourl\":\"/a/low.m3u8\",\"audioonlyurl\":5}",
                                  answer));
    EXPECT_EQ(0u, answer.result);
    EXPECT_EQ(4000000000u, answer.sessionId);
    EXPECT_EQ("/a/b.m3u8", answer.streamUrl);
    EXPECT_EQ("/a/low.m3u8", answer.lowVideoUrl);
    EXPECT_EQ("", answer.audioOnlyUrl);
    // Numbers that are no 32-bit count, or strings, count as missing.
    for (const char* json : {"{\"result\":-1}", "{\"result\":1e20}", "{\"result\":0.5}", "{\"result\":\"0\"}", "{}"}) {
        // A new answer for each text, so no value can be left over from the row before. The read
        // itself succeeds: a missing result is for the caller to judge, and just text that is no
        // complete JSON object returns false.
        HlsJoinAnswer other;
        ASSERT_TRUE(ReadHlsJoinAnswer(json, other)) << json;
        EXPECT_EQ(kJsonpNoNumber, other.result) << json;
    }
    EXPECT_FALSE(ReadHlsJoinAnswer("{\"result\":0", answer));
    EXPECT_FALSE(ReadHlsJoinAnswer("[0]", answer));

    HlsMetaData meta;
    // Of the three elements the bare 3 is skipped and two remain. The last one's type is a number,
    // so it is kept with an empty type.
    ASSERT_TRUE(ReadHlsMetaData("{\"timestamp\":12,\"data\":[{\"type\":\"a\",\"content\":\"<x/>\"},3,"
                                "{\"type\":1,\"content\":\"<y/>\"}]}",
                                meta));
    EXPECT_EQ(12u, meta.timestamp);
    EXPECT_TRUE(meta.hasData);
    ASSERT_EQ(2u, meta.items.size());
    EXPECT_EQ("a", meta.items[0].type);
    EXPECT_EQ("<x/>", meta.items[0].content);
    EXPECT_EQ("", meta.items[1].type);
    HlsMetaData noArray;
    // An object in place of the array is readable JSON, so the call succeeds and hasData alone
    // tells that there is nothing to go through.
    ASSERT_TRUE(ReadHlsMetaData("{\"data\":{}}", noArray));
    EXPECT_FALSE(noArray.hasData);
    EXPECT_EQ(kJsonpNoNumber, noArray.timestamp);
}

// A minimal owner for the test with a real socket, which needs nothing but the join codes.
class JoinCodes : public ILivePlayerOwner {
public:
    void OnJoin(int nResult) override { codes.push_back(nResult); }
    void OnReconnecting() override {}
    void SetUserStatus(const UserStatusRecord&) override {}
    std::vector<int> codes;
};

TEST(HlsLivePlayerWireTest, SignallingOpensARealWebSocketOnTheLivePort)
{
    WebSocketEchoPeer echo;
    ASSERT_TRUE(echo.Ok()) << echo.Error();
    ScopedCoreConfig config({"LiveHttpPort=" + std::to_string(echo.Port())});
    flvtest::TempFolder cache;
    VodThread thread;
    RoomRecordingSink sink;
    JoinCodes owner;
    std::unique_ptr<CHlsLivePlayer> player;
    thread.Run([&] {
        player = std::make_unique<CHlsLivePlayer>(1, 2, "u", "", 0, 0, 0, cache.Path(), 0, 0, 0);
        // The address names port 7, so the peer sees the open request only if the player swaps in
        // the live HTTP port from the settings.
        player->SetOwner(&owner, "ws://127.0.0.1:7/", "top", false, UserStatusRecord{});
        return player->Join(&sink, 1, "c", "n", "", 0, 0);
    });
    // The open happens in real time and the time-out on the manual clock. Waiting here first makes
    // sure the connection was there before the clock moves.
    EXPECT_TRUE(echo.WaitEvent("open /halvic_websocket"));
    // The echoed open command is no answer: the connect time-out decides.
    thread.Advance(CHlsLivePlayer::kConnectTimeoutMs);
    EXPECT_EQ((std::vector<int>{CHlsLivePlayer::kJoinTimeout}), owner.codes);
    thread.Run([&] {
        player.reset();
        return 0;
    });
    thread.Finish();
}

TEST_F(HlsLivePlayerTest, OpenCommandGoesToTheServerHostOnTheLivePort)
{
    Join();
    ASSERT_EQ(1u, Urls().size());
    // Scheme and port of the server address are dropped; the live HTTP port is the test's.
    EXPECT_EQ("ws://127.0.0.1:" + std::to_string(HlsNginx().Port()) + "/halvic_websocket", Urls()[0]);
    ASSERT_EQ(1u, Sent().size());
    // Spaces become plus signs and ampersands %26, in the class id of the path as well as in the
    // query. The failover value is the false given to SetOwner.
    EXPECT_EQ("open/conf+1?servicetype=3&topsvr=top+svr%261&siteid=11&userid=4242&username=Me+%26+you"
              "&userappdata=app%26data&failover=false&jointype=4",
              Sent()[0]);
    EXPECT_EQ(static_cast<uint32_t>(CHlsLivePlayer::STATUS_OPENING), Status());
}

TEST_F(HlsLivePlayerTest, JoinAnswerTable)
{
    // A frame that cannot be split leaves the status at opening, and one whose braces hold broken
    // JSON moves it to answered; both then wait for the time-out and code 9. Code 10 is for
    // answers that can be read but give no class: a result other than 0, a missing result, which
    // reads as kJsonpNoNumber, or an empty stream address.
    const struct {
        const char* name;
        std::string frame;
        uint32_t status;     // right after the frame
        int code;            // given to the owner, -1 none
        bool timedOut;       // the 3-second time-out decides
    } cases[] = {
        {"good", JoinAnswer(), CHlsLivePlayer::STATUS_PLAYING, 6, false},
        {"short", "joinresult({}", CHlsLivePlayer::STATUS_OPENING, 9, true},
        {"no braces", "joinresult[{\"result\":0}]", CHlsLivePlayer::STATUS_OPENING, 9, true},
        {"not json", "joinresult({\"result\":})", CHlsLivePlayer::STATUS_ANSWERED, 9, true},
        // The status timer leaves at once: the state is read after it.
        {"empty object", "joinresult({})", CHlsLivePlayer::STATUS_LEFT, 10, false},
        {"refused", "joinresult({\"result\":3,\"streamurl\":\"/a/b.m3u8\"})", CHlsLivePlayer::STATUS_LEFT, 10,
         false},
        {"no stream", "joinresult({\"result\":0,\"streamurl\":\"\"})", CHlsLivePlayer::STATUS_LEFT, 10, false},
        {"unknown", "hello({})", CHlsLivePlayer::STATUS_OPENING, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is used for all rows, so the codes of the row before are dropped and a new
        // player is made by Join.
        m_joins.clear();
        Join();
        Receive(c.frame);
        if (c.code != 10) {
            EXPECT_EQ(c.status, Status());
        }
        // Stops one millisecond before the limit: at 2999 ms no code may have come, and the step
        // to 3000 ms must bring it. In the other rows zero is enough for timers already due.
        m_thread.Advance(c.timedOut ? 2999 : 0);
        if (c.timedOut) {
            EXPECT_TRUE(m_joins.empty());
            m_thread.Advance(1);
        }
        ASSERT_EQ(1u, m_joins.size());
        EXPECT_EQ(c.code, m_joins[0]);
        if (c.code == 10) {
            EXPECT_EQ(c.status, Status());
        }
        Run([&] {
            m_player.reset();
            return 0;
        });
    }
}

TEST_F(HlsLivePlayerTest, GoodJoinSendsPlayAndFocusAndArmsTheMedia)
{
    Join();
    Receive(JoinAnswer());
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(3u, sent.size());
    // The value after t= is not known to the test, so the frame is checked by its start and by its
    // last 11 characters, the length of "&callback=?".
    EXPECT_EQ(0u, sent[1].find("play/conf+1?sessionid=77&t=")) << sent[1];
    EXPECT_EQ("&callback=?", sent[1].substr(sent[1].size() - 11));
    EXPECT_EQ("send/conf+1?sessionid=77&data=<?xml version=\"1.0\" encoding=\"utf-8\"?>"
              "<module name='ems'><focus userstatus='0' /></module>",
              sent[2]);
    Run([&] {
        // The stream address is split after its last slash: the folder becomes the prefix for
        // segment names, and the rest is the playlist. The host is the server's on the live port.
        EXPECT_EQ("http://127.0.0.1:" + std::to_string(HlsNginx().Port()) + Folder() + "normal/",
                  m_player->Puller().UrlPrefix());
        EXPECT_EQ("index.m3u8", m_player->Puller().M3u8());
        bool aac = false;
        EXPECT_EQ(RV_OK, m_player->GetSpeakerFlag(aac));
        EXPECT_TRUE(aac);
        return 0;
    });
    // A second answer is not one.
    Receive(JoinAnswer());
    EXPECT_EQ(3u, Sent().size());
    EXPECT_EQ((std::vector<int>{6}), m_joins);
}

TEST_F(HlsLivePlayerTest, RateOnePlaysTheLowStreamWhenThereIsOne)
{
    // The low stream needs both rate 1 and an address in the answer. Rate 1 with an empty address
    // falls back to the normal stream and does not fail the join.
    const struct {
        int rate;
        const char* low;
        const char* played;
    } cases[] = {{1, "low/index.m3u8", "low/"}, {1, "", "normal/"}, {0, "low/index.m3u8", "normal/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + c.low);
        Join(c.rate);
        Receive(JoinAnswer("normal/index.m3u8", c.low));
        Run([&] {
            EXPECT_EQ("http://127.0.0.1:" + std::to_string(HlsNginx().Port()) + Folder() + c.played,
                      m_player->Puller().UrlPrefix());
            m_player.reset();
            return 0;
        });
    }
}

TEST_F(HlsLivePlayerTest, RawModeHandsOverAnnexBUnits)
{
    // The 255 reaches the constructor as the video type and makes the player hand over video
    // undecoded.
    PlayWindow(HlsSegmentPaths(), 255);
    m_sink.Clear();
    for (int i = 0; i < 5; ++i)
        m_thread.Advance(CHlsLivePlayer::kAvTickMs);
    std::vector<std::string> video;
    for (const std::string& call : m_sink.Calls()) {
        if (call.rfind("OnVideoData|", 0) == 0)
            video.push_back(call);
    }
    // Without this the loop below would pass with no video at all.
    ASSERT_FALSE(video.empty());
    // Packed H.264 for the host: no picture size.
    for (const std::string& call : video)
        EXPECT_EQ("|0|0|0", call.substr(call.size() - 6)) << call;
}

TEST_F(HlsLivePlayerTest, ClosedVideoIsCachedAndCaughtUpUnseen)
{
    // The video is closed before the first tick, so pictures pile up undelivered while audio is
    // played. The record is cleared after closing and read after opening, and so covers the whole
    // closed stretch together with the catching up.
    PlayWindow();
    Run([&] { return m_player->CloseVideo(1); });
    m_sink.Clear();
    for (int i = 0; i < 5; ++i)
        m_thread.Advance(CHlsLivePlayer::kAvTickMs);
    Run([&] { return m_player->CloseVideo(0); });
    // The frames decoded while opening never reach the SDK; audio went on.
    bool audio = false;
    for (const std::string& call : m_sink.Calls()) {
        EXPECT_EQ(std::string::npos, call.find("OnVideoData|")) << call;
        audio = audio || call.rfind("OnAudioData|", 0) == 0;
    }
    EXPECT_TRUE(audio);
    // Opened again, the next frames are shown.
    m_thread.Advance(CHlsLivePlayer::kAvTickMs * 5);
    // Decoding does not finish with the tick that starts it, so the pictures are waited for in
    // real time.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& call : m_sink.Calls())
                if (call.rfind("OnVideoData|", 0) == 0)
                    return true;
            return false;
        },
        20000));
}

TEST_F(HlsLivePlayerTest, MetadataArraysReachTheModulesInOrder)
{
    Join();
    // Before the join answer room data are not read.
    Receive(Metadata({Module("usernum", "<usernum num=\"1\"/>")}));
    Receive(JoinAnswer());
    m_sink.Clear();
    // One frame with two elements, the first holding two modules. They are handled in reading
    // order, modules within an element first: user number, layout, then lottery.
    Receive(Metadata({Module("usernum", "<usernum num=\"3\"/>") + Module("layout", "<layout type=\"2\"/>"),
                      Module("lottery", "<lottery cmd=\"1\" info=\"go\"/>")},
                     9));
    // An element with an empty type, a "data" that is no array and broken XML do nothing.
    Receive("metadata({\"timestamp\":1,\"data\":[{\"type\":\"\",\"content\":\"<module name=\\\"usernum\\\">"
            "<usernum num=\\\"8\\\"/></module>\"},{\"type\":\"xml\",\"content\":\"<module\"}]})");
    Receive("metadata({\"timestamp\":1,\"data\":{\"type\":\"xml\"}})");
    Receive("metadata({\"timestamp\":1,\"data\":[{\"type\":\"xml\",\"content\":\"" +
            std::string("<module name=\\\"annotation\\\"><command id=\\\"1\\\"/></module>") + "\"}]})");
    // The annotation is passed on as XML written out anew from the parsed element, which explains
    // the space before the slash and the line break at the end.
    EXPECT_EQ((std::vector<std::string>{"OnOnlineNum|3", "OnModuleFocus|2", "OnLottery|1|go",
                                        "OnAnnotation|1|<command id=\"1\" />\n"}),
              m_sink.Calls());
}

TEST_F(HlsLivePlayerTest, ReactionsOfThisPlayer)
{
    Join();
    Receive(JoinAnswer());
    m_sink.Clear();
    size_t sent = Sent().size();
    // Returns the frames sent since its last call and moves the mark, so each frame is seen once.
    // Calling it without using the result drops what is pending.
    auto newlySent = [&] {
        const std::vector<std::string> all = Sent();
        std::vector<std::string> out(all.begin() + static_cast<long>(sent), all.end());
        sent = all.size();
        return out;
    };
    const std::string focus = "send/conf+1?sessionid=77&data=<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                              "<module name='ems'><focus userstatus='";
    const std::string rollcall = "send/conf+1?sessionid=77&data=<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<module name='ems'><rollcall userstatus='";
    // The rows share one joined player and its user status, so their order counts. The roll call
    // leaves 1024, the mute adds 128 for 1152, and the web audio invitation adds 2048 for 3200; a
    // moved row changes the numbers of those after it. Screen sharing is reported on change only,
    // and an element without isas is no change: true, true, none, true, false gives one 1 and one
    // 0.
    const struct {
        const char* name;
        std::vector<std::string> xml;
        std::vector<std::string> calls;
        std::vector<std::string> frames;
    } cases[] = {
        {"usernum only when changed",
         {Module("usernum", "<usernum num=\"4\"/>"), Module("usernum", "<usernum num=\"4\"/>"),
          Module("usernum", "<usernum num=\"5\"/>")},
         {"OnOnlineNum|4", "OnOnlineNum|5"},
         {}},
        {"screen sharing from isas",
         {Module("videoparam", "<videoparam isas=\"true\"/>"), Module("videoparam", "<videoparam isas=\"true\"/>"),
          Module("videoparam", "<videoparam/>"), Module("videoparam", "<videoparam isas=\"true\"/>"),
          Module("videoparam", "<videoparam isas=\"false\"/>")},
         {"OnScreenStatus|1", "OnScreenStatus|0"},
         {}},
        {"no pages", {Module("document", "<page content=\"1_1.swf\"/>"), Ems("type=\"fetchPage\" docId=\"1\" pageId=\"2\"")}, {}, {}},
        {"pause and resume", {Ems("type=\"pause\""), Ems("type=\"resume\"")}, {"OnPublish|0", "OnPublish|1"}, {}},
        {"public chat by groupid",
         {Ems("type=\"chat\" groupid=\"9\" sender=\"a\" senderId=\"5\" senderid=\"3\"", "hi"),
          Ems("type=\"chat\" group=\"1\" sender=\"a\" senderId=\"5\" senderid=\"3\"", "psst")},
         {"OnPublicChat|5|a|0|hi||3", "OnPrivateChat|5|a|0|psst||3"},
         {}},
        {"roll call of either kind",
         {Ems("type=\"rollCall\" timeout=\"30\""), Ems("type=\"rollCall2\" timeout=\"20\"")},
         {"OnRollCall|30", "OnRollCall|20"},
         {rollcall + "1024' /></module>", focus + "1024' /></module>", rollcall + "1024' /></module>",
          focus + "1024' /></module>"}},
        {"mute", {Ems("type=\"muteChat\" on=\"1\"")}, {"OnMute|1"}, {focus + "1152' /></module>"}},
        {"web audio", {Ems("type=\"webAudio\" cmd=\"invite\""), Ems("type=\"webAudio\" cmd=\"shout\"")},
         {"OnInvite|1|1"}, {focus + "3200' /></module>"}},
        {"roster disable list",
         {Ems("type=\"onRosterInfolist\"", "<RosterInfoDisable><roster id=\"7\" rostername=\"b\" notifytype=\"1\" "
                                           "chatuserid=\"8\" userRole=\"2\"/></RosterInfoDisable>")},
         {"OnUserStatus|7|b|1|8|2"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.Clear();
        for (const std::string& xml : c.xml)
            Receive(Metadata({xml}));
        EXPECT_EQ(c.calls, m_sink.Calls());
        EXPECT_EQ(c.frames, newlySent());
    }
    // Muted: chat and questions are refused and nothing is sent.
    Run([&] {
        // Relies on the mute row above, whose state still holds at this point.
        EXPECT_EQ(RV_ERROR_FAILURE, m_player->Chat("x", "", 5));
        EXPECT_EQ(RV_ERROR_FAILURE, m_player->ChatToAll("x", ""));
        EXPECT_EQ(RV_ERROR_FAILURE, m_player->Question("1", "x"));
        return 0;
    });
    EXPECT_TRUE(newlySent().empty());
    // Lifting the mute sends frames of its own; the call after it drops them, so that the
    // comparison below sees the chat alone.
    Receive(Metadata({Ems("type=\"muteChat\" on=\"0\"")}));
    newlySent();
    Run([&] { return m_player->ChatToAll("a<b", "<i>"); });
    // The chat text is escaped in place of a CDATA section.
    EXPECT_EQ((std::vector<std::string>{"send/conf+1?sessionid=77&data=<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                        "<module name=\"groupchat\" userid=\"0\"><ems type=\"chat\" sender=\"Me &amp; "
                                        "you\" senderId=\"4242\">a&lt;b<richtext><![CDATA[<i>]]></richtext></ems>"
                                        "</module>"}),
              newlySent());

    // An ejection ends the class once.
    m_sink.Clear();
    // The first ejection reports OnLeave with 2 and sets the status to left. The second arrives
    // after that and must add nothing.
    Receive(Metadata({Ems("type=\"ejectUser\"")}));
    EXPECT_EQ(static_cast<uint32_t>(CHlsLivePlayer::STATUS_LEFT), Status());
    Receive(Metadata({Ems("type=\"ejectdup\"")}));
    EXPECT_EQ((std::vector<std::string>{"OnLeave|2"}), m_sink.Calls());
}

TEST_F(HlsLivePlayerTest, CommandsAndInvitations)
{
    Join();
    Receive(JoinAnswer());
    const size_t before = Sent().size();
    // The status builds up from call to call: raising the hand gives 32768, the answered roll call
    // adds 512 for 33280, the missed one 1024 for 34304. Of the five invitation calls just one
    // focus frame comes out, and it repeats 34304, so they leave the status as it was. An
    // invitation command of 4 is refused.
    Run([&] {
        EXPECT_EQ(RV_OK, m_player->HandUp(1));
        EXPECT_EQ(RV_OK, m_player->HandleRollCall(1));
        EXPECT_EQ(RV_OK, m_player->HandleRollCall(0));
        EXPECT_EQ(RV_OK, m_player->HandleInvite(1, 1));  // sends nothing
        EXPECT_EQ(RV_OK, m_player->HandleInvite(2, 0));
        EXPECT_EQ(RV_OK, m_player->HandleInvite(3, 1));
        EXPECT_EQ(RV_ERROR_FAILURE, m_player->HandleInvite(4, 1));
        EXPECT_EQ(RV_OK, m_player->HandleInvite(1, 0));
        EXPECT_EQ(RV_OK, m_player->Question("q\"1", "why?"));
        EXPECT_EQ(RV_OK, m_player->VoteSubmit("<vote/>"));
        EXPECT_EQ(RV_OK, m_player->SetIdcId("x"));
        return 0;
    });
    const std::vector<std::string> all = Sent();
    std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
    const std::string prefix = "send/conf+1?sessionid=77&data=<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // The question's id stands in an attribute and its quote becomes &quot;, while the text goes
    // into CDATA unescaped. The vote is already XML and is sent as given, without a module around
    // it.
    EXPECT_EQ((std::vector<std::string>{
                  prefix + "<module name='ems'><focus userstatus='32768' /></module>",
                  prefix + "<module name='ems'><rollcall userstatus='33280' /></module>",
                  prefix + "<module name='ems'><rollcall userstatus='34304' /></module>",
                  prefix + "<module name='ems'><focus userstatus='34304' /></module>",
                  prefix + "<module name=\"qa\" userid=\"4242\"><qamsg id=\"q&quot;1\" name=\"Me &amp; you\">"
                           "<![CDATA[why?]]></qamsg></module>",
                  "send/conf+1?sessionid=77&data=<vote/>",
              }),
              sent);
}

TEST_F(HlsLivePlayerTest, ShareFileThatCannotStartOrWhileOneRunsFailsAtOnceForItsOwnUrlAndPath)
{
    const std::string big(96 * 1024, 'b');
    HlsNginx().WriteFile(Folder() + "big.bin", big);
    HlsNginx().WriteFile(Folder() + "small.txt", "small");
    Join();
    Receive(JoinAnswer());
    // The slow path keeps this download going long enough for the second request to meet it.
    const std::string first = HlsNginx().Url("/slow" + Folder() + "big.bin");
    const std::string second = HlsNginx().Url(Folder() + "small.txt");
    const std::string unusable = "ftp://127.0.0.1/notes.pdf";
    m_sink.Clear();
    // An address that cannot be started still returns RV_OK; the failure comes through the sink,
    // before the call is over. A request refused because another one runs returns a failure as
    // well as reporting it.
    EXPECT_EQ(RV_OK, Run([&] { return m_player->DownloadShareFile(unusable, m_files.File("notes.pdf")); }));
    EXPECT_EQ((std::vector<std::string>{"OnFileDownloaded|0|" + unusable + "|" + m_files.File("notes.pdf")}),
              m_sink.Calls());
    m_sink.Clear();
    // Both calls are made in one turn of the core thread, so it cannot handle the end of the first
    // download between them.
    Run([&] {
        EXPECT_EQ(RV_OK, m_player->DownloadShareFile(first, m_files.File("first.bin")));
        EXPECT_EQ(RV_ERROR_FAILURE, m_player->DownloadShareFile(second, m_files.File("second.txt")));
        return 0;
    });
    EXPECT_EQ((std::vector<std::string>{"OnFileDownloaded|0|" + second + "|" + m_files.File("second.txt")}),
              m_sink.Calls());
    // The refusal of the second file is already the first record, so the finished download is the
    // second one. It has to carry its own address and path.
    ASSERT_TRUE(m_sink.WaitCalls(2, 30000));
    EXPECT_EQ("OnFileDownloaded|1|" + first + "|" + m_files.File("first.bin"), m_sink.Calls()[1]);
    EXPECT_EQ(big, ReadWholeFile(m_files.File("first.bin")));
}

TEST_F(HlsLivePlayerTest, CacheFolderIsEmptiedOnlyWhenRemovable)
{
    {
        std::ofstream(m_cache.File("old.swf")) << "x";
        std::ofstream(m_config->Home() + "/keep.txt") << "x";
    }
    Run([&] {
        // Emptying happens on construction alone; neither player is attached or joined. The second
        // is given the settings' home folder, which it must not accept as a cache, so keep.txt has
        // to survive.
        WiredHlsPlayer emptied(m_wire, m_cache.Path(), 0);
        WiredHlsPlayer refused(m_wire, m_config->Home(), 0);
        return 0;
    });
    EXPECT_FALSE(std::ifstream(m_cache.File("old.swf")).good());
    EXPECT_TRUE(std::ifstream(m_config->Home() + "/keep.txt").good());
}

TEST_F(HlsLivePlayerTest, PlaysTheWindowAndRejoinsWhilePlaying)
{
    PlayWindow();
    // Audio and pictures come out on the A/V tick.
    for (int i = 0; i < 5; ++i)
        m_thread.Advance(CHlsLivePlayer::kAvTickMs);
    ASSERT_TRUE(WaitUntil(
        [&] {
            bool audio = false, video = false;
            for (const std::string& call : m_sink.Calls()) {
                audio = audio || call.rfind("OnAudioData|", 0) == 0;
                video = video || call.rfind("OnVideoData|", 0) == 0;
            }
            return audio && video;
        },
        20000));
    for (const std::string& call : m_sink.Calls()) {
        if (call.rfind("OnVideoData|", 0) == 0) {
            // Decoded pictures report their size, 160 by 120, where the raw mode gives zeros.
            EXPECT_NE(std::string::npos, call.find("|160|120|0")) << call;
        }
    }

    // The WebSocket goes while media are queued: they play on while the
    // player joins again. A full audio queue holds them meanwhile.
    m_sink.queued = 4;
    // Called as the WebSocket would on a network error. As tags are still queued, the player keeps
    // the media and opens a new connection.
    Run([&] {
        m_player->OnDisconnect(RV_ERROR_NETWORK_CONNECT_ERROR, nullptr);
        return 0;
    });
    // Attempts are at least a second apart (counted from the last one).
    m_thread.Advance(CHlsLivePlayer::kReconnectGapMs + 1);
    ASSERT_EQ(2u, Urls().size());
    // Tags must still be there although the second connection is under way. OnSend then stands for
    // its opening and brings out the open command with failover=true.
    Run([&] {
        EXPECT_TRUE(m_player->IsReconnectPlaying());
        EXPECT_FALSE(m_player->Puller().Tags().empty());
        m_player->OnSend(nullptr);
        return 0;
    });
    // With the audio queue empty again, media must come out before the new join answer has
    // arrived, which shows that playing does not wait for the signalling.
    m_sink.queued = 0;
    m_sink.Clear();
    m_thread.Advance(CHlsLivePlayer::kAvTickMs);
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Calls().empty(); }, 20000));
    EXPECT_NE(std::string::npos, Sent().back().find("&failover=true&jointype=4")) << Sent().back();
    Receive(JoinAnswer());
    // The rejoin is told through OnJoin2. The list of codes still holds only the first 6, and no
    // reconnecting was reported, because playing never stopped.
    EXPECT_EQ(1, m_join2);
    EXPECT_EQ((std::vector<int>{6}), m_joins);
    EXPECT_EQ(0, m_reconnecting);
    Run([&] {
        EXPECT_FALSE(m_player->IsReconnectPlaying());
        EXPECT_EQ(static_cast<uint32_t>(CHlsLivePlayer::STATUS_PLAYING), m_player->GetPlayStatus());
        EXPECT_EQ(1u, m_player->GetReconnectCount());
        return 0;
    });
}

TEST_F(HlsLivePlayerTest, DestroyedWhileDecodingLeavesNoDeadlock)
{
    PlayWindow(HlsLargeSegmentPaths());
    // Pictures are decoding on the task thread while the player goes: the
    // first tick starts the media clock, the next releases two seconds of
    // pictures at once.
    // Audio stays closed so that nothing else holds up the main thread.
    constexpr int kRounds = 8;
    // Where the decoding stands when the player goes differs from run to run, so one round would
    // show little. The last round makes no new player, and TearDown then resets an empty pointer.
    for (int round = 0; round < kRounds; ++round) {
        Run([&] { return m_player->CloseAudio(1); });
        m_thread.Advance(CHlsLivePlayer::kAvTickMs);
        m_thread.Advance(2000);
        // The player is destroyed on the core thread while the task thread may still hold a
        // picture. If the two waited for each other this Run would not return.
        Run([&] {
            m_player.reset();
            return 0;
        });
        EXPECT_FALSE(Run([&] { return m_player ? 1 : 0; }));
        if (round + 1 < kRounds) {
            // The next player starts with an empty record, apart from what transports of the last
            // one may still write.
            m_wire = std::make_shared<SignallingWire>();
            PlayWindow(HlsLargeSegmentPaths());
        }
    }
}

TEST_F(HlsLivePlayerTest, DrainedCloseLeavesWithReasonFour)
{
    Join();
    Receive(JoinAnswer());
    Run([&] {
        m_player->CloseAudio(1);
        return 0;
    });
    // This test serves no window, so nothing is queued to play out and the close can take effect
    // on the next tick.
    Receive(Metadata({Ems("type=\"close\"")}));
    // The server's close is no reason to reconnect.
    Run([&] {
        m_player->OnDisconnect(0, nullptr);
        return 0;
    });
    // Cleared before the tick, so the one expected record is the leave with reason 4. A single URL
    // at the end shows that the disconnect after the close opened no new connection.
    m_sink.Clear();
    m_thread.Advance(CHlsLivePlayer::kAvTickMs);
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Calls().empty(); }, 10000));
    EXPECT_EQ((std::vector<std::string>{"OnLeave|4"}), m_sink.Calls());
    EXPECT_EQ(static_cast<uint32_t>(CHlsLivePlayer::STATUS_LEFT), Status());
    EXPECT_EQ(1u, Urls().size());
}

}  // namespace
