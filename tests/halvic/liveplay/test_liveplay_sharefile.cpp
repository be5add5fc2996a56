// The RTMP live player's share-file download against nginx, one download at
// a time, a download that cannot start, and the hand-back of decoded pictures
// through the current sink.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "demo/live/NginxPeer.h"
#include "liveplay_test_support.h"
#include "loopback_peer.h"
#include "tls_test_ca_support.h"

using namespace hvtest;

namespace {

std::string ReadAll(const std::string& inPath)
{
    // A file that cannot be opened reads as an empty string, so a test that compares the text
    // fails on the comparison and not here.
    std::ifstream in(inPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Joins a player whose RTMP server accepts and never answers, so the events the sink records come
// from the downloads. The member order matters: the server must have its port before the
// configuration names it, and the configuration must stand before the rig joins.
class LivePlayShareFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, m_rig.Join(PlayerOptions()));
    }

    // Returns what the player answers to the request itself: 0 when it took the request, 10001
    // while another download runs. How the download ended comes separately, as an OnFileDownloaded
    // event.
    int Download(const std::string& inUrl, const std::string& inPath)
    {
        return m_rig.Run([&](CRtmpPlayer& player) { return player.DownloadShareFile(inUrl, inPath); });
    }

    LoopbackPeer m_rtmp{LoopbackPeer::Mode::Record};
    ScopedCoreConfig m_config{{"RtmpPort=" + std::to_string(m_rtmp.Port())}};
    PlayerRig m_rig;
};

TEST_F(LivePlayShareFileTest, FileIsWrittenToThePath)
{
    NginxPeer http;
    ASSERT_TRUE(http.Ok()) << http.Error();
    http.WriteFile("share/notes.txt", "the notes of the class");
    const std::string url = http.Url("/share/notes.txt");
    const std::string path = LiveCacheFolder() + "/notes.txt";
    ASSERT_EQ(0, Download(url, path));
    // The sink records the result first, 1 for a written file and 0 for a failure, then the
    // address and the path as they were passed in.
    const std::string event = "OnFileDownloaded(1," + url + "," + path + ")";
    ASSERT_TRUE(WaitUntil([&] { return m_rig.m_sink.Count(event) == 1; }, 10000)) << m_rig.m_sink.Events().size();
    EXPECT_EQ("the notes of the class", ReadAll(path));
}

TEST_F(LivePlayShareFileTest, MissingFolderOrFailedAnswerReportsFalse)
{
    NginxPeer http;
    ASSERT_TRUE(http.Ok()) << http.Error();
    http.WriteFile("notes.txt", "x");
    const std::string url = http.Url("/notes.txt");
    // The server does have this file. Only the local folder is missing, so the failure comes from
    // the writing side.
    const std::string path = LiveCacheFolder() + "/missing/folder/notes.txt";
    ASSERT_EQ(0, Download(url, path));
    ASSERT_TRUE(WaitUntil([&] { return m_rig.m_sink.Count("OnFileDownloaded(0," + url + "," + path + ")") == 1; }, 10000));
    const std::string absent = http.Url("/absent.txt");
    const std::string second = LiveCacheFolder() + "/absent.txt";
    // The 0 here also shows that a failed download frees the player for the next one; a download
    // still counted as running would give 10001.
    ASSERT_EQ(0, Download(absent, second));
    ASSERT_TRUE(
        WaitUntil([&] { return m_rig.m_sink.Count("OnFileDownloaded(0," + absent + "," + second + ")") == 1; }, 10000));
}

TEST_F(LivePlayShareFileTest, DownloadThatCannotStartOrWhileOneRunsFailsAtOnce)
{
    // No request is made for an address that is not HTTP: the sink hears it at once.
    const std::string unusable = "ftp://127.0.0.1/notes.pdf";
    // The request returns 0 although it fails: the event alone carries the failure, and it is
    // checked without waiting.
    ASSERT_EQ(0, Download(unusable, LiveCacheFolder() + "/notes.pdf"));
    EXPECT_EQ(std::vector<std::string>{"OnFileDownloaded(0," + unusable + "," + LiveCacheFolder() + "/notes.pdf)"},
              m_rig.m_sink.Events());
    // A server that accepts and never answers keeps the first download running.
    LoopbackPeer silent(LoopbackPeer::Mode::Record);
    const std::string first = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/first.pdf";
    const std::string second = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/second.pdf";
    ASSERT_EQ(0, Download(first, LiveCacheFolder() + "/first.pdf"));
    // Without this wait the connection count at the end could be read before the first download
    // has connected.
    ASSERT_TRUE(silent.WaitAccepted(1));
    // The refused request is reported both ways, by its return value and by an event. The running
    // download has no event yet.
    EXPECT_EQ(10001, Download(second, LiveCacheFolder() + "/second.pdf"));
    EXPECT_EQ((std::vector<std::string>{"OnFileDownloaded(0," + unusable + "," + LiveCacheFolder() + "/notes.pdf)",
                                        "OnFileDownloaded(0," + second + "," + LiveCacheFolder() + "/second.pdf)"}),
              m_rig.m_sink.Events());
    // Still one connection: the second request never reached the server.
    EXPECT_EQ(1, silent.AcceptedCount());
}

TEST_F(LivePlayShareFileTest, PicturesReachOnlyTheCurrentSink)
{
    // Fires a picture message built for the given sink and tells whether it was delivered: the
    // cell starts at 0 and is expected to change only on delivery. The picture is 2x1 at 3 bytes a
    // pixel, hence 6 bytes.
    auto deliver = [&](IRtmpPlayerSink* inSink) {
        return m_rig.Run([&](CRtmpPlayer&) {
            auto cell = std::make_shared<std::atomic<uint32_t>>(0);
            auto picture = std::make_unique<CDataPackage>(6, "pppppp", CDataPackage::OWN_MEMORY, 6);
            CRtmpPlayer::CVideoMsg message(inSink, cell, 40, std::move(picture), 2, 1);
            message.OnEventFire();
            return cell->load() != 0 ? 1 : 0;
        });
    };
    RecordingPlayerSink other;
    m_rig.Advance(100);
    EXPECT_EQ(1, deliver(&m_rig.m_sink));
    EXPECT_EQ(1u, m_rig.m_sink.VideoCount());
    // This sink is alive but was never the player's, so its message is dropped.
    EXPECT_EQ(0, deliver(&other));
    EXPECT_EQ(0u, other.VideoCount());
    // After leaving, the sink that took the first picture is no longer current, and its count
    // stays at 1.
    m_rig.Run([](CRtmpPlayer& player) { return player.Leave(0); });
    EXPECT_EQ(0, deliver(&m_rig.m_sink));
    EXPECT_EQ(1u, m_rig.m_sink.VideoCount());
}

}  // namespace
