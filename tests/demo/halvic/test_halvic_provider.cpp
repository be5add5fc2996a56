// The demo's Halvic provider: its addresses, the service's answers and
// request log, the lecture its nginx serves, and the program around it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "demo/halvic/HalvicProvider.h"
#include "demo/live/LiveFeed.h"
#include "demo/live/RtmpLiveSource.h"
#include "demo/live/PeerProcess.h"
#include "demo/live/ProgramRunner.h"
#include "tests/halvic/peers/program_provider.h"

namespace {

// Drives the demo's provider from the outside, over HTTP, over TLS with the site's own CA and over
// RTMP through ffprobe, and then tests the process helpers beneath it. The provider's tests all
// reach it through this function, and the request helpers take their ports from it. Its logs and
// session ids carry on from test to test, so the tests compare against a count or id taken first
// instead of fixed totals. The LiveFeed and PeerProcess tests start processes of their own,
// because they kill, hold or stop them.
demo::HalvicProvider& Provider() { return hvtest::ProgramProviderWithLiveClass(); }

httplib::Result Get(uint16_t port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    // The paths are sent as written: the client would turn '+' into "%2B".
    client.set_url_encode(false);
    // When no connection comes about the result is empty, so callers test it before they read the
    // status or body.
    return client.Get(path);
}

// Folds an answer into one string such as "404 not found" for a single comparison. A failed
// connection becomes "no answer", which then shows up in the failure message.
std::string Service(const std::string& pathAndQuery) {
    const auto result = Get(Provider().ServicePort(), pathAndQuery);
    return result ? std::to_string(result->status) + " " + result->body : "no answer";
}

// The site over TLS, its certificate checked against the site's own CA.
httplib::Result SiteRequest(const std::string& method, const std::string& path, const std::string& body = {}) {
    demo::HalvicSite& site = Provider().Site();
    httplib::SSLClient client("127.0.0.1", site.Port());
    client.set_ca_cert_path(site.CaFile().c_str());
    // The request fails unless the certificate chains to the CA file set above, so each site test
    // also proves that the two belong together.
    client.enable_server_certificate_verification(true);
    client.set_url_encode(false);
    // Anything but "POST" is sent as a GET, and the body is then dropped.
    return method == "POST" ? client.Post(path.c_str(), body, "text/xml") : client.Get(path.c_str());
}

TEST(HalvicProviderSite, TheRecordedRoomIsTheLectureTheProviderServes) {
    demo::HalvicProvider& provider = Provider();
    const auto access = SiteRequest("GET", "/webcast/site/accessVodInfo?number=3001&domain=x");
    ASSERT_TRUE(access);
    // Room number 3001 leads to the id "demo-1", which the login below asks for.
    EXPECT_NE(access->body.find("\"vodId\":\"demo-1\""), std::string::npos) << access->body;
    EXPECT_NE(access->body.find("\"ipad\":1"), std::string::npos) << access->body;

    const auto login = SiteRequest("GET", "/webcast/site/loginVodEnhanced?vodId=demo-1&password=demo-vod&k=&download=false");
    ASSERT_TRUE(login);
    const std::string& body = login->body;
    EXPECT_NE(body.find("\"result\":1"), std::string::npos) << body;
    // The login has to send the player to this very provider, so the expected addresses are built
    // from the ports it reports at run time.
    EXPECT_NE(body.find("\"xmlUrl\":\"" + provider.RecordXmlUrl() + "\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"connectSvr\":\"127.0.0.1:" + std::to_string(provider.ServicePort()) + "\""),
              std::string::npos) << body;
    EXPECT_NE(body.find("\"cdnList\":[{\"cdn\":\"http://127.0.0.1:" + std::to_string(provider.MediaPort()) + "/cdn/\"}]"),
              std::string::npos) << body;
    EXPECT_NE(body.find("\"hostId\":" + std::to_string(demo::HalvicProvider::kLectureHostId)), std::string::npos) << body;

    const auto wrong = SiteRequest("GET", "/webcast/site/loginVod?vodId=demo-1&password=nope");
    ASSERT_TRUE(wrong);
    // The whole body is compared, so a refused login must not carry any of the lecture's
    // addresses.
    EXPECT_EQ(wrong->body, "{\"result\":4}");
}

TEST(HalvicProviderSite, TheClientApiAnswersTheLecturesHistoryPages) {
    // Asks for one page of the chat history; only the page number differs between the calls.
    const auto chat = [](int page) {
        const auto answer = SiteRequest(
            "POST", "/clientapi/apichannel?sc=0",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><chatHistory  siteid=\"9001\" confid=\"demo-1\" "
            "userid=\"1\" live=\"false\" page=\"" + std::to_string(page) + "\"></chatHistory>");
        return answer ? answer->body : std::string("no answer");
    };
    const std::string first = chat(1);
    // more="true" is what tells a client to ask for page 2. The message "1 < 2 & 3" has to arrive
    // escaped, or the answer would not be well-formed XML.
    EXPECT_NE(first.find("<chatHistoryResponse><chatlist more=\"true\" page=\"1\"><chat sender=\"小明\" time=\"5.5\">"
                         "第1条消息</chat><chat sender=\"王老师\" time=\"8.5\">1 &lt; 2 &amp; 3</chat>"),
              std::string::npos) << first;
    // Page 2 is the last with messages, and page 3 lies past the end: it gets an empty list, not
    // an error.
    EXPECT_NE(chat(2).find("<chatlist more=\"false\" page=\"2\"><chat"), std::string::npos);
    EXPECT_NE(chat(3).find("<chatlist more=\"false\" page=\"3\"></chatlist>"), std::string::npos);

    const auto qa = SiteRequest("POST", "/clientapi/apichannel?sc=0",
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?><qaHistory  siteid=\"9001\" "
                                "confid=\"demo-1\" userid=\"1\" live=\"false\"  page=\"1\"></qaHistory>");
    ASSERT_TRUE(qa);
    EXPECT_EQ(qa->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    // The qalist element closes itself, and the qa elements follow it as siblings and not as its
    // children.
    EXPECT_NE(qa->body.find("<qaHistoryResponse><qalist more=\"false\" page=\"1\"/><qa id=\"1\""), std::string::npos)
        << qa->body;
    const auto other = SiteRequest("POST", "/clientapi/apichannel?sc=0",
                                   "<qaHistory confid=\"demo-9\" page=\"1\"></qaHistory>");
    ASSERT_TRUE(other);
    // The space in "<qa " matters: without it the search would also hit "<qalist" and
    // "<qaHistoryResponse".
    EXPECT_EQ(other->body.find("<qa "), std::string::npos);
}

TEST(HalvicProvider, AddressesNameItsTwoLoopbackServers) {
    demo::HalvicProvider& provider = Provider();
    // No client can connect to port 0, so the address checks below would mean nothing with it.
    ASSERT_NE(provider.ServicePort(), 0);
    ASSERT_NE(provider.MediaPort(), 0);
    EXPECT_NE(provider.ServicePort(), provider.MediaPort());
    EXPECT_EQ(provider.ServiceUrl(), "http://127.0.0.1:" + std::to_string(provider.ServicePort()) + "/");
    EXPECT_EQ(provider.RecordXmlUrl(),
              "http://127.0.0.1:" + std::to_string(provider.MediaPort()) + "/cdn/demo-1/record.xml");
}

TEST(HalvicProvider, ServesTheDemoLectureUnderCdn) {
    demo::HalvicProvider& provider = Provider();
    const hvtest::Lecture& lecture = provider.Lecture();
    ASSERT_FALSE(lecture.xmlPath.empty());
    // Only this test asks for the lecture; others ask the same server for
    // the live class's pages.
    const size_t before = provider.WaitMediaLog(0).size();
    const auto xml = Get(provider.MediaPort(), "/cdn/demo-1/record.xml");
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->status, 200);
    EXPECT_EQ(xml->body, lecture.xml);
    // Online players read it as FLV: no HLS playlists are named.
    const std::string head = xml->body.substr(0, xml->body.find('>', xml->body.find("<conf")));
    // Only the opening conf tag is searched; pages may name their own playlists, as the loop below
    // fetches one.
    EXPECT_EQ(head.find(" hls="), std::string::npos) << head;
    // Twenty seconds of colour bars and tone, with pages, companion files and chat.
    EXPECT_GE(lecture.durationMs, demo::HalvicProvider::kLectureSeconds * 1000);
    // The encoded streams may run a little past the nominal end: for 20 seconds, 20000 up to 20499
    // ms pass.
    EXPECT_LT(lecture.durationMs, demo::HalvicProvider::kLectureSeconds * 1000 + 500);
    // rfind from position 0 tests for a prefix, so the video stream has to be listed before the
    // audio stream.
    EXPECT_EQ(hvtest::RunFfprobe({"-show_entries", "stream=codec_name", "-of", "csv=p=0", lecture.Path("main.flv")})
                  .rfind("h264\naac\n", 0),
              0u);
    // The last page ends on the nominal length exactly, even where the media runs a little longer.
    EXPECT_EQ(lecture.pages.back().stopMs, demo::HalvicProvider::kLectureSeconds * 1000);
    for (const std::string& file : {lecture.annoFile, lecture.chatFile, lecture.pages[0].hls}) {
        const auto served = Get(provider.MediaPort(), "/cdn/demo-1/" + file);
        ASSERT_TRUE(served) << file;
        EXPECT_EQ(served->status, 200) << file;
        EXPECT_FALSE(served->body.empty()) << file;
    }
    EXPECT_EQ(Get(provider.MediaPort(), "/cdn/demo-1/main.flv")->body, hvtest::ReadWholeFile(lecture.Path("main.flv")));
    std::vector<std::string> lectureLines;
    // Five new requests are expected: record.xml, the three files of the loop and main.flv. Lines
    // for other paths are left out below, so requests for the live class's pages do not upset the
    // count.
    const std::vector<std::string> log = provider.WaitMediaLog(before + 5);
    for (size_t i = before; i < log.size(); ++i)
        if (log[i].rfind("GET /cdn/demo-1/", 0) == 0)
            lectureLines.push_back(log[i]);
    ASSERT_EQ(lectureLines.size(), 5u);
    // The request line comes first in a log line and ends at the "|".
    EXPECT_EQ(lectureLines.front().rfind("GET /cdn/demo-1/record.xml HTTP/1.1|", 0), 0u) << lectureLines.front();
}

TEST(HalvicProvider, AnswersTheLicenseAndDownloadExchanges) {
    const std::string license = "/albcmd/license?needlicense=1&siteid=11&userid=22&username=li+lei";
    // Ends in "&" while the license prefix does not, so the cases append "type=..." here and
    // "&type=..." there.
    const std::string download =
        "/albcmd/downloadreport?siteid=11&servicetype=0&userid=22&downloadtype=1&username=null&";
    struct Case {
        std::string request;
        std::string answer;  // "<status> <body>"; "#" stands for the next session id
    };
    // The order counts, as the ids must follow one another from row to row. The literal 1001 and
    // 1002 need not be the ids handed out in this run: other tests may have taken some before, and
    // "ok" is expected either way.
    const Case cases[] = {
        {license + "&type=0&confid=demo-1&checknet=true", "200 #,true"},
        {license + "&confid=demo-1&type=1&sessionid=1001&other=tid%3d7,t%3d15000,d%3d15000,v%3d20055,pos%3d15000",
         "200 ok"},
        {license + "&confid=demo-1&type=2&sessionid=1001&other=tid%3d7,t%3d20000", "200 ok"},
        {license + "&type=0&checknet=true", "200 1,false"},
        {download + "type=0&confid=demo-1", "200 #"},
        {download + "type=1&confid=demo-1&downloadbytes=6291456&sessionid=1002", "200 ok"},
        {download + "type=2&confid=demo-1&downloadbytes=7000000&sessionid=1002", "200 ok"},
        {"/albcmd/downloadreport?siteid=11&type=0&confid=demo-1", "200 0"},
        {license + "&type=9&confid=demo-1", "400 unknown type"},
        {"/albcmd/ping?confid=demo-1",
         "200 <?xml version=\"1.0\" encoding=\"utf-8\"?><PingResult result=\"failed\" reason=\"4\"/>"},
        {"/albcmd/other?confid=demo-1", "404 not found"},
    };
    // 0 means that this test has seen no id yet. The first may be any from 1001 on, since other
    // tests draw from the same counter.
    uint32_t nextSession = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string answer = Service(c.request);
        std::string expected = c.answer;
        // For "200 #,true" and the answer "200 1001,true", the number is read from offset 4 and
        // stops at the comma. The "#" is then replaced by 1001 and the strings are compared whole.
        const size_t hash = expected.find('#');
        if (hash != std::string::npos) {
            // Session ids count up: every check gets a new one.
            const uint32_t got = static_cast<uint32_t>(std::stoul(answer.substr(4)));
            EXPECT_GE(got, 1001u);
            if (nextSession != 0) {
                EXPECT_EQ(got, nextSession);
            }
            // If the first check got 1001, the download start has to get 1002. The check without a
            // confid, which lies between them and is answered "1,false", must therefore use up no
            // id.
            nextSession = got + 1;
            expected.replace(hash, 1, std::to_string(got));
        }
        EXPECT_EQ(answer, expected);
    }
}

TEST(HalvicProvider, LogsEachRequestWithItsDecodedQueryAndAnswer) {
    demo::HalvicProvider& provider = Provider();
    // Earlier tests have filled the log already, so the new entries are found by their offset from
    // this count.
    const size_t before = provider.Requests().size();
    // The query mixes the encodings the log has to undo: "+" and "%20" become spaces, "%2F" a
    // slash and "%3d" an equals sign, so "li+lei%2Fx" is logged as "li lei/x".
    ASSERT_EQ(Service("/albcmd/license?needlicense=1&siteid=5&userid=6&username=li+lei%2Fx&type=0&confid=demo%201"
                      "&checknet=true&other=tid%3d7,t%3d3")
                  .rfind("200 ", 0),
              0u);
    // A request for an unknown path has to be logged as well, with its 404.
    ASSERT_EQ(Service("/nowhere"), "404 not found");
    // Having the answer is not taken as proof that its entry is in the log yet.
    ASSERT_TRUE(provider.WaitRequests(before + 2));
    const auto requests = provider.Requests();
    // An exact count: a request sent to the provider by anything else during this test would break
    // it.
    ASSERT_EQ(requests.size(), before + 2);
    const demo::ProviderRequest& check = requests[before];
    EXPECT_EQ(check.path, "/albcmd/license");
    EXPECT_EQ(check.query.at("siteid"), "5");
    EXPECT_EQ(check.query.at("username"), "li lei/x");
    EXPECT_EQ(check.query.at("confid"), "demo 1");
    EXPECT_EQ(check.query.at("other"), "tid=7,t=3");
    EXPECT_EQ(check.status, 200);
    // Compared from the comma on, because the session id before it depends on the tests run
    // earlier.
    EXPECT_EQ(check.answer.substr(check.answer.find(',')), ",true");
    EXPECT_EQ(requests[before + 1].path, "/nowhere");
    EXPECT_EQ(requests[before + 1].status, 404);
}

// The codecs of a live stream, sorted ("aac,h264,"), played under its whole name.
std::string StreamCodecs(uint16_t inPort, const std::string& inApp, const std::string& inStream) {
    // A stream not (yet) published keeps ffprobe waiting: it gets 10 s.
    const hvtest::ProgramResult probe = hvtest::RunProgram(
        {"ffprobe", "-v", "error", "-rtmp_playpath", inStream, "-show_entries", "stream=codec_name", "-of", "csv=p=0",
         "rtmp://127.0.0.1:" + std::to_string(inPort) + "/" + inApp},
        10000);
    // A probe that fails counts as no output. The caller then sees an empty list, which matches no
    // expected one, and can ask again.
    const std::string out = probe.exitCode == 0 ? probe.out : std::string();
    std::vector<std::string> names;
    size_t start = 0;
    // Takes each line closed by a newline: "h264\naac\n" gives h264 and aac, and sorting makes
    // that "aac,h264," whichever stream comes first.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(out.substr(start, end - start));
    std::sort(names.begin(), names.end());
    std::string codecs;
    for (const std::string& name : names)
        codecs += name + ",";
    return codecs;
}

TEST(HalvicProviderLive, PingSendsTheLiveClassToLoopbackAndRefusesOthers) {
    ASSERT_NE(Provider().RtmpPort(), 0) << Provider().Error();
    EXPECT_EQ(Service("/albcmd/ping?siteid=1&confid=demo-live-1&servicetype=3&userid=2&confname=x&failover=false"
                      "&public=true&idc="),
              "200 <?xml version=\"1.0\" encoding=\"utf-8\"?><PingResult result=\"succeeded\" reason=\"0\" "
              "idcid=\"demo\" connectsvr=\"127.0.0.1\" topsvr=\"127.0.0.1\" forcehttp=\"false\"/>");
    const std::string refused =
        "200 <?xml version=\"1.0\" encoding=\"utf-8\"?><PingResult result=\"failed\" reason=\"4\"/>";
    // Another class is refused, and so is the right one when the query has only confid and userid.
    // Both refusals come with status 200, so a client has to read the result attribute.
    EXPECT_EQ(Service("/albcmd/ping?siteid=1&confid=other&userid=2"), refused);
    EXPECT_EQ(Service("/albcmd/ping?confid=demo-live-1&userid=2"), refused);
}

TEST(HalvicProviderLive, StreamsTheClassAndServesItsPages) {
    demo::HalvicProvider& provider = Provider();
    ASSERT_NE(provider.RtmpPort(), 0) << provider.Error();
    EXPECT_EQ(provider.LiveStreamUrl(),
              "rtmp://127.0.0.1:" + std::to_string(provider.RtmpPort()) + "/demo-live-1/1.flv");
    // The feed may still be starting: ask until it is on.
    std::string codecs;
    // The predicate stores each probe's result in codecs, so a failure shows what the last try
    // found. A single try may itself take up to 10 seconds of the 30.
    EXPECT_TRUE(hvtest::WaitFor([&] { return (codecs = StreamCodecs(provider.RtmpPort(), "demo-live-1", "1.flv")) ==
                                             "aac,h264,"; }, 30000, 200))
        << codecs;
    for (const std::string& name : provider.LivePageNames()) {
        const auto page = Get(provider.MediaPort(), "/pddata/demo-live-1/" + name + "?uid=2");
        ASSERT_TRUE(page) << name;
        EXPECT_EQ(page->status, 200) << name;
        // The names end in .png but the bodies are JPEG, so only the first bytes tell the format.
        EXPECT_EQ(page->body.substr(0, 3), "\xFF\xD8\xFF") << name;  // JPEG
    }
    // Also guards the loop above, which would pass without a single request if the list were
    // empty.
    EXPECT_EQ(provider.LivePageNames(), (std::vector<std::string>{"1_1.png", "1_2.png", "1_3.png"}));
}

TEST(LiveFeed, StartsAgainWhenFfmpegExits) {
    demo::RtmpLiveSource::Options options;
    options.applications = {"class"};
    // A server of its own, so that killing ffmpeg below does not interrupt the class the shared
    // provider streams.
    demo::RtmpLiveSource rtmp(options);
    ASSERT_TRUE(rtmp.Ok()) << rtmp.Error();
    // Two seconds of test picture and tone; at 10 frames a second, "-g 10" puts a key frame at
    // least once a second.
    const std::string clip = hvtest::MakeMediaFixture(
        "feed-clip.flv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                          "sine=sample_rate=44100", "-t", "2", "-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p",
                          "-c:a", "aac", "-f", "flv"});
    ASSERT_FALSE(clip.empty());
    // Constructing the feed starts it; there is no separate start call. Declared after rtmp, it is
    // destroyed first, while its server still runs.
    demo::LiveFeed feed(clip, "rtmp://127.0.0.1:" + std::to_string(rtmp.Port()) + "/class", "s.flv",
                        rtmp.Folder() + "/feed.log");
    // nginx logs each publish of the stream.
    const auto publishes = [&] {
        // The whole log is read again on each call, so the count covers all publishes since the
        // server started.
        const std::string log = rtmp.ErrorLog();
        int count = 0;
        for (size_t at = log.find("publish: name='s.flv'"); at != std::string::npos;
             at = log.find("publish: name='s.flv'", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(hvtest::WaitFor([&] { return publishes() == 1; }, 30000, 50))
        << hvtest::ReadWholeFile(rtmp.Folder() + "/feed.log");
    EXPECT_EQ(StreamCodecs(rtmp.Port(), "class", "s.flv"), "aac,h264,");
    EXPECT_EQ(feed.Starts(), 1);
    // Has to hold before the kill: with 0 the signal would go to the test's own process group, and
    // with -1 to every process it may signal.
    ASSERT_GT(feed.Pid(), 0);
    // SIGKILL cannot be caught, so ffmpeg ends at once without Stop() having been called.
    kill(feed.Pid(), SIGKILL);
    // Both counts must reach 2: a second ffmpeg was started, and nginx accepted a new publish from
    // it.
    EXPECT_TRUE(hvtest::WaitFor([&] { return feed.Starts() == 2 && publishes() == 2; }, 30000, 50));
    EXPECT_EQ(StreamCodecs(rtmp.Port(), "class", "s.flv"), "aac,h264,");
    feed.Stop();
    // -1 stands for no running child.
    EXPECT_EQ(feed.Pid(), -1);
}

// A FIFO as a spawned process's standard error holds the child in its open()
// until a reader comes: between its fork and its exec, where under load a
// child may sit for a while. Opening the reading end lets it go on.
class HeldChildLog {
public:
    // An empty m_folder is the mark of failure: Ok() reports it, and Release() and the destructor
    // then leave the FIFO alone.
    HeldChildLog() : m_folder(hvtest::MakePeerFolder("hv-held-log-")) {
        if (!m_folder.empty() && mkfifo(Path().c_str(), 0600) != 0)
            m_folder.clear();
    }
    // Lets the child go first, so that none stays blocked on a FIFO that is about to be deleted.
    ~HeldChildLog() {
        Release();
        if (m_reader >= 0)
            close(m_reader);
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    bool Ok() const { return !m_folder.empty(); }
    std::string Path() const { return m_folder + "/stderr"; }
    void Release() {
        // O_NONBLOCK makes the open return at once even if no writer has come yet. The descriptor
        // stays open until the destructor, so the child's writes have a reader, and a second call
        // does nothing. O_CLOEXEC keeps it from programs started later.
        if (m_reader < 0 && !m_folder.empty())
            m_reader = open(Path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

private:
    std::string m_folder;
    // -1 until Release() has opened the reading end.
    int m_reader = -1;
};

TEST(PeerProcess, AProcessOfItsOwnGroupLeadsItOnceSpawned) {
    HeldChildLog log;
    ASSERT_TRUE(log.Ok());
    // The last argument asks for a process group of its own.
    pid_t pid = hvtest::SpawnPeerProcess("/bin/sleep", {"sleep", "60"}, log.Path(), true);
    ASSERT_GT(pid, 0);
    // The child is still held before its exec: a signal to the group must
    // reach it all the same.
    const pid_t spawned = pid;
    // Read while the child still waits on the FIFO. Equality with its pid thus shows that the
    // group was set up before the exec and not at some later point.
    const pid_t group = getpgid(spawned);
    log.Release();
    hvtest::StopPeerProcess(pid, SIGTERM, true);
    EXPECT_EQ(group, spawned);
}

TEST(LiveFeed, StopsAFeedWhoseFfmpegHasNotStartedYet) {
    const std::string clip = hvtest::MakeMediaFixture(
        "feed-clip.flv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                          "sine=sample_rate=44100", "-t", "2", "-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p",
                          "-c:a", "aac", "-f", "flv"});
    ASSERT_FALSE(clip.empty());
    HeldChildLog log;
    ASSERT_TRUE(log.Ok());
    // The null output needs no server, and the FIFO as the log keeps the child from becoming
    // ffmpeg.
    demo::LiveFeed feed(clip, std::vector<std::string>{"-f", "null", "-"}, log.Path());
    // The pid is known as soon as the child is forked, so Stop() below meets a process that has
    // not reached its exec.
    ASSERT_TRUE(hvtest::WaitFor([&] { return feed.Pid() > 0; }, 30000, 5));
    const pid_t child = feed.Pid();
    // Stop() runs on another thread so that this one can give up on it after a time limit.
    std::future<void> stopped = std::async(std::launch::async, [&] { feed.Stop(); });
    // A stop that missed the child would wait for ever on an ffmpeg that
    // loops its clip: the child is let go and killed here to end the test.
    const bool stoppedWhileHeld = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Once the child is dead, a Stop() that was waiting for it can return, and the wait below
    // ends.
    if (!stoppedWhileHeld) {
        log.Release();
        kill(child, SIGKILL);
    }
    // The other thread uses feed by reference, so it has to finish before feed is read or
    // destroyed here.
    stopped.wait();
    EXPECT_TRUE(stoppedWhileHeld);
    EXPECT_EQ(feed.Pid(), -1);
}

TEST(PeerProcess, ASpawnedServerStopsOnItsSignalWhileTheSpawnerBlocksIt) {
    // halvic-provider blocks SIGTERM in every thread to wait for it.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t before;
    // A signal mask passes through fork and exec. Unless the spawn resets it, sleep would start
    // with SIGTERM blocked, and the signal would stay pending for ever.
    pthread_sigmask(SIG_BLOCK, &term, &before);
    pid_t pid = hvtest::SpawnPeerProcess("/bin/sleep", {"sleep", "60"});
    // Put back before the first assertion, so that a failed spawn does not leave this thread with
    // SIGTERM blocked for the tests after it.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. It returns the pid once the child has
    // ended, which also reaps it and fills in status.
    const bool ended = hvtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000, 10);
    if (!ended) {
        // SIGKILL cannot be blocked, so the blocking waitpid after it is sure to return and no
        // sleep is left behind.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(ended);
    // The child has to have died of SIGTERM itself; an ordinary exit would not count.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
