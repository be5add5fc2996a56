// The demo Halvic provider's classes over WebSocket signalling: the ping of
// each class, the signalling service behind the media server (both join
// forms, refusals, the segment announcements) and the live HLS window.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/halvic/HalvicProvider.h"
#include "demo/live/PeerProcess.h"
#include "demo/live/ProgramRunner.h"
#include "tests/halvic/peers/program_provider.h"

// Named: the unity build joins this file with the provider's other tests.
namespace signalling_classes_test {

using demo::HalvicProvider;

// The helpers below take their URL and ports from here too, so a test and its helper calls talk to
// the same running provider, with whatever earlier tests left in it.
HalvicProvider& Provider() { return hvtest::ProgramProviderWithLiveClass(); }

// A WebSocket client (python3-websockets): sends the frames, then prints the
// first inCount frames it receives, one a line (line breaks as "\n").
const char* const kClient = R"(
import asyncio, sys, websockets
async def main(url, count, frames):
    async with websockets.connect(url) as ws:
        for frame in frames:
            await ws.send(frame)
        for _ in range(count):
            text = await asyncio.wait_for(ws.recv(), 30)
            print(text.replace("\n", "\\n"), flush=True)
asyncio.run(main(sys.argv[1], int(sys.argv[2]), sys.argv[3:]))
)";

// Runs the client as a child process and turns its output into one string per received frame. All
// frames go out before the first answer is read. On a failure the result may hold fewer than
// inCount entries: the exit code is only an EXPECT, since a function that returns a value cannot
// use ASSERT, so callers check the size before they index.
std::vector<std::string> Exchange(size_t inCount, const std::vector<std::string>& inFrames) {
    // With -c, Python puts "-c" itself in sys.argv[0], so the URL is argv[1], the count argv[2]
    // and the frames start at argv[3].
    std::vector<std::string> args = {"/usr/bin/python3", "-c", kClient, Provider().SignallingUrl(),
                                     std::to_string(inCount)};
    args.insert(args.end(), inFrames.begin(), inFrames.end());
    // The client's own 30 s limit applies to each frame it waits for, this one to the whole run.
    const hvtest::ProgramResult result = hvtest::RunProgram(args, 90000);
    std::vector<std::string> lines;
    size_t start = 0;
    // Splitting at line breaks is sound only because the client writes those inside a frame as
    // "\n" in two characters. Text after the last line break is dropped.
    for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(result.out.substr(start, end - start));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return lines;
}

// The join type picks the form of the answer: 4 brings a single "joinresult(...)" frame, 16 brings
// "websocketok" and then an XML module. The name goes percent-encoded, as in a query string.
std::string OpenCommand(const std::string& inClass, int inJoinType) {
    return "open/" + inClass + "?servicetype=3&topsvr=127.0.0.1&siteid=11&userid=22&username=li%20lei&userappdata=" +
           "&failover=false&jointype=" + std::to_string(inJoinType);
}

// A request that got no response yields an empty result, which tests as false and must not be
// dereferenced; an HTTP error such as 404 still yields a response.
httplib::Result Get(const std::string& inPath) {
    httplib::Client client("127.0.0.1", Provider().MediaPort());
    return client.Get(inPath);
}

// The value of attribute inName in the first element that has it at or
// after inFrom.
std::string Attribute(const std::string& inXml, const std::string& inName, size_t inFrom = 0) {
    // The leading space makes the whole name match: "duration" does not stop at
    // segduration="2000", nor "url" at streamurl="...".
    const std::string key = " " + inName + "=\"";
    const size_t at = inXml.find(key, inFrom);
    // A missing attribute and an empty one look the same to the caller.
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size();
    return inXml.substr(start, inXml.find('"', start) - start);
}

// One announced segment. The duration is in milliseconds, and fileSize is compared with the length
// of the body the media server sends.
struct Record {
    std::string name;
    uint32_t duration = 0;
    size_t fileSize = 0;
};

std::vector<Record> Records(const std::string& inModule) {
    std::vector<Record> records;
    // The space after "<record" keeps the enclosing <recordfiles ...> element out. A record
    // without a duration or file size makes std::stoul throw if no later element has one, which
    // fails the test.
    for (size_t at = inModule.find("<record "); at != std::string::npos; at = inModule.find("<record ", at + 1))
        records.push_back({Attribute(inModule, "name", at),
                           static_cast<uint32_t>(std::stoul(Attribute(inModule, "duration", at))),
                           std::stoul(Attribute(inModule, "filesize", at))});
    return records;
}

// "seg-7.flv": 7.
int SegmentNumber(const std::string& inName) { return std::stoi(inName.substr(4)); }

TEST(HalvicProviderSignalling, PingSendsEachClassToLoopback) {
    HalvicProvider& provider = Provider();
    ASSERT_FALSE(provider.SignallingUrl().empty()) << provider.Error();
    // The two classes differ only in forcehttp, so a provider that gave one fixed answer would
    // fail one of the cases.
    const struct {
        const char* id;
        const char* forceHttp;
    } cases[] = {{HalvicProvider::kHttpClassId, "true"}, {HalvicProvider::kHlsClassId, "false"}};
    httplib::Client service("127.0.0.1", provider.ServicePort());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto answer = service.Get(std::string("/albcmd/ping?siteid=1&confid=") + c.id +
                                        "&servicetype=3&userid=2&confname=x&failover=false&public=true&idc=");
        ASSERT_TRUE(answer);
        // The whole body is compared, so attribute order and spacing count as well as the values.
        EXPECT_EQ(answer->body, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><PingResult result=\"succeeded\" "
                                            "reason=\"0\" idcid=\"demo\" connectsvr=\"127.0.0.1\" "
                                            "topsvr=\"127.0.0.1\" forcehttp=\"") +
                                    c.forceHttp + "\"/>");
    }
}

TEST(HalvicProviderSignalling, AnswersEachJoinFormAndRefusesUnknownClasses) {
    const struct {
        std::string open;
        std::vector<std::string> answers;
    } cases[] = {
        {OpenCommand(HalvicProvider::kHlsClassId, 4),
         {"joinresult({\"result\":0,\"sessionid\":#,\"userid\":#,\"streamurl\":\"/httplive/hls/live.m3u8\","
          "\"audioonlyurl\":\"\",\"lowvideourl\":\"/httplive/hls/live.m3u8\"})"}},
        {OpenCommand(HalvicProvider::kHttpClassId, 4), {"joinresult({\"result\":0,\"sessionid\":#,\"userid\":#,"
                                                        "\"streamurl\":\"/httplive/hls/live.m3u8\",\"audioonlyurl\":"
                                                        "\"\",\"lowvideourl\":\"/httplive/hls/live.m3u8\"})"}},
        {OpenCommand(HalvicProvider::kHlsClassId, 16),
         {"websocketok", "<module name=\"open\"><JoinResult result=\"0\" sessionid=\"#\" userid=\"#\" "
                         "streamurl=\"/httplive/flv/record.xml\"/></module>"}},
        {OpenCommand("demo-other", 4), {"joinresult({\"result\":4})"}},
        {OpenCommand(HalvicProvider::kLiveClassId, 16),
         {"websocketok",
          "<module name=\"open\"><JoinResult result=\"4\" sessionid=\"0\" userid=\"0\" streamurl=\"\"/></module>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        // Exactly as many frames are read as the case expects; a further one would go unnoticed.
        std::vector<std::string> answers = Exchange(c.answers.size(), {c.open});
        // Session and user ids are numbers that count up: "#" here.
        for (std::string& answer : answers) {
            // The first two keys are the JSON form, the last two the XML form. Each ends right
            // before the value, with the opening quote included for XML, so the digits start where
            // the key stops.
            for (const char* key : {"\"sessionid\":", "\"userid\":", "sessionid=\"", "userid=\""}) {
                const size_t at = answer.find(key);
                if (at == std::string::npos)
                    continue;
                const size_t digits = at + std::string(key).size();
                const size_t end = answer.find_first_not_of("0123456789", digits);
                // A plain 0 stays, because a refusal carries it: sessionid="1001" becomes
                // sessionid="#", while sessionid="0" is left and would not match a case that
                // expects a granted id.
                if (end > digits && answer.compare(digits, end - digits, "0") != 0)
                    answer.replace(digits, end - digits, "#");
            }
        }
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(HalvicProviderSignalling, AnnouncesEachFinishedSegmentAfterPlay) {
    HalvicProvider& provider = Provider();
    ASSERT_FALSE(provider.SignallingUrl().empty()) << provider.Error();
    // The first two frames answer "open", the other two are announcements after "play". The
    // session id in "play" is the test's own number, not the one from the join result, as both
    // commands are sent before any answer is read.
    const std::vector<std::string> frames =
        Exchange(4, {OpenCommand(HalvicProvider::kHttpClassId, 16), "play/demo-http-1?sessionid=1001"});
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], "websocketok");
    EXPECT_EQ(Attribute(frames[1], "result"), "0") << frames[1];
    EXPECT_EQ(Attribute(frames[1], "streamurl"), "/httplive/flv/record.xml");
    // The newest segments at "play/" (at most two), then each new one, in
    // order (the names wrap after seg-29.flv).
    std::vector<Record> records;
    for (size_t i = 2; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i]);
        ASSERT_EQ(frames[i].rfind("<module name=\"recordfiles\"><recordfiles totaltime=\"", 0), 0u);
        EXPECT_EQ(Attribute(frames[i], "segduration"), "2000");
        EXPECT_EQ(Attribute(frames[i], "url"), "");
        const std::vector<Record> announced = Records(frames[i]);
        ASSERT_FALSE(announced.empty());
        // Only the first announcement may hold two records, so the two frames give two or three in
        // all.
        EXPECT_LE(announced.size(), i == 2 ? 2u : 1u);
        records.insert(records.end(), announced.begin(), announced.end());
    }
    // With the wrap, seg-29.flv must be followed by (29 + 1) % 30 = 0, seg-0.flv.
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(SegmentNumber(records[i].name), (SegmentNumber(records[i - 1].name) + 1) % 30);
    // Each is served whole: two seconds of H.264 and AAC from time 0.
    for (const Record& record : records) {
        SCOPED_TRACE(record.name);
        EXPECT_NEAR(record.duration, 2000, 100);
        const std::string path = std::string(HalvicProvider::kSegmentPath) + record.name;
        const auto served = Get(path);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        EXPECT_EQ(served->body.size(), record.fileSize);
        EXPECT_EQ(served->body.substr(0, 3), "FLV");
        const std::string probe = hvtest::RunFfprobe({"-show_entries", "stream=codec_name:format=start_time,duration",
                                                      "-of", "default=nw=1", "http://127.0.0.1:" +
                                                      std::to_string(provider.MediaPort()) + path});
        // The match spans both lines, so the video stream must come first and the audio right
        // after it.
        EXPECT_NE(probe.find("codec_name=h264\ncodec_name=aac\n"), std::string::npos) << probe;
        const size_t start = probe.find("start_time=");
        ASSERT_NE(start, std::string::npos) << probe;
        // Only the format section was asked for start_time, so the first hit is the file's own.
        // The 11 skips "start_time=". A segment that carried on the clock of the one before would
        // start near 2 s.
        EXPECT_LT(std::stod(probe.substr(start + 11)), 0.1) << probe;
    }
    // The service logged the exchange, frame by frame, on the connection that
    // played last: the provider lives as long as the program, and a repeated
    // run plays under the same session id again. The line is written after
    // the frame went out, so it may come just after the client has it.
    const std::string play = "|recv play/demo-http-1?sessionid=1001";
    std::string connection;
    const bool logged = hvtest::WaitFor([&] {
        const std::vector<std::string> events = provider.SignallingEvents();
        // Searched from the newest event back, so an earlier run's play with the same session id
        // is not picked.
        const auto played = std::find_if(events.rbegin(), events.rend(), [&](const std::string& inEvent) {
            return inEvent.find(play) != std::string::npos;
        });
        if (played == events.rend())
            return false;
        // Keeps the text up to and including the first '|', which marks the connection. Putting
        // "sent " and the last frame after it gives the exact event to look for.
        connection = played->substr(0, played->find('|') + 1);
        return std::find(events.begin(), events.end(), connection + "sent " + frames[3]) != events.end();
    }, 10000, 10);
    EXPECT_TRUE(logged) << "connection " << connection;
}

// The media sequence and the segment names of the live window.
struct Window {
    // Stays -1 when no playlist could be read, so a wait for a higher sequence number goes on.
    long sequence = -1;
    std::vector<std::string> segments;
};

// A failed fetch gives an empty window instead of a test failure, so the waits below can simply
// poll again while the playlist is not there yet.
Window ReadWindow() {
    Window window;
    const auto playlist = Get(HalvicProvider::kHlsPath);
    if (!playlist || playlist->status != 200)
        return window;
    size_t start = 0;
    const std::string& text = playlist->body;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        // The tag is 22 characters long, and its number follows directly. Other lines that start
        // with '#' are skipped, and what remains are segment names relative to the playlist's
        // directory.
        if (line.rfind("#EXT-X-MEDIA-SEQUENCE:", 0) == 0)
            window.sequence = std::stol(line.substr(22));
        else if (!line.empty() && line[0] != '#')
            window.segments.push_back(line);
    }
    return window;
}

TEST(HalvicProviderSignalling, TheHlsWindowRollsOverFiveSegments) {
    HalvicProvider& provider = Provider();
    ASSERT_FALSE(provider.HlsUrl().empty()) << provider.Error();
    EXPECT_EQ(provider.HlsUrl(), "http://127.0.0.1:" + std::to_string(provider.MediaPort()) + "/httplive/hls/live.m3u8");
    Window first;
    // The assignment inside the condition leaves in first the very window that met it; a second
    // read could already be a later one.
    ASSERT_TRUE(hvtest::WaitFor([&] { return (first = ReadWindow()).segments.size() == HalvicProvider::kHlsWindow; },
                                60000, 100));
    for (const std::string& name : first.segments) {
        const auto segment = Get("/httplive/hls/" + name);
        ASSERT_TRUE(segment) << name;
        EXPECT_EQ(segment->status, 200) << name;
        EXPECT_EQ(segment->body.at(0), 'G') << name;  // MPEG-TS sync byte
    }
    // Two segments on, the oldest of the first window is gone.
    Window later;
    // If the first window starts at 7 and holds 7 to 11, this waits for one that starts at 9 or
    // later, so segment 7 has left the playlist.
    ASSERT_TRUE(hvtest::WaitFor([&] { return (later = ReadWindow()).sequence >= first.sequence + 2; }, 60000, 100));
    EXPECT_EQ(later.segments.size(), HalvicProvider::kHlsWindow);
    EXPECT_EQ(std::find(later.segments.begin(), later.segments.end(), first.segments.front()), later.segments.end());
    // Leaving the playlist and losing the file need not happen at the same moment, so the 404 is
    // waited for.
    EXPECT_TRUE(hvtest::WaitFor([&] { return Get("/httplive/hls/" + first.segments.front())->status == 404; }, 60000,
                                100));
    const std::string probe = hvtest::RunFfprobe(
        {"-show_entries", "stream=codec_name", "-of", "csv=p=0", provider.HlsUrl()});
    EXPECT_NE(probe.find("h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("aac"), std::string::npos) << probe;
    // Checked last, so that the count covers the time in which the window rolled: the segments
    // came from one feed, not from a restarted one.
    EXPECT_EQ(provider.SegmentFeedStarts(), 1);
}

}  // namespace signalling_classes_test
