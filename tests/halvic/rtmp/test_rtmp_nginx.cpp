// The client session against a real nginx with the RTMP module: it connects,
// creates the stream and plays before ffmpeg publishes a short clip, then
// must receive every audio and video packet of the clip with the times
// ffprobe reads from the clip itself.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"
#include "rtmp_test_support.h"
#include "rtmpcliimp.h"

using namespace hvtest;

namespace {

// A 2-second clip: H.264 at 25 frames/s with a key frame every second, and AAC.
std::string MakeClip()
{
    std::string path = MediaFixtureFolder() + "/rtmp_clip.flv";
    std::string error;
    bool ok = RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                         "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-shortest", path},
                        &error);
    return ok ? path : "error: " + error;
}

// Per kind ("audio", "video"), the packet times (ms) ffprobe reads.
std::map<std::string, std::vector<int64_t>> ProbeTimes(const std::string& inPath)
{
    std::map<std::string, std::vector<int64_t>> times;
    std::istringstream lines(RunFfprobe({"-show_entries", "packet=codec_type,dts", "-of", "csv=p=0", inPath}));
    std::string line;
    while (std::getline(lines, line)) {
        size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        // The FLV time base is the millisecond.
        times[line.substr(0, comma)].push_back(std::stoll(line.substr(comma + 1)));
    }
    return times;
}

// Sequence headers (AVC and AAC configuration) and the AVC end of sequence
// are messages of the stream but no packets of the clip.
bool IsSequenceHeader(const AvMessage& inMessage)
{
    if (inMessage.body.size() < 2)
        return false;
    uint8_t flags = static_cast<uint8_t>(inMessage.body[0]);
    if (inMessage.audio)
        return (flags >> 4) == 10 && inMessage.body[1] == 0;
    return (flags & 0x0F) == 7 && inMessage.body[1] != 1;
}

TEST(RtmpNginxTest, PlayerReceivesEveryPublishedPacketWithItsTime)
{
    demo::RtmpLiveSource nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    std::string clip = MakeClip();
    ASSERT_EQ(std::string::npos, clip.find("error: ")) << clip;
    std::map<std::string, std::vector<int64_t>> expected = ProbeTimes(clip);
    ASSERT_EQ(50u, expected["video"].size());
    ASSERT_GT(expected["audio"].size(), 80u);

    SessionRig rig;
    ASSERT_EQ(0, rig.Connect(nginx.AppUrl()));
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnConnect(0)")) << nginx.ErrorLog();
    ASSERT_EQ(0, rig.Run([](IUCRtmpCliSession& s) { return s.Play("clip"); }));
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnPlay(0)")) << nginx.ErrorLog();

    std::string error;
    ASSERT_TRUE(RunFfmpeg({"-i", clip, "-c", "copy", "-f", "flv", nginx.StreamUrl("clip")}, &error)) << error;

    size_t total = expected["video"].size() + expected["audio"].size();
    auto packets = [&] {
        size_t count = 0;
        for (const AvMessage& message : rig.m_sink.AvMessages())
            count += IsSequenceHeader(message) ? 0 : 1;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return packets() >= total; }, 20000)) << packets() << " of " << total;

    // The sink gets the first time of a kind and then deltas: add them up.
    std::map<std::string, std::vector<int64_t>> received;
    std::map<std::string, int64_t> clock;
    std::map<std::string, bool> started;
    for (const AvMessage& message : rig.m_sink.AvMessages()) {
        std::string kind = message.audio ? "audio" : "video";
        clock[kind] = started[kind] ? clock[kind] + message.timestamp : message.timestamp;
        started[kind] = true;
        if (!IsSequenceHeader(message))
            received[kind].push_back(clock[kind]);
    }
    EXPECT_EQ(expected["video"], received["video"]);
    EXPECT_EQ(expected["audio"], received["audio"]);
}

// nginx in its default live settings tells a player that the publisher left
// with the User Control Stream EOF alone, and keeps the player's connection.
TEST(RtmpNginxTest, PublisherStoppingPartwayEndsThePlay)
{
    demo::RtmpLiveSource nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    std::string clip = MakeClip();
    ASSERT_EQ(std::string::npos, clip.find("error: ")) << clip;
    std::map<std::string, std::vector<int64_t>> whole = ProbeTimes(clip);

    SessionRig rig;
    ASSERT_EQ(0, rig.Connect(nginx.AppUrl()));
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnConnect(0)")) << nginx.ErrorLog();
    ASSERT_EQ(0, rig.Run([](IUCRtmpCliSession& s) { return s.Play("partway"); }));
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnPlay(0)")) << nginx.ErrorLog();

    // The first of the clip's two seconds, then the publisher leaves.
    std::string error;
    ASSERT_TRUE(RunFfmpeg({"-i", clip, "-t", "1", "-c", "copy", "-f", "flv", nginx.StreamUrl("partway")}, &error)) << error;
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnStop(0)")) << nginx.ErrorLog();
    std::vector<std::string> events;
    for (const std::string& event : rig.m_sink.Events())
        if (event.rfind("OnMetaData(", 0) != 0)
            events.push_back(event);
    EXPECT_EQ((std::vector<std::string>{"OnConnect(0)", "OnPlay(0)", "OnStop(0)"}), events);
    size_t packets = 0;
    for (const AvMessage& message : rig.m_sink.AvMessages())
        packets += IsSequenceHeader(message) ? 0 : 1;
    EXPECT_GT(packets, 0u);
    EXPECT_LT(packets, whole["video"].size() + whole["audio"].size());
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_PROTOL_CONNECTED, rig.State());
}

// A recorded stream that is not there: nginx says so and keeps the
// connection open, so the failure must come from the status itself.
TEST(RtmpNginxTest, MissingRecordedStreamFailsThePlayAtOnce)
{
    demo::RtmpLiveSource nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    SessionRig rig;
    ASSERT_EQ(0, rig.Connect(nginx.VodUrl()));
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnConnect(0)")) << nginx.ErrorLog();
    ASSERT_EQ(0, rig.Run([](IUCRtmpCliSession& s) { return s.Play("missing.flv"); }));
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnPlay(" + std::to_string(RV_ERROR_FAILURE) + ")")) << nginx.ErrorLog();
    EXPECT_EQ((std::vector<std::string>{"OnConnect(0)", "OnPlay(" +
        std::to_string(RV_ERROR_FAILURE) + ")"}), rig.m_sink.Events());
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_PROTOL_CONNECTED, rig.State());
}

}  // namespace
