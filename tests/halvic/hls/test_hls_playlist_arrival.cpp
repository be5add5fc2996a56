// A playlist that arrives slowly: its first 600 bytes are parsed at once,
// the whole is fetched again and replaces the list, and a seek beyond the
// parsed part waits for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "hls_test_support.h"
#include "hlsplayer.h"
#include "resultcode.h"
#include "scripted_peer.h"

namespace {

std::string Playlist(int segments)
{
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int i = 0; i < segments; ++i)
        text += "#EXTINF:2.000000,\nseg" + std::to_string(i) + ".ts\n";
    return text + "#EXT-X-ENDLIST\n";
}

std::string Head(size_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

TEST(HlsPlaylistArrival, FirstBytesParsedAtOnceWholeFetchedAgainAndAWaitingSeekRunsWithIt)
{
    const int kSegments = 40;
    const std::string full = Playlist(kSegments);
    hvtest::ScriptedHttpPeer peer;
    // The first answer stalls after 600 bytes; every later one is whole.
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(Head(full.size()) + full.substr(0, 600)).HoldOpen());
    for (int i = 0; i < 12; ++i)
        peer.AddScript(hvtest::HttpScript().ReadRequest().Send(Head(full.size()) + full).Close());
    hvtest::VodThread thread;
    hlstest::RecordingReaderSink sink;
    const std::string cache = ::testing::TempDir() + "hls-arrival-" + std::to_string(::getpid()) + "/";
    // Nothing cached from an earlier run: the playlist must come from the peer.
    std::filesystem::remove_all(cache);
    CHlsPlayer* player = nullptr;
    thread.Run([&] {
        player = new CHlsPlayer(&sink, {peer.Url("/")}, "record.xml", "index.m3u8", "", cache, 200000, 0, "");
        return player->Init(0, 1, 0);
    });
    ASSERT_TRUE(hvtest::WaitUntil([&] { return !sink.Inits().empty(); }, 10000));
    EXPECT_EQ(sink.Inits()[0], 0);
    const int parsed = thread.Run([&] { return static_cast<int>(player->Segments(false).size()); });
    EXPECT_GT(parsed, 0);
    EXPECT_LT(parsed, kSegments);
    EXPECT_FALSE(thread.Run([&] { return player->IsPlaylistComplete(false) ? 1 : 0; }));
    EXPECT_EQ(thread.Run([&] { return static_cast<int>(player->OtherList().size()); }), 1);

    EXPECT_EQ(thread.Run([&] { return player->Start(0, 1, 0); }), 0);
    const uint32_t target = 2000 * (kSegments - 5) + 500;
    uint32_t reached = 0;
    EXPECT_EQ(thread.Run([&] { return player->Skip(target, reached); }), 0);
    EXPECT_EQ(reached, target);
    // Once the whole playlist is there, the seek fetches the segments it needs.
    const std::string wanted = "GET /seg" + std::to_string(kSegments - 6) + ".ts ";
    const auto asked = [&] {
        for (const std::string& request : peer.Requests()) {
            if (request.find(wanted) != std::string::npos)
                return true;
        }
        return false;
    };
    for (int tick = 0; tick < 500 && !asked(); ++tick) {
        thread.Advance(50);
        hvtest::WaitUntil(asked, 20);
    }
    EXPECT_TRUE(asked());
    EXPECT_TRUE(thread.Run([&] { return player->IsPlaylistComplete(false) ? 1 : 0; }));
    EXPECT_EQ(thread.Run([&] { return static_cast<int>(player->Segments(false).size()); }), kSegments);
    for (const hlstest::Delivered& d : sink.Records())
        EXPECT_NE(d.type, CReaderPackage::KIND_AUDIO);
    thread.Run([&] {
        player->Stop();
        delete player;
        return 0;
    });
    thread.Finish();
    std::filesystem::remove_all(cache);
}

}  // namespace
