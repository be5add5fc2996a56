// The HLS source on the manual clock: a segment whose transfer is cut is
// asked for again behind the bytes it already has, so its cache file and its
// records hold every byte once; playlists that are too large or name files
// outside the cache folder, and an audio-only playlist name outside it, are
// refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hls_test_support.h"
#include "hlsplayer.h"
#include "hlsplaylist.h"
#include "resultcode.h"
#include "scripted_peer.h"

namespace {

using hlstest::CountOf;
using hlstest::FileBytes;
using hlstest::ScriptedAnswer;
using hlstest::TickUntil;

// The first segment plays from memory while it arrives; its transfer ends
// half-way. The source asks again from the bytes it has: the server is asked
// for the rest only, the cached file is the segment byte for byte, and every
// frame arrives once.
TEST(HlsSegmentResume, CutFirstSegmentIsAskedAgainBehindItsBytes)
{
    const hvtest::HlsLecture& lecture = hvtest::MakeHlsLecture(4);
    ASSERT_FALSE(lecture.folder.empty());
    ASSERT_GE(lecture.segments.size(), 2u);
    LogCapture log;
    const std::string segment = FileBytes(lecture.Path(lecture.segments[0]));
    const size_t kept = segment.size() / 2;
    ASSERT_GT(kept, 4096u);
    hvtest::ScriptedHttpPeer peer;
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", FileBytes(lecture.Path(lecture.playlist)))).Close());
    // Head and the first half, then the connection ends when the gate opens.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(segment.size()) +
                             "\r\nConnection: close\r\n\r\n";
    peer.AddScript(hvtest::HttpScript().ReadRequest().Send(head + segment.substr(0, kept)).WaitGate(1).Close());
    const std::string rest = segment.substr(kept);
    peer.AddScript(hvtest::HttpScript()
                       .ReadRequest()
                       .Send(ScriptedAnswer("206 Partial Content", rest,
                                    "Content-Range: bytes " + std::to_string(kept) + "-" +
                                        std::to_string(segment.size() - 1) + "/" + std::to_string(segment.size()) +
                                        "\r\n"))
                       .Close());
    for (size_t i = 1; i < lecture.segments.size(); ++i)
        peer.AddScript(
            hvtest::HttpScript().ReadRequest().Send(ScriptedAnswer("200 OK", FileBytes(lecture.Path(lecture.segments[i])))).Close());

    hlstest::PeerSource source("resume", lecture.playlist);
    ASSERT_EQ(source.Init({peer.Url("/")}), 0);
    ASSERT_TRUE(hvtest::WaitUntil([&] { return !source.sink.Inits().empty(); }, 10000));
    ASSERT_EQ(source.sink.Inits()[0], 0);
    ASSERT_EQ(source.Query([](CHlsPlayer& p) { return p.Start(0, 1, 0); }), 0);
    // Played from the first half while the rest is held back.
    ASSERT_TRUE(TickUntil(source.thread, [&] { return !source.sink.Records().empty(); }));
    ASSERT_TRUE(source.Query([](CHlsPlayer& p) { return p.IsPlayInDownload() ? 1 : 0; }));
    peer.OpenGate(1);
    ASSERT_TRUE(log.WaitFor("CHlsPlayer::OnRequestEnd main request file failed, code =", 10000));
    // Asked again 500 ms later, behind the bytes it has.
    ASSERT_TRUE(TickUntil(source.thread, [&] { return peer.Requests().size() >= 3; }, 40));
    EXPECT_NE(peer.Requests()[2].find("bytes=" + std::to_string(kept) + "-"), std::string::npos) << peer.Requests()[2];
    ASSERT_TRUE(TickUntil(source.thread, [&] { return !source.sink.Stops().empty(); }));
    EXPECT_TRUE(FileBytes(source.cache + lecture.segments[0]) == segment);
    const auto records = source.sink.Records();
    EXPECT_EQ(hlstest::OfType(records, 'v').size(), CountOf(lecture.packets, 'v'));
    EXPECT_EQ(hlstest::OfType(records, 'a').size(), CountOf(lecture.packets, 'a'));
}

struct CachedPlaylistCase {
    const char* name;
    std::string text;           // the cached playlist "hls/index.m3u8"
    std::string audioPlaylist;  // the audio-only playlist's name
    int result;                 // of Init
    size_t otherFiles;          // names queued for the other request
};

class HlsCachedPlaylistTest : public ::testing::TestWithParam<CachedPlaylistCase> {};

// A playlist already in the cache is parsed by Init; the other playlist is
// queued only when its name stays inside the cache folder.
TEST_P(HlsCachedPlaylistTest, InitParsesItWithinBoundsAndNames)
{
    const CachedPlaylistCase& c = GetParam();
    const std::string cache = ::testing::TempDir() + "hls-cached-" + c.name + "/";
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache + "hls");
    std::ofstream(cache + "hls/index.m3u8", std::ios::binary) << c.text;
    {
        hvtest::VodThread thread;
        hlstest::RecordingReaderSink sink;
        CHlsPlayer* player = nullptr;
        size_t other = 0;
        // Nothing answers on the base URL: only the cache counts.
        EXPECT_EQ(thread.Run([&] {
            player = new CHlsPlayer(&sink, {"http://127.0.0.1:1/"}, "record.xml", "hls/index.m3u8",
                                    c.audioPlaylist, cache, 200000, 0, "");
            const int rv = player->Init(0, 1, 0);
            other = player->OtherList().size();
            return rv;
        }),
                  c.result);
        EXPECT_EQ(other, c.otherFiles);
        EXPECT_EQ(sink.Inits(), c.result == RV_OK ? std::vector<int>{RV_OK} : std::vector<int>{});
        thread.Run([&] {
            player->Stop();
            delete player;
            return 0;
        });
        thread.Finish();
    }
    std::filesystem::remove_all(cache);
}

const std::string kPlaylist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg0.ts\n#EXT-X-ENDLIST\n";

INSTANTIATE_TEST_SUITE_P(
    Table, HlsCachedPlaylistTest,
    ::testing::Values(
        CachedPlaylistCase{"usable", kPlaylist, "hls/audio.m3u8", RV_OK, 1},
        CachedPlaylistCase{"audio_playlist_outside_the_cache", kPlaylist, "../audio.m3u8", RV_OK, 0},
        CachedPlaylistCase{"absolute_audio_playlist", kPlaylist, "/tmp/audio.m3u8", RV_OK, 0},
        CachedPlaylistCase{"segment_outside_the_cache",
                           "#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n../../seg0.ts\n", "", RV_ERROR_FAILURE, 0},
        CachedPlaylistCase{"over_the_size_bound",
                           kPlaylist + std::string(kMaxHlsPlaylistBytes, '#') + "\n", "", RV_ERROR_FAILURE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The audio-only playlist found in the cache is parsed from there when the
// other list reaches it: nothing answers on the base URL, yet the switch to
// it can run at once.
TEST(HlsCachedPlaylist, OtherPlaylistInTheCacheIsParsedWithoutAFetch)
{
    const std::string cache = ::testing::TempDir() + "hls-cached-other/";
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache + "hls");
    std::ofstream(cache + "hls/index.m3u8", std::ios::binary) << kPlaylist;
    std::ofstream(cache + "hls/audio.m3u8", std::ios::binary)
        << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\na0.ts\n#EXTINF:2.0,\na1.ts\n#EXT-X-ENDLIST\n";
    {
        hvtest::VodThread thread;
        hlstest::RecordingReaderSink sink;
        CHlsPlayer* player = nullptr;
        ASSERT_EQ(thread.Run([&] {
            player = new CHlsPlayer(&sink, {"http://127.0.0.1:1/"}, "record.xml", "hls/index.m3u8",
                                    "hls/audio.m3u8", cache, 200000, 0, "");
            return player->Init(0, 1, 0) * 1000 + player->Start(0, 1, 0);
        }),
                  0);
        const auto complete = [&] { return thread.Run([&] { return player->IsPlaylistComplete(true) ? 1 : 0; }) == 1; };
        for (int tick = 0; tick < 10 && !complete(); ++tick)
            thread.Advance(50);
        EXPECT_TRUE(complete());
        EXPECT_EQ(thread.Run([&] { return static_cast<int>(player->Segments(true).size()); }), 2);
        EXPECT_EQ(thread.Run([&] { return player->SwitchAudioOnly(1) * 10 + player->IsAudioOnly(); }), 1);
        thread.Run([&] {
            player->Stop();
            delete player;
            return 0;
        });
        thread.Finish();
    }
    std::filesystem::remove_all(cache);
}

}  // namespace
