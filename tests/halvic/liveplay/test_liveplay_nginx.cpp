// The RTMP live player against a real nginx with the RTMP module, fed by
// ffmpeg publishing short H.264/AAC and H.264/Speex clips: every audio frame
// is decoded once with the clip's times, pictures come out at the clip's
// size and reach the sink where their colour conversion wrote them, and raw
// mode hands over H.264 that ffmpeg decodes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

extern "C" {
#include <libswscale/swscale.h>
}

#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"
#include "liveplay_test_support.h"
#include "tls_test_ca_support.h"

using namespace hvtest;

namespace {

// What libswscale wrote for each picture, and where, while a test records.
struct Conversion {
    const uint8_t* data = nullptr;
    std::string bytes;
};

struct ConversionLog {
    std::mutex mutex;
    std::vector<Conversion> conversions;
    std::atomic<bool> recording{false};
};

ConversionLog& Conversions()
{
    static ConversionLog* log = new ConversionLog;
    return *log;
}

// Records the conversions made from its construction to its end.
class ScopedConversionLog {
public:
    ScopedConversionLog()
    {
        std::lock_guard<std::mutex> lock(Conversions().mutex);
        Conversions().conversions.clear();
        Conversions().recording = true;
    }
    ~ScopedConversionLog() { Conversions().recording = false; }

    std::vector<Conversion> Taken() const
    {
        std::lock_guard<std::mutex> lock(Conversions().mutex);
        return Conversions().conversions;
    }
};

}  // namespace

// Stands in front of libswscale's own sws_scale, for every conversion of
// this program: the pictures of packed layouts are recorded.
extern "C" int sws_scale(SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
                         int srcSliceH, uint8_t* const dst[], const int dstStride[])
{
    using Scale = int (*)(SwsContext*, const uint8_t* const[], const int[], int, int, uint8_t* const[], const int[]);
    static const Scale real = reinterpret_cast<Scale>(dlsym(RTLD_NEXT, "sws_scale"));
    if (!real)
        return -1;
    const int rows = real(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
    ConversionLog& log = Conversions();
    if (rows > 0 && log.recording && dst[0] && dstStride[0] > 0) {
        Conversion conversion{dst[0], std::string(reinterpret_cast<const char*>(dst[0]), size_t(rows) * dstStride[0])};
        std::lock_guard<std::mutex> lock(log.mutex);
        log.conversions.push_back(std::move(conversion));
    }
    return rows;
}

namespace {

constexpr const char* kConfId = "class-1";

// One nginx for the whole program.
demo::RtmpLiveSource& Nginx()
{
    static demo::RtmpLiveSource* nginx = [] {
        demo::RtmpLiveSource::Options options;
        options.application = kConfId;
        return new demo::RtmpLiveSource(options);
    }();
    return *nginx;
}

// A 2-second clip at 160x120, 25 frames/s, a key frame every second, with AAC or Speex audio.
std::string MakeClip(const std::string& inAudioCodec)
{
    std::vector<std::string> audio = inAudioCodec == "aac"
                                         ? std::vector<std::string>{"-c:a", "aac", "-b:a", "64k"}
                                         : std::vector<std::string>{"-c:a", "libspeex", "-ar", "16000", "-ac", "1"};
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi",
                                     "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "libx264",
                                     "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p"};
    args.insert(args.end(), audio.begin(), audio.end());
    args.push_back("-shortest");
    std::string error;
    const std::string path = MakeMediaFixture("live_" + inAudioCodec + ".flv", args, &error);
    return path.empty() ? "error: " + error : path;
}

// Per kind ("audio", "video"), the packet times (ms) ffprobe reads.
std::map<std::string, std::vector<int64_t>> ProbeTimes(const std::string& inPath)
{
    std::map<std::string, std::vector<int64_t>> times;
    std::istringstream lines(RunFfprobe({"-show_entries", "packet=codec_type,dts", "-of", "csv=p=0", inPath}));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos)
            times[line.substr(0, comma)].push_back(std::stoll(line.substr(comma + 1)));
    }
    return times;
}

class LivePlayNginxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!demo::RtmpLiveSource::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        ASSERT_TRUE(Nginx().Ok()) << Nginx().Error();
        m_config = std::make_unique<ScopedCoreConfig>(std::vector<std::string>{"RtmpPort=" +
                                                                               std::to_string(Nginx().Port())});
    }

    // Joins, publishes the clip and plays the queue out; the clip's times.
    std::map<std::string, std::vector<int64_t>> PlayClip(PlayerRig& ioRig, const std::string& inCodec,
                                                         const PlayerOptions& inOptions)
    {
        const std::string clip = MakeClip(inCodec);
        EXPECT_EQ(std::string::npos, clip.find("error: ")) << clip;
        std::map<std::string, std::vector<int64_t>> times = ProbeTimes(clip);
        // ffmpeg publishes faster than real time and leaves: the end comes
        // right behind the last packet.
        ioRig.HoldStreamEnd();
        EXPECT_EQ(0, ioRig.Join(inOptions));
        EXPECT_TRUE(ioRig.WaitCallback("OnConnect(0)")) << Nginx().ErrorLog();
        ioRig.Advance(2000);
        EXPECT_TRUE(ioRig.WaitCallback("OnPlay(0)")) << Nginx().ErrorLog();
        std::string error;
        // The player plays "1.flv": ffmpeg would cut the extension off a name taken from the address.
        EXPECT_TRUE(RunFfmpeg({"-i", clip, "-c", "copy", "-f", "flv", "-rtmp_playpath", "1.flv",
                               "rtmp://127.0.0.1:" + std::to_string(Nginx().Port()) + "/" + kConfId + "/1.flv"},
                              &error))
            << error;
        // Both sequence headers and every packet.
        const size_t total = times["audio"].size() + times["video"].size() + (inCodec == "aac" ? 2 : 1);
        EXPECT_TRUE(WaitUntil([&] { return ioRig.Arrivals() >= total; }, 20000)) << ioRig.Arrivals() << " of " << total;
        EXPECT_TRUE(ioRig.AdvanceUntil([&] { return ioRig.QueueLength() == 0; }, 40, 2000));
        return times;
    }

    std::unique_ptr<ScopedCoreConfig> m_config;
};

TEST_F(LivePlayNginxTest, EveryAacFrameIsDecodedOnceWithTheClipsTimes)
{
    PlayerRig rig;
    PlayerOptions options;
    options.confId = kConfId;
    options.audioType = 2;  // 44000 Hz mono
    std::map<std::string, std::vector<int64_t>> times = PlayClip(rig, "aac", options);
    ASSERT_GT(times["audio"].size(), 80u);
    // The AAC decoder gives its first samples with the second frame: every
    // later frame yields one call, stamped with that frame's time.
    const std::vector<int64_t>& probe = times["audio"];
    ASSERT_TRUE(WaitUntil([&] { return rig.m_sink.AudioCount() >= probe.size() - 1; }, 5000))
        << rig.m_sink.AudioCount() << " of " << probe.size();
    const std::vector<AudioCall> audio = rig.m_sink.Audio();
    ASSERT_EQ(probe.size() - 1, audio.size());
    uint64_t bytes = 0;
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(probe[i + 1] - probe[1], static_cast<int64_t>(audio[i].timeStamp - audio[0].timeStamp)) << i;
        bytes += audio[i].length;
    }
    // 1024 samples a frame at 44100 Hz in, 44000 Hz 16-bit mono out.
    const double expected = audio.size() * 1024.0 * 44000.0 / 44100.0 * 2.0;
    EXPECT_NEAR(expected, static_cast<double>(bytes), 2 * 1024 * 2);
}

TEST_F(LivePlayNginxTest, PicturesComeOutAtTheClipsSize)
{
    PlayerRig rig;
    PlayerOptions options;
    options.confId = kConfId;
    std::map<std::string, std::vector<int64_t>> times = PlayClip(rig, "aac", options);
    // A decoder that falls behind skips to the next key frame queued for it:
    // the last second (one key frame and its frames) always comes out.
    const size_t lastSecond = 25;
    ASSERT_TRUE(WaitUntil([&] { return rig.m_sink.VideoCount() >= lastSecond - 1; }, 10000)) << rig.m_sink.VideoCount();
    EXPECT_LE(rig.m_sink.VideoCount(), times["video"].size());
    for (const VideoCall& call : rig.m_sink.Video()) {
        EXPECT_EQ(160u, call.width);
        EXPECT_EQ(120u, call.height);
    }
}

TEST_F(LivePlayNginxTest, EachPictureReachesTheSinkWhereItsConversionWroteIt)
{
    PlayerRig rig;
    rig.m_sink.m_keepVideoBytes = true;
    PlayerOptions options;
    options.confId = kConfId;
    options.videoRawType = 0;  // RGB24, converted by libswscale
    const ScopedConversionLog log;
    PlayClip(rig, "aac", options);
    const size_t lastSecond = 25;
    ASSERT_TRUE(WaitUntil([&] { return rig.m_sink.VideoCount() >= lastSecond - 1; }, 10000)) << rig.m_sink.VideoCount();
    // Every picture handed over was converted before: the sink's calls are
    // the first conversions, in order.
    const std::vector<VideoCall> video = rig.m_sink.Video();
    const std::vector<Conversion> conversions = log.Taken();
    ASSERT_GE(conversions.size(), video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        ASSERT_EQ(160u * 120 * 3, video[i].bytes.size()) << i;
        // The sink reads the bytes in the memory they were converted into:
        // nothing copied them on their way.
        EXPECT_EQ(static_cast<const void*>(conversions[i].data), static_cast<const void*>(video[i].data)) << i;
        EXPECT_TRUE(conversions[i].bytes == video[i].bytes) << i;
    }
}

TEST_F(LivePlayNginxTest, RawModeHandsOverH264ThatFfmpegDecodes)
{
    PlayerRig rig;
    rig.m_sink.m_keepVideoBytes = true;
    PlayerOptions options;
    options.confId = kConfId;
    options.videoRawType = 255;
    std::map<std::string, std::vector<int64_t>> times = PlayClip(rig, "aac", options);
    const std::vector<VideoCall> video = rig.m_sink.Video();
    ASSERT_EQ(times["video"].size(), video.size());
    const std::string path = MediaFixtureFolder() + "/raw_out.h264";
    {
        std::ofstream out(path, std::ios::binary);
        for (const VideoCall& call : video) {
            EXPECT_EQ(0u, call.width);
            out.write(call.bytes.data(), static_cast<std::streamsize>(call.bytes.size()));
        }
    }
    const std::string frames = RunFfprobe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=nb_read_frames,width,height", "-of", "csv=p=0", path});
    EXPECT_EQ("160,120," + std::to_string(times["video"].size()) + "\n", frames);
}

TEST_F(LivePlayNginxTest, SpeexStreamDecodesFromItsFirstFrameAfterAnAacClass)
{
    {
        PlayerRig aac;
        PlayerOptions options;
        options.confId = kConfId;
        PlayClip(aac, "aac", options);
        ASSERT_GT(aac.m_sink.AudioCount(), 0u);
    }
    PlayerRig rig;
    PlayerOptions options;
    options.confId = kConfId;
    options.audioType = 0;  // 16000 Hz mono
    std::map<std::string, std::vector<int64_t>> times = PlayClip(rig, "speex", options);
    ASSERT_GT(times["audio"].size(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return rig.m_sink.AudioCount() >= times["audio"].size(); }, 5000));
    EXPECT_EQ(times["audio"].size(), rig.m_sink.AudioCount());
}

}  // namespace
