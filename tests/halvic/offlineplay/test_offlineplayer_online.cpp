// The player on an online lecture: the session with the load balancer (a
// scripted peer that logs the queries) before or after the source is ready,
// its answers and failures, the CDN bases of nginx (one of them answering
// 404), the record XML parsed once its <conf> head is whole, the choice of
// FLV or HLS, and the position reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "offlineplay_test_support.h"
#include "player_test_support.h"
#include "resultcode.h"
#include "scripted_peer.h"

namespace player_online {

using optest::PlayerRun;
using optest::PlayerSettings;

// The load balancer and the scripted CDN base of the running test: each test
// has its own, so that no report of an earlier test takes an answer scripted
// for a later one, and no gate an earlier test opened stays open.
hvtest::ScriptedHttpPeer* g_balancer = nullptr;
// Both pointers are null outside a TestPeers scope, and the accessors below dereference them. A
// test therefore declares its TestPeers before it calls Online(), Answer() or either accessor.
hvtest::ScriptedHttpPeer* g_cdn = nullptr;
hvtest::ScriptedHttpPeer& Balancer() { return *g_balancer; }
// A CDN base whose answers are scripted.
hvtest::ScriptedHttpPeer& ScriptedCdn() { return *g_cdn; }

// A scope inside another (one round of a table) has peers of its own and
// gives the outer ones back at its end.
class TestPeers {
public:
    // The outer pointers are saved before the body replaces them, so scopes can be nested to any
    // depth as long as they end in reverse order, which local variables do.
    TestPeers() : m_outerBalancer(g_balancer), m_outerCdn(g_cdn)
    {
        g_balancer = &m_balancer;
        g_cdn = &m_cdn;
    }
    // The pointers are put back before the members are destroyed, so neither global is left
    // pointing at a peer that has gone.
    ~TestPeers()
    {
        g_balancer = m_outerBalancer;
        g_cdn = m_outerCdn;
    }

private:
    hvtest::ScriptedHttpPeer* m_outerBalancer;
    hvtest::ScriptedHttpPeer* m_outerCdn;
    hvtest::ScriptedHttpPeer m_balancer;
    hvtest::ScriptedHttpPeer m_cdn;
};

// One script serves one request and then closes the connection. A test that expects several
// requests queues one answer for each, in the order in which they should be given.
void Answer(hvtest::ScriptedHttpPeer& peer, const std::string& body, int status = 200)
{
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(hvtest::HttpAnswer(body, status)).Close());
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shared lecture served below "/cdn-a/<name>/", its record XML changed.
std::string ServeFlvLecture(const std::string& name, bool flvMode = true)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    const std::string folder = optest::Nginx().Root() + "/cdn-a/" + name + "/";
    // The folder is served first and its record XML overwritten afterwards; the other way round
    // the copy would put the original record back. Changing continue to "false" is what makes the
    // player choose FLV.
    hvtest::ServeLecture(lecture.folder, folder);
    std::string xml = ReadAll(lecture.xmlPath);
    if (flvMode)
        xml = std::regex_replace(xml, std::regex("continue=\"true\""), "continue=\"false\"");
    optest::Nginx().WriteFile("cdn-a/" + name + "/record.xml", xml);
    return optest::Nginx().Url("/cdn-a/" + name + "/record.xml");
}

// Takes the address of the balancer in force at the time of the call, so it must run inside the
// TestPeers scope whose balancer the player is to ask. The new cache folder keeps files of earlier
// plays out of the way.
PlayerSettings Online()
{
    PlayerSettings s;
    s.alb = Balancer().Url("/");
    s.cachePath = optest::NewFolder("cache");
    return s;
}

// Moves the clock until the condition holds, letting network answers in
// between (bounded).
bool Reach(PlayerRun& run, const std::function<bool()>& done, int steps = 800)
{
    // Each round first gives the network a short wait and then moves the clock by 50 ms, so the
    // default of 800 rounds covers 40 seconds of play. A condition that stays false turns this
    // into a plain delay: 40 rounds let two seconds pass.
    for (int i = 0; i < steps; ++i) {
        if (done() || run.sink.WaitFor(done, 25))
            return true;
        run.Step(50);
    }
    return done();
}

std::vector<std::string> NewRequests(size_t from)
{
    std::vector<std::string> all = Balancer().Requests();
    // The start is limited to the size of the list, so an index past the end gives an empty result
    // and not an invalid iterator.
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                    all.end());
}

std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

TEST(PlayerHandshake, TheSessionRequestNamesTheUserTheRecordAndTheHost)
{
    TestPeers peers;
    const size_t before = Balancer().Requests().size();
    // The answer is queued before Play, because the session request goes out as part of starting
    // the play.
    Answer(Balancer(), "77,TRUE");
    PlayerRun run(Online());
    // The arguments are chosen to be hard to pass on. The space and the '&' must be escaped, and
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change the last digit of hostid.
    ASSERT_EQ(run.Play(ServeFlvLecture("hs-a"), "conf 1&x", "t 1", 9007199254740993), 0);
    ASSERT_TRUE(Reach(run, [&] { return !run.sink.Inits().empty(); }));
    EXPECT_EQ(run.sink.Inits().size(), 1u);
    EXPECT_EQ(run.sink.Inits()[0].result, 0);
    // The answer "77,TRUE" splits at the comma into session 77 and the CDN flag, which is accepted
    // in capitals as well.
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return static_cast<int>(p.GetSessionID()); }), 77);
    EXPECT_TRUE(run.Call([](COfflinePlay& p) { return p.IsCdnEnabled() ? 1 : 0; }));
    const auto requests = NewRequests(before);
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(RequestLine(requests[0]),
              "GET /albcmd/license?needlicense=1&siteid=11&userid=22&username=li+lei&type=0&confid=conf+1%26x"
              "&checknet=true&hostid=9007199254740993 HTTP/1.1");
}

struct SessionCase {
    const char* name;
    std::vector<std::pair<std::string, int>> answers;  // body, status
    int init;                                          // the host's OnInit result
    // The session and the CDN flag are compared only where init is 0. In the failing cases the
    // test checks instead that the player has let go of its source.
    uint32_t session;
    bool cdn;
};

// Lets googletest print the name of a failing case in place of the raw bytes of the struct.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class PlayerSessionAnswers : public ::testing::TestWithParam<SessionCase> {};

TEST_P(PlayerSessionAnswers, ReachTheHostOnce)
{
    TestPeers peers;
    const SessionCase& c = GetParam();
    const size_t before = Balancer().Requests().size();
    for (const auto& [body, status] : c.answers)
        Answer(Balancer(), body, status);
    PlayerRun run(Online());
    ASSERT_EQ(run.Play(ServeFlvLecture(std::string("sa-") + c.name)), 0);
    ASSERT_TRUE(Reach(run, [&] { return !run.sink.Inits().empty(); }));
    // Nothing more comes later.
    Reach(run, [] { return false; }, 40);
    ASSERT_EQ(run.sink.Inits().size(), 1u);
    EXPECT_EQ(run.sink.Inits()[0].result, c.init);
    size_t sessions = 0;
    // Position reports go to the same balancer, so the requests are filtered by type 0. Their
    // number must equal the number of scripted answers: one more would be a needless retry, one
    // fewer a retry not made.
    for (const std::string& r : NewRequests(before))
        sessions += r.find("&type=0&") != std::string::npos ? 1 : 0;
    EXPECT_EQ(sessions, c.answers.size());
    if (c.init == 0) {
        EXPECT_EQ(run.Call([](COfflinePlay& p) { return static_cast<int>(p.GetSessionID()); }),
                  static_cast<int>(c.session));
        EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.IsCdnEnabled() ? 1 : 0; }), c.cdn ? 1 : 0);
    } else {
        EXPECT_FALSE(run.Call([](COfflinePlay& p) { return p.HasSource() ? 1 : 0; }));
    }
}

// The answer "-1,true" tells the player to ask again. Busy(1, "78,true") gives two answers, a busy
// one and then session 78, while Busy(10) with no last answer gives ten busy ones.
std::vector<std::pair<std::string, int>> Busy(int times, const std::string& last = "")
{
    std::vector<std::pair<std::string, int>> answers(static_cast<size_t>(times), {"-1,true", 200});
    if (!last.empty())
        answers.push_back({last, 200});
    return answers;
}

// An answer without a comma gives a session with CDN switching off. The number 1 is not taken as a
// session but reported as a parameter error. After a tenth busy answer the player stops asking and
// reports a failed request.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerSessionAnswers,
    ::testing::Values(SessionCase{"upper", {{"77,TRUE", 200}}, 0, 77, true},
                      SessionCase{"nocomma", {{"5", 200}}, 0, 5, false},
                      SessionCase{"busythenok", Busy(1, "78,true"), 0, 78, true},
                      SessionCase{"parameter", {{"1,true", 200}}, COfflinePlay::INIT_PARAMETER_ERROR, 0, true},
                      SessionCase{"status500", {{"oops", 500}}, COfflinePlay::INIT_REQUEST_FAILED, 0, false},
                      SessionCase{"tenbusy", Busy(10), COfflinePlay::INIT_REQUEST_FAILED, 0, false}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

TEST(PlayerHandshake, TheSourceReadyBeforeTheSessionWaitsForIt)
{
    TestPeers peers;
    // The gate holds the answer back after the request has been read, so the session stays open
    // while the source gets ready. This fixes an order that the network would otherwise decide.
    Balancer().AddScript(hvtest::HttpScript().ReadRequest().WaitGate(56).Send(hvtest::HttpAnswer("79,false")).Close());
    PlayerRun run(Online());
    ASSERT_EQ(run.Play(ServeFlvLecture("hs-before")), 0);
    ASSERT_TRUE(Reach(run, [&] { return run.Call([](COfflinePlay& p) { return p.IsSourceReady() ? 1 : 0; }) != 0; }));
    EXPECT_TRUE(run.sink.Inits().empty()) << "no OnInit before the session";
    Balancer().OpenGate(56);
    // The clock is not moved here: the session's answer alone must bring the waiting OnInit.
    ASSERT_TRUE(run.sink.WaitFor([&] { return !run.sink.Inits().empty(); }));
    EXPECT_EQ(run.sink.Inits()[0].result, 0);
    EXPECT_EQ(run.sink.Inits().size(), 1u);
}

TEST(PlayerHandshake, ASessionThatCannotEvenBeAskedForGivesEight)
{
    TestPeers peers;
    PlayerSettings s = Online();
    s.alb.clear();  // the request has no host: it never starts
    PlayerRun run(s);
    ASSERT_EQ(run.Play(ServeFlvLecture("hs-nohost")), 0);
    // Play itself returns 0, and the failure is already at the host when it returns. The test
    // therefore looks at once, without moving the clock.
    ASSERT_EQ(run.sink.Inits().size(), 1u);
    EXPECT_EQ(run.sink.Inits()[0].result, COfflinePlay::INIT_REQUEST_FAILED);
}

TEST(PlayerHandshake, RefusalsOfAnOnlinePlay)
{
    TestPeers peers;
    // Without a cache folder an online play is refused at once, and so is an address that ends in
    // '/', since it names no record file. Both come back as the result of Play and not as an
    // OnInit.
    PlayerSettings noCache = Online();
    noCache.cachePath.clear();
    PlayerRun run(noCache);
    EXPECT_EQ(run.Play(optest::Nginx().Url("/x/record.xml")), RV_ERROR_FAILURE);
    PlayerRun other(Online());
    EXPECT_EQ(other.Play("http://127.0.0.1:1/"), RV_ERROR_FAILURE) << "no file part";
    EXPECT_TRUE(run.sink.Inits().empty());
    EXPECT_TRUE(other.sink.Inits().empty());
}

TEST(PlayerOnline, TheCdnListGivesTheBasesWithTheServingOneFirst)
{
    TestPeers peers;
    Answer(Balancer(), "80,false");
    PlayerRun run(Online());
    const std::string url = ServeFlvLecture("cdn-list");
    const std::string a = optest::Nginx().Url("/cdn-a/");
    const std::string list = "[{\"cdn\":\"http://127.0.0.9/x\"},{\"cdn\":\"" + a + "\"},{\"cdn\":\"\"},{\"other\":1}]";
    ASSERT_EQ(run.Play(url, "r", "t", 0, 0, list), 0);
    const auto bases = run.Call([](COfflinePlay& p) { return static_cast<int>(p.GetBaseUrls().size()); });
    ASSERT_EQ(bases, 2);
    std::vector<std::string> got;
    // The list is copied inside Call, on the player's side, and compared afterwards on the test's
    // own thread.
    run.Call([&](COfflinePlay& p) {
        got = p.GetBaseUrls();
        return 0;
    });
    EXPECT_EQ(got[0], a + "cdn-list/");
    EXPECT_EQ(got[1], "http://127.0.0.9/x/cdn-list/");
    ASSERT_TRUE(Reach(run, [&] { return !run.sink.Inits().empty(); }));
    EXPECT_EQ(run.sink.Inits()[0].result, 0);
}

TEST(PlayerOnline, AListThatIsNoArrayOrMatchesNothingLeavesTheRecordBase)
{
    TestPeers peers;
    // The three lists are an object in place of an array, an array in which no address matches the
    // record's URL, and text that is not JSON. In each case the record's own folder is the single
    // base left.
    for (const std::string list : {"{\"cdn\":\"http://a/\"}", "[{\"cdn\":\"http://127.0.0.9/\"}]", "not json"}) {
        // Declared before the player of this round, so that the player is destroyed while the
        // peers it talks to still exist.
        TestPeers each;
        PlayerRun run(Online());
        Answer(Balancer(), "81,false");
        const std::string url = ServeFlvLecture("cdn-none");
        ASSERT_EQ(run.Play(url, "r", "t", 0, 0, list), 0);
        std::vector<std::string> got;
        run.Call([&](COfflinePlay& p) {
            got = p.GetBaseUrls();
            return 0;
        });
        EXPECT_EQ(got, std::vector<std::string>{optest::Nginx().Url("/cdn-a/cdn-none/")}) << list;
        ASSERT_TRUE(Reach(run, [&] { return !run.sink.Inits().empty(); }));
    }
}

// The first base answers 404 once the session's CDN flag is known.
void Cdn404Case(bool cdnOn)
{
    TestPeers peers;
    const std::string name = cdnOn ? "cdn404-on" : "cdn404-off";
    ServeFlvLecture(name);
    // The log of nginx is shared by the tests, so the count of requests starts from its present
    // length.
    const size_t nginxBefore = optest::Nginx().AccessLog().size();
    // The 404 is held at the gate until the session is ready. If it came earlier, the player would
    // not yet know whether it may switch to the next base, and the result would depend on timing.
    ScriptedCdn().AddScript(
        hvtest::HttpScript().ReadRequest().WaitGate(cdnOn ? 1 : 2).Send(hvtest::HttpAnswer("gone", 404)).Close());
    Answer(Balancer(), cdnOn ? "82,true" : "82,false");
    PlayerRun run(Online());
    const std::string base = ScriptedCdn().Url("/");
    const std::string list = "[{\"cdn\":\"" + base + "\"},{\"cdn\":\"" + optest::Nginx().Url("/cdn-a/") + "\"}]";
    ASSERT_EQ(run.Play(base + name + "/record.xml", "r", "t", 0, 0, list), 0);
    ASSERT_TRUE(Reach(run, [&] { return run.Call([](COfflinePlay& p) { return p.IsSessionReady() ? 1 : 0; }); }));
    ScriptedCdn().OpenGate(cdnOn ? 1 : 2);
    ASSERT_TRUE(Reach(run, [&] { return !run.sink.Inits().empty(); }));
    // nginx writes a request's log line after its answer.
    const auto fetchedSoFar = [&] {
        const auto log = optest::Nginx().AccessLog();
        return hvtest::CountRequests(
            std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(nginxBefore), log.end()),
            "/cdn-a/" + name + "/record.xml");
    };
    // With switching on, one line is due and is waited for. With switching off no request should
    // come, so there is nothing to wait for and the count is read directly.
    if (cdnOn)
        hvtest::WaitUntil([&] { return fetchedSoFar() >= 1; }, 10000);
    const int fetched = fetchedSoFar();
    if (cdnOn) {
        EXPECT_EQ(run.sink.Inits()[0].result, 0);
        EXPECT_EQ(fetched, 1);
    } else {
        EXPECT_EQ(run.sink.Inits()[0].result, COfflinePlay::INIT_REQUEST_FAILED);
        EXPECT_EQ(fetched, 0);
    }
    EXPECT_EQ(run.sink.Inits().size(), 1u);
}

TEST(PlayerOnline, A404MovesToTheNextBaseOnlyWithCdnSwitchingOn)
{
    Cdn404Case(true);
    Cdn404Case(false);
}

TEST(PlayerOnline, TheRecordIsParsedOnceItsConfHeadIsWholeNotAtFiveHundredBytes)
{
    TestPeers peers;
    // A 600-byte head: the playlist attributes come after byte 512.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf title=\"" + std::string(480, 'x') +
                      "\" duration=\"7.0004\" starttime=\"2020-03-04 10:00:00\" videowidth=\"64\" videoheight=\"48\""
                      " hls=\"hls/index.m3u8\" hlsaudioonly=\"hls/audio.m3u8\" kbps=\"300\" continue=\"true\">\n";
    ASSERT_GT(xml.size(), 600u);
    xml += "<module name=\"chat\"></module>\n</conf>\n";
    const std::string answer = hvtest::HttpAnswer(xml);
    // The split is counted from the start of the body, which is why the length of the HTTP header
    // and its closing blank line is added to the 520 bytes.
    const size_t split = answer.find("\r\n\r\n") + 4 + 520;
    ScriptedCdn().AddScript(hvtest::HttpScript()
                                .ReadRequest()
                                .Send(answer.substr(0, split))
                                .WaitGate(3)
                                .Send(answer.substr(split))
                                .Close());
    Answer(Balancer(), "83,false");
    PlayerRun run(Online());
    ASSERT_EQ(run.Play(ScriptedCdn().Url("/head/record.xml")), 0);
    // Once the peer has read the request, ten rounds of the clock give the first part time to
    // arrive. The check that nothing was parsed would mean little if no bytes had reached the
    // player.
    ASSERT_TRUE(ScriptedCdn().WaitBytesRead(1));
    Reach(run, [] { return false; }, 10);
    EXPECT_FALSE(run.Call([](COfflinePlay& p) { return p.IsXmlParsed() ? 1 : 0; })) << "parsed at 520 bytes";
    ScriptedCdn().OpenGate(3);
    ASSERT_TRUE(Reach(run, [&] { return run.Call([](COfflinePlay& p) { return p.IsXmlParsed() ? 1 : 0; }); }));
    // A record without playlists selects FLV, so HLS mode shows that the attributes behind the
    // split were seen. The duration of 7.0004 seconds becomes 7000 ms.
    EXPECT_FALSE(run.Call([](COfflinePlay& p) { return p.IsFlvMode() ? 1 : 0; })) << "the playlists were read";
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return static_cast<int>(p.GetTotalTime()); }), 7000);
}

TEST(PlayerOnline, TheRecordChoosesFlvOrHls)
{
    TestPeers peers;
    struct Case {
        std::string change;  // regex, replacement
        std::string with;
        bool flv;
    };
    // The first row replaces the attribute by itself and is the HLS baseline. The others change
    // one thing each, and each is enough for FLV: continue set to false, a start time in 2014, or
    // empty playlists. A pattern that did not match would leave the record unchanged and fail its
    // row.
    const std::vector<Case> cases = {
        {"continue=\"true\"", "continue=\"true\"", false},
        {"continue=\"true\"", "continue=\"false\"", true},
        {"starttime=\"2020-03-04 10:00:00\"", "starttime=\"2014-12-31 10:00:00\"", true},
        {"hls=\"index.m3u8\" hlsaudioonly=\"audio.m3u8\"", "hls=\"\" hlsaudioonly=\"\"", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "mode" + std::to_string(++n);
        ServeFlvLecture(name, false);
        const std::string xml = std::regex_replace(ReadAll(optest::AacLecture().xmlPath), std::regex(c.change), c.with);
        optest::Nginx().WriteFile("cdn-a/" + name + "/record.xml", xml);
        TestPeers each;
        Answer(Balancer(), "84,false");
        PlayerRun run(Online());
        ASSERT_EQ(run.Play(optest::Nginx().Url("/cdn-a/" + name + "/record.xml")), 0);
        ASSERT_TRUE(Reach(run, [&] { return run.Call([](COfflinePlay& p) { return p.IsXmlParsed() ? 1 : 0; }); }));
        EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.IsFlvMode() ? 1 : 0; }), c.flv ? 1 : 0) << c.with;
        EXPECT_TRUE(run.Call([](COfflinePlay& p) { return p.HasSource() ? 1 : 0; }));
    }
}

struct ReportValues {
    int type = 0;
    uint32_t session = 0;
    std::string tid;
    uint32_t t = 0, d = 0, v = 0, pos = 0;
};

std::vector<ReportValues> Reports(size_t from)
{
    std::vector<ReportValues> out;
    // Type is limited to 1 and 2, which leaves out the session requests. Inside "other" the '='
    // signs arrive as %3d while the commas stay as they are, so the tid is read up to the next
    // comma.
    const std::regex form("&confid=([^&]*)&type=([12])&sessionid=([0-9]+)&other=tid%3d([^,]*),t%3d([0-9]+),"
                          "d%3d([0-9]+),v%3d([0-9]+),pos%3d([0-9]+)");
    for (const std::string& r : NewRequests(from)) {
        std::smatch m;
        // The match keeps iterators into this string, so it needs a name and must live until the
        // values have been taken out.
        const std::string line = RequestLine(r);
        if (!std::regex_search(line, m, form))
            continue;
        out.push_back({std::stoi(m[2]), static_cast<uint32_t>(std::stoul(m[3])), m[4],
                       static_cast<uint32_t>(std::stoul(m[5])), static_cast<uint32_t>(std::stoul(m[6])),
                       static_cast<uint32_t>(std::stoul(m[7])), static_cast<uint32_t>(std::stoul(m[8]))});
    }
    return out;
}

TEST(PlayerOnline, ReportsGoEveryFifteenSecondsAndAtTheEnd)
{
    TestPeers peers;
    const size_t before = Balancer().Requests().size();
    Answer(Balancer(), "85,false");
    // The later requests are position reports, and each uses up one answer. Eight are more than
    // the three reports expected, so a surplus report would still be answered and then be caught
    // by the count.
    for (int i = 0; i < 8; ++i)
        Answer(Balancer(), "");
    PlayerRun run(Online());
    ASSERT_EQ(run.Play(ServeFlvLecture("reports"), "rec 9", "tid/1"), 0);
    ASSERT_TRUE(Reach(run, [&] { return !run.sink.Inits().empty(); }));
    ASSERT_TRUE(Balancer().WaitRequests(before + 2));
    ASSERT_EQ(Reports(before).size(), 1u) << "the start report";
    // Two seconds played, then paused until the next report at fifteen.
    for (int i = 0; i < 40; ++i)
        run.Step(50);
    ASSERT_EQ(run.Call([](COfflinePlay& p) { return p.Pause(); }), 0);
    for (int i = 0; i < 260; ++i)
        run.Step(50);
    ASSERT_TRUE(Balancer().WaitRequests(before + 3));
    // A seek back adds nothing to the time played.
    ASSERT_EQ(run.Call([](COfflinePlay& p) { return p.Seek1(300); }), 0);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.Stop(); }), 0);
    ASSERT_TRUE(Balancer().WaitRequests(before + 4));
    const auto reports = Reports(before);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].type, 1);
    EXPECT_EQ(reports[1].type, 1);
    EXPECT_EQ(reports[2].type, 2);
    for (const ReportValues& r : reports) {
        EXPECT_EQ(r.session, 85u);
        EXPECT_EQ(r.tid, "tid%2F1");
        EXPECT_EQ(r.v, optest::AacLecture().durationMs);
    }
    EXPECT_EQ(reports[0].d, 0u);
    EXPECT_GE(reports[1].t, 15000u);
    EXPECT_GT(reports[1].pos, 0u);
    // Played from 0 without a jump, d and pos are equal, though t has gone on through the pause.
    // After the seek back pos is smaller in the last report, while d keeps its value.
    EXPECT_EQ(reports[1].d, reports[1].pos) << "played forward from 0";
    EXPECT_LT(reports[2].pos, reports[1].pos);
    EXPECT_EQ(reports[2].d, reports[1].d);
}

}  // namespace player_online

namespace player_online {

TEST(PlayerOnline, EveryPlayBuildsItsOwnBaseList)
{
    TestPeers peers;
    // Two plays follow, and each asks for a session of its own, so two answers are queued.
    Answer(Balancer(), "86,false");
    Answer(Balancer(), "87,false");
    PlayerRun run(Online());
    const std::string a = optest::Nginx().Url("/cdn-a/");
    const std::string list = "[{\"cdn\":\"http://127.0.0.9/\"},{\"cdn\":\"" + a + "\"}]";
    ASSERT_EQ(run.Play(ServeFlvLecture("bases-1"), "r", "t", 0, 0, list), 0);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return static_cast<int>(p.GetBaseUrls().size()); }), 2);
    ASSERT_EQ(run.Call([](COfflinePlay& p) { return p.Stop(); }), 0);
    // Another lecture without a list: its own base alone, not the earlier list.
    ASSERT_EQ(run.Play(ServeFlvLecture("bases-2")), 0);
    std::vector<std::string> got;
    run.Call([&](COfflinePlay& p) {
        got = p.GetBaseUrls();
        return 0;
    });
    // The second play gets no list. Bases kept from the first one would show here as extra entries
    // or as addresses of the wrong lecture.
    EXPECT_EQ(got, std::vector<std::string>{a + "bases-2/"});
}

}  // namespace player_online

namespace player_online {

TEST(PlayerHandshake, PlayingTheSameLectureAgainKeepsTheHostsOneOnInit)
{
    TestPeers peers;
    // The session's answer waits at the gate, so the missing record is the first failure to reach
    // the player. The "1,true" sent later is the answer that means a parameter error.
    Balancer().AddScript(hvtest::HttpScript().ReadRequest().WaitGate(57).Send(hvtest::HttpAnswer("1,true")).Close());
    PlayerRun run(Online());
    const std::string missing = optest::Nginx().Url("/cdn-a/missing/record.xml");
    ASSERT_EQ(run.Play(missing), 0);
    // The record is not there: the host hears 8 while the session is still out.
    ASSERT_TRUE(run.sink.WaitFor([&] { return !run.sink.Inits().empty(); }));
    EXPECT_EQ(run.sink.Inits()[0].result, COfflinePlay::INIT_REQUEST_FAILED);
    // The same address is still the current one, so this Play returns 0 and must not clear the
    // note that the host has been told. If it did, the late answer would cause a second OnInit.
    ASSERT_EQ(run.Play(missing), 0);
    // The late parameter error finds the host told already.
    Balancer().OpenGate(57);
    // The script has ended, so the answer is on its way. The 20 rounds after it give the player a
    // second of clock time to act on it before the count is checked.
    ASSERT_TRUE(Balancer().WaitFinished(1));
    Reach(run, [] { return false; }, 20);
    EXPECT_EQ(run.sink.Inits().size(), 1u);
}

}  // namespace player_online
