// A playlist that arrives slowly: its first 600 bytes are parsed at once,
// the whole is fetched again and replaces the list, and a seek beyond the
// parsed part waits for it; one whose first 512 bytes take more than 5 s is
// asked again from the next base URL.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hls_test_support.h"
#include "hlsplayer.h"
#include "resultcode.h"
#include "scripted_peer.h"

namespace {

// Each entry lasts 2 s, so segment i starts at i * 2000 ms. The header takes 73 bytes, an entry 26
// with a one-digit index and 27 with two, the end tag 15: 40 segments make 1158 bytes and 6 make
// 244.
std::string Playlist(int segments)
{
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int i = 0; i < segments; ++i)
        text += "#EXTINF:2.000000,\nseg" + std::to_string(i) + ".ts\n";
    return text + "#EXT-X-ENDLIST\n";
}

// The length is passed in rather than taken from what is sent, so a test can announce the full
// size and then send only part of the body.
std::string Head(size_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

// Checks the state twice, after the partial parse and after the replacement, with the seek issued
// in between, while its target is still unknown to the list.
TEST(HlsPlaylistArrival, FirstBytesParsedAtOnceWholeFetchedAgainAndAWaitingSeekRunsWithIt)
{
    const int kSegments = 40;
    const std::string full = Playlist(kSegments);
    hvtest::ScriptedHttpPeer peer;
    // The first answer stalls after 600 bytes; every later one is whole.
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(Head(full.size()) + full.substr(0, 600)).HoldOpen());
    // These scripts also answer segment requests, so a segment's body is playlist text, not media.
    for (int i = 0; i < 12; ++i)
        peer.AddScript(hvtest::HttpScript().ReadRequest().Send(Head(full.size()) + full).Close());
    // Declared after the peer and so destroyed before it: the source goes away while the server
    // still exists.
    hlstest::PeerSource source("arrival");
    hvtest::VodThread& thread = source.thread;
    hlstest::RecordingReaderSink& sink = source.sink;
    source.Init({peer.Url("/")});
    CHlsPlayer* player = source.player;
    ASSERT_TRUE(hvtest::WaitUntil([&] { return !sink.Inits().empty(); }, 10000));
    EXPECT_EQ(sink.Inits()[0], 0);
    // 600 bytes hold the header and 19 whole entries; the cut falls inside the name of seg19.ts,
    // so the count must lie strictly between 0 and 40.
    const int parsed = thread.Run([&] { return static_cast<int>(player->Segments(false).size()); });
    EXPECT_GT(parsed, 0);
    EXPECT_LT(parsed, kSegments);
    EXPECT_FALSE(thread.Run([&] { return player->IsPlaylistComplete(false) ? 1 : 0; }));
    EXPECT_EQ(thread.Run([&] { return static_cast<int>(player->OtherList().size()); }), 1);

    EXPECT_EQ(thread.Run([&] { return player->Start(0, 1, 0); }), 0);
    // 2000 * 35 + 500 = 70500 ms, inside seg35 and far past the 38 s that the 19 whole entries
    // cover. Skip must still succeed and report the target unchanged.
    const uint32_t target = 2000 * (kSegments - 5) + 500;
    uint32_t reached = 0;
    EXPECT_EQ(thread.Run([&] { return player->Skip(target, reached); }), 0);
    EXPECT_EQ(reached, target);
    // Once the whole playlist is there, the seek fetches the segments it needs.
    const std::string wanted = "GET /seg" + std::to_string(kSegments - 6) + ".ts ";
    // The request expected is for seg34, the segment before the one holding the target. The
    // trailing space in the pattern ends the path, so a longer name cannot match.
    const auto asked = [&] {
        for (const std::string& request : peer.Requests()) {
            if (request.find(wanted) != std::string::npos)
                return true;
        }
        return false;
    };
    // Each round moves the manual clock 50 ms, then gives the real sockets up to 20 ms; a clock
    // advance alone would not let network data arrive.
    for (int tick = 0; tick < 500 && !asked(); ++tick) {
        thread.Advance(50);
        hvtest::WaitUntil(asked, 20);
    }
    EXPECT_TRUE(asked());
    EXPECT_TRUE(thread.Run([&] { return player->IsPlaylistComplete(false) ? 1 : 0; }));
    EXPECT_EQ(thread.Run([&] { return static_cast<int>(player->Segments(false).size()); }), kSegments);
    // No answer contained media, so an audio record here could not have come from a segment.
    for (const hlstest::Delivered& d : sink.Records())
        EXPECT_NE(d.type, CReaderPackage::KIND_AUDIO);
}

struct SlowPlaylistCase {
    // Part of the source's name and of the test's name, so it must be unique and use only letters,
    // digits and underscores.
    const char* name;
    int urls;
    uint32_t waitedMs;  // manual time between the request and its second piece
    bool restarts;
};

class HlsSlowPlaylistTest : public ::testing::TestWithParam<SlowPlaylistCase> {};

TEST_P(HlsSlowPlaylistTest, FirstBytesLaterThanFiveSecondsMoveToTheNextUrl)
{
    const SlowPlaylistCase& c = GetParam();
    const std::string full = Playlist(6);
    // At 244 bytes the list never reaches 512, so the time limit still applies when the second
    // piece comes.
    ASSERT_LT(full.size(), 512u);
    hvtest::ScriptedHttpPeer slow;
    hvtest::ScriptedHttpPeer other;
    // The pieces are 100, 100 and 44 bytes, each later one held until the test opens its gate.
    slow.AddScript(hvtest::HttpScript()
                       .ReadRequest()
                       .Send(Head(full.size()) + full.substr(0, 100))
                       .WaitGate(1)
                       .Send(full.substr(100, 100))
                       .WaitGate(2)
                       .Send(full.substr(200))
                       .HoldOpen());
    other.AddScript(hvtest::HttpScript().ReadRequest().Send(Head(full.size()) + full).Close());
    // Segments asked for after the playlist are never answered: the base URL stays.
    other.AddScript(hvtest::HttpScript().ReadRequest().HoldOpen());
    std::vector<std::string> bases = {slow.Url("/")};
    if (c.urls > 1)
        bases.push_back(other.Url("/"));
    hlstest::PeerSource source(std::string("slow-") + c.name);
    hlstest::RecordingReaderSink& sink = source.sink;
    ASSERT_EQ(source.Init(bases), 0);
    const auto urlIndex = [&] { return source.Query([](CHlsPlayer& p) { return static_cast<int>(p.GetCurUrlIndex()); }); };
    const auto received = [&] {
        return source.Query([](CHlsPlayer& p) { return static_cast<int>(p.GetFirstPlaylistBytes()); });
    };
    // The first piece must be in before the clock moves, so that the whole wait lies between it
    // and the second piece.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return received() == 100; }, 10000));
    source.thread.Advance(c.waitedMs);
    slow.OpenGate(1);
    if (c.restarts) {
        ASSERT_TRUE(other.WaitRequests(1));
        EXPECT_NE(other.Requests()[0].find("GET /index.m3u8 "), std::string::npos);
        ASSERT_TRUE(hvtest::WaitUntil([&] { return !sink.Inits().empty(); }, 10000));
        EXPECT_EQ(urlIndex(), 1);
    } else {
        // With 200 of 244 bytes received the source must neither switch nor report Init; only the
        // last piece, behind gate 2, completes the list.
        ASSERT_TRUE(hvtest::WaitUntil([&] { return received() == 200; }, 10000));
        EXPECT_EQ(urlIndex(), 0);
        EXPECT_TRUE(sink.Inits().empty());
        slow.OpenGate(2);
        ASSERT_TRUE(hvtest::WaitUntil([&] { return !sink.Inits().empty(); }, 10000));
        EXPECT_TRUE(other.Requests().empty());
        // Only playlist requests are counted, since segment requests may reach this peer too.
        int asked = 0;
        for (const std::string& request : slow.Requests())
            asked += request.find("GET /index.m3u8 ") != std::string::npos;
        EXPECT_EQ(asked, 1);
    }
    // Both branches have waited for an Init result, so the first element exists.
    EXPECT_EQ(sink.Inits()[0], 0);
    EXPECT_EQ(source.Query([](CHlsPlayer& p) { return static_cast<int>(p.Segments(false).size()); }), 6);
}

// 5000 ms exactly is still in time and 5050 ms is late; with a single URL even 6000 ms changes
// nothing, as there is no other to move to.
INSTANTIATE_TEST_SUITE_P(Table, HlsSlowPlaylistTest,
                         ::testing::Values(SlowPlaylistCase{"two_urls_after_5050_ms", 2, 5050, true},
                                           SlowPlaylistCase{"two_urls_at_5000_ms", 2, 5000, false},
                                           SlowPlaylistCase{"one_url_after_6000_ms", 1, 6000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
