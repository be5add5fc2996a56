// The publisher against a real nginx with the RTMP module on 127.0.0.1:1935,
// each test in a network namespace of its own: set-up, the recording of what
// it sends, and reconnection after the server died. (nginx joins one live
// stream per connection, so the voices sent back on the publishing
// connection are tested against our own server.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "colour_test_support.h"
#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"
#include "flvreader.h"
#include "h264enc_support.h"
#include "publish_test_support.h"
#include "timesource.h"
#include "ts_stream_support.h"
#include "ucflvtag.h"
#include "UcVideoColorSpace.h"

using namespace hvtest;

namespace {

constexpr const char* kApplication = "12345_webvoice";


demo::RtmpLiveSource::Options Options()
{
    demo::RtmpLiveSource::Options options;
    options.port = 1935;
    options.application = kApplication;
    options.recordAll = true;
    return options;
}

PublishParams RealParams()
{
    PublishParams params;
    params.server = "rtmp://127.0.0.1:1935";
    return params;
}

struct Tag {
    int type = 0;
    uint32_t time = 0;
    std::string body;
};

std::vector<Tag> ReadRecording(const std::string& inPath)
{
    std::vector<Tag> tags;
    CFlvReader reader;
    CFlvFileHeader header(0, 0);
    if (reader.Open(inPath, true, false, true) != 0 || reader.ReadHeader(header) != 0)
        return tags;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        if (reader.GetNextTag(tag) != 0 || !tag)
            break;
        Tag t;
        t.type = tag->GetTagType();
        t.time = tag->GetTimeStamp();
        if (tag->GetData())
            t.body = tag->GetData()->FlattenPackage();
        tags.push_back(t);
    }
    return tags;
}

std::vector<Tag> OfType(const std::vector<Tag>& inTags, int inType)
{
    std::vector<Tag> out;
    for (const Tag& tag : inTags)
        if (tag.type == inType)
            out.push_back(tag);
    return out;
}

uint32_t Counter(PublishRig& rig, uint32_t (CRtmpPublish::*inGetter)() const)
{
    return static_cast<uint32_t>(rig.Run([&](CRtmpPublish& p) { return static_cast<int>((p.*inGetter)()); }));
}

// The Speex inside the recorded audio bodies as plain FLV Speex tags (0xB6
// and the packet), written byte by byte.
std::string PlainSpeexFlv(const std::vector<Tag>& inAudio)
{
    std::string flv("FLV\x01\x04\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    uint32_t time = 0;
    for (const Tag& tag : inAudio) {
        const std::string body = std::string("\xB6", 1) + tag.body.substr(21);
        const uint32_t size = static_cast<uint32_t>(body.size());
        flv += std::string{'\x08', char(size >> 16), char(size >> 8), char(size), char(time >> 16), char(time >> 8),
                           char(time), '\0', '\0', '\0', '\0'};
        flv += body;
        const uint32_t previous = size + 11;
        flv += std::string{char(previous >> 24), char(previous >> 16), char(previous >> 8), char(previous)};
        time += 60;
    }
    return flv;
}

// Sign changes of 16-bit mono samples.
int ZeroCrossings(const std::string& inPcm)
{
    int crossings = 0;
    int16_t previous = 0;
    for (size_t i = 0; i + 1 < inPcm.size(); i += 2) {
        const int16_t sample = static_cast<int16_t>(uint8_t(inPcm[i]) | (uint8_t(inPcm[i + 1]) << 8));
        if ((sample < 0) != (previous < 0))
            ++crossings;
        previous = sample;
    }
    return crossings;
}

// The recorded video messages rebuilt as an Annex-B byte stream: the
// parameter sets of the configuration record (behind its size and rate
// words) and the length-prefixed units of each frame (behind its RTP header),
// each behind a start code. Empty when a message does not hold what it must.
std::string AnnexBOfRecordedVideo(const std::vector<Tag>& inVideo)
{
    static const std::string kStartCode("\x00\x00\x00\x01", 4);
    if (inVideo.empty() || inVideo[0].body.size() < 11 + 6)
        return std::string();
    std::string out;
    const std::string record = inVideo[0].body.substr(11);
    size_t at = 5;
    for (int set = 0; set < 2; ++set) {
        // Sequence parameter sets (count in the low five bits), then picture ones.
        if (at >= record.size())
            return std::string();
        const int count = set == 0 ? (uint8_t(record[at]) & 0x1F) : uint8_t(record[at]);
        ++at;
        for (int i = 0; i < count; ++i) {
            if (at + 2 > record.size())
                return std::string();
            const size_t length = Be16At(record, at);
            at += 2;
            if (at + length > record.size())
                return std::string();
            out += kStartCode + record.substr(at, length);
            at += length;
        }
    }
    for (size_t i = 1; i < inVideo.size(); ++i) {
        const std::string& body = inVideo[i].body;
        for (size_t unit = 17; unit < body.size();) {
            if (unit + 4 > body.size())
                return std::string();
            const size_t length = Be32At(body, unit);
            unit += 4;
            if (unit + length > body.size())
                return std::string();
            out += kStartCode + body.substr(unit, length);
            unit += length;
        }
    }
    return out;
}

// The recorded video as Annex-B, which ffprobe must call h264, decoded by
// ffmpeg into raw I420 pictures; empty with a test failure when a step failed.
std::string DecodeRecordedVideo(const std::vector<Tag>& inVideo, const std::string& inBase)
{
    const std::string stream = AnnexBOfRecordedVideo(inVideo);
    EXPECT_FALSE(stream.empty());
    const std::string h264 = inBase + ".h264";
    const std::string yuv = inBase + ".yuv";
    EXPECT_TRUE(WriteTextFile(h264, stream));
    EXPECT_EQ("h264", tstest::ProbeStreamField(h264, "v", "codec_name"));
    std::string error;
    const bool decoded = RunFfmpeg({"-f", "h264", "-i", h264, "-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f",
                                    "rawvideo", yuv},
                                   &error);
    EXPECT_TRUE(decoded) << error;
    const std::string pictures = decoded ? ReadWholeFile(yuv) : std::string();
    std::remove(h264.c_str());
    std::remove(yuv.c_str());
    return pictures;
}

TEST(PublishNginxTest, PublishesPlaysAndNginxRecordsTheAudioAndVideoMessages)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    CScopedManualTime clock;
    demo::RtmpLiveSource nginx(Options());
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    PublishRig rig(RealParams(), false);
    ASSERT_EQ(0, rig.Start(3));
    ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 20000)) << nginx.ErrorLog();
    EXPECT_EQ(std::vector<int>{6}, rig.m_sink.Inits());

    const std::string pcm = voice::Sine(440, 9000, 960 * 10);
    for (size_t at = 0; at < pcm.size(); at += 1000) {
        const std::string piece = pcm.substr(at, 1000);
        ASSERT_EQ(0, rig.SendAudio(piece));
    }
    ASSERT_TRUE(WaitUntil([&] { return Counter(rig, &CRtmpPublish::GetSendAudioNum) == 10; }, 20000));
    // Keys are forced for the first picture and 5000 ms after it, not at
    // 4999 ms; each picture is sent once the one before it went out, so that
    // a forced key drops no picture still waiting.
    const uint32_t advanceMs[] = {0, 0, 4999, 1};
    std::vector<std::string> pictures;
    for (int i = 0; i < 4; ++i) {
        clock.AdvanceMs(advanceMs[i]);
        pictures.push_back(h264enctest::I420Picture(160, 120, i));
        ASSERT_EQ(0, rig.SendVideo(pictures.back(), 160, 120));
        ASSERT_TRUE(WaitUntil([&] { return Counter(rig, &CRtmpPublish::GetSendVideoNum) == uint32_t(i) + 2; }, 20000));
    }

    const std::string path = nginx.RecordFolder() + "/av.flv";
    std::vector<Tag> tags;
    ASSERT_TRUE(WaitUntil([&] {
        tags = ReadRecording(path);
        return OfType(tags, 8).size() == 10 && OfType(tags, 9).size() == 5;
    }, 20000)) << nginx.ErrorLog() << " tags=" << tags.size();
    rig.Delete();
    // ffprobe reads the recording too: Speex at 16000 Hz, one packet a
    // message, and H.264.
    EXPECT_EQ("speex", tstest::ProbeStreamField(path, "a", "codec_name"));
    EXPECT_EQ("16000", tstest::ProbeStreamField(path, "a", "sample_rate"));
    const std::string packets = RunFfprobe({"-count_packets", "-select_streams", "a:0", "-show_entries",
                                            "stream=nb_read_packets", "-of", "default=nw=1:nk=1", path});
    EXPECT_EQ("10", packets.substr(0, packets.find('\n')));
    EXPECT_EQ("h264", tstest::ProbeStreamField(path, "v", "codec_name"));
    const std::vector<Tag> audio = OfType(tags, 8);
    for (uint32_t k = 0; k < audio.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string& body = audio[k].body;
        ASSERT_NO_FATAL_FAILURE(ExpectAudioMessageHeader(body, k));
        EXPECT_NE(0u, Be16At(body, 15));
        // The time word is the message's own time.
        EXPECT_EQ(audio[k].time, Le32At(body, 17));
    }
    const std::vector<Tag> video = OfType(tags, 9);
    EXPECT_EQ(std::string("\x17\x00", 2), video[0].body.substr(0, 2));
    EXPECT_EQ(160u, Le16At(video[0].body, 5));
    EXPECT_EQ(120u, Le16At(video[0].body, 7));
    EXPECT_EQ((15u | (15u << 12)) & 0xFFFF, Le16At(video[0].body, 9));
    EXPECT_EQ(std::string("\x17\x01", 2), video[1].body.substr(0, 2));
    EXPECT_EQ(std::string("\x27\x01", 2), video[2].body.substr(0, 2));
    EXPECT_EQ(std::string("\x27\x01", 2), video[3].body.substr(0, 2));
    // The forced key at 5000 ms: the configuration, being the same, is not sent again.
    EXPECT_EQ(std::string("\x17\x01", 2), video[4].body.substr(0, 2));

    const std::string base = MediaFixtureFolder() + "/publish-" + std::to_string(getpid());
    // The Speex rebuilt as plain FLV decodes to the 440 Hz tone. ffmpeg takes
    // one 20-ms frame of each FLV Speex packet (of our three).
    ASSERT_TRUE(WriteTextFile(base + "-speex.flv", PlainSpeexFlv(audio)));
    std::string error;
    ASSERT_TRUE(RunFfmpeg({"-i", base + "-speex.flv", "-f", "s16le", "-ac", "1", "-ar", "16000", base + ".pcm"}, &error))
        << error;
    const std::string decodedPcm = ReadWholeFile(base + ".pcm");
    EXPECT_EQ(10u * 640u, decodedPcm.size());
    EXPECT_NEAR(2 * 440 * 0.2, static_cast<double>(ZeroCrossings(decodedPcm)), 25.0);

    // The video rebuilt from the messages (RTP header dropped) decodes close
    // to the pictures sent.
    const std::string decodedVideo = DecodeRecordedVideo(video, base);
    const size_t pictureSize = 160 * 120 * 3 / 2;
    ASSERT_EQ(4 * pictureSize, decodedVideo.size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_GE(h264enctest::Psnr(pictures[i], decodedVideo.substr(i * pictureSize, pictureSize)), 30.0) << i;
    for (const char* suffix : {"-speex.flv", ".pcm"})
        std::remove((base + suffix).c_str());
}

TEST(PublishNginxTest, CameraFramesOfEachInputLayoutAreRecordedAndDecodeCloseToThePicture)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    struct Row {
        int sendType;
        int colour;  // the layout of the frames
    };
    // Type 1 (RGB 5-6-5, which the converter writes but does not read) is
    // refused by SendVideo: PublishVideoTest.EachInputFormatIsEncodedAndOthersAreRefused.
    const Row rows[] = {{0, UC_COLOR_BGR24}, {2, UC_COLOR_RGBA}, {3, UC_COLOR_I420},
                        {4, UC_COLOR_YUYV},  {5, UC_COLOR_NV12}, {6, UC_COLOR_YV12}};
    const int width = 160;
    const int height = 120;
    const colourtest::Bytes reference = colourtest::MakeRawPicture("testsrc2", width, height, "yuv420p");
    ASSERT_EQ(static_cast<size_t>(width * height * 3 / 2), reference.size());
    const std::string expected(reference.begin(), reference.end());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sendType);
        CScopedManualTime clock;
        // The frames as ffmpeg writes the picture in the row's layout; Y, V, U
        // is the I420 picture with its chroma planes swapped.
        std::string frame;
        if (row.colour == UC_COLOR_YV12) {
            frame = h264enctest::Yv12FromI420(expected, width, height);
        } else {
            const colourtest::Bytes raw =
                colourtest::MakeRawPicture("testsrc2", width, height, colourtest::PixelFormatName(row.colour));
            frame.assign(raw.begin(), raw.end());
        }
        ASSERT_FALSE(frame.empty());

        demo::RtmpLiveSource nginx(Options());
        ASSERT_TRUE(nginx.Ok()) << nginx.Error();
        PublishParams params = RealParams();
        params.videoSendType = row.sendType;
        PublishRig rig(params, false);
        ASSERT_EQ(0, rig.Start(2));
        ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 20000)) << nginx.ErrorLog();
        ASSERT_EQ(std::vector<int>{6}, rig.m_sink.Inits());
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(0, rig.SendVideo(frame, width, height));
        // A configuration, the key frame and two inter frames.
        ASSERT_TRUE(WaitUntil([&] { return Counter(rig, &CRtmpPublish::GetSendVideoNum) == 4; }, 20000));
        std::vector<Tag> video;
        ASSERT_TRUE(WaitUntil([&] {
            video = OfType(ReadRecording(nginx.RecordFolder() + "/video.flv"), 9);
            return video.size() == 4;
        }, 20000)) << nginx.ErrorLog() << " tags=" << video.size();
        rig.Delete();

        EXPECT_EQ(std::string("\x17\x00", 2), video[0].body.substr(0, 2));
        EXPECT_EQ(static_cast<uint32_t>(width), Le16At(video[0].body, 5));
        EXPECT_EQ(static_cast<uint32_t>(height), Le16At(video[0].body, 7));
        // The rate word: 15 frames a second until the first status line.
        EXPECT_EQ((15u | (15u << 12)) & 0xFFFF, Le16At(video[0].body, 9));
        EXPECT_EQ(std::string("\x17\x01", 2), video[1].body.substr(0, 2));
        const std::string base =
            MediaFixtureFolder() + "/layout-" + std::to_string(getpid()) + "-" + std::to_string(row.sendType);
        const std::string decoded = DecodeRecordedVideo(video, base);
        ASSERT_EQ(3 * expected.size(), decoded.size());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_GE(h264enctest::Psnr(expected, decoded.substr(i * expected.size(), expected.size())), 35.0) << i;
    }
}

TEST(PublishNginxTest, ReconnectsAtTheNextTickAfterNginxDied)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    CScopedManualTime clock;
    LogLines log;
    demo::RtmpLiveSource nginx(Options());
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    PublishRig rig(RealParams(), false);
    ASSERT_EQ(0, rig.Start(1));
    ASSERT_TRUE(WaitUntil([&] { return rig.m_sink.Inits().size() == 1; }, 20000)) << nginx.ErrorLog();
    EXPECT_EQ(1, rig.Run([](CRtmpPublish& p) { return p.GetFailover() ? 1 : 0; }));

    nginx.Kill();
    ASSERT_TRUE(WaitUntil([&] { return rig.Status() == PUBLISH_STATUS_DISCONNECT; }, 20000));
    ASSERT_TRUE(nginx.Restart()) << nginx.Error();
    clock.AdvanceMs(40);
    rig.Kick();
    ASSERT_TRUE(WaitUntil([&] { return rig.m_sink.Inits().size() == 2; }, 20000)) << nginx.ErrorLog();
    EXPECT_EQ((std::vector<int>{6, 6}), rig.m_sink.Inits());
    const std::vector<std::string> lines = log.Lines();
    std::vector<std::string> connects;
    for (const std::string& line : lines)
        if (line.find("CRtmpPublish::Connect2RtmpSvr,connect=") != std::string::npos)
            connects.push_back(line);
    ASSERT_EQ(2u, connects.size());
    // The log masks query values; the connect tests on the scripted session
    // check the reconnect's failover value in the URL itself.
    EXPECT_NE(std::string::npos, connects[1].find("&failover=***"));

    // The recording goes on after the reconnect.
    const std::string pcm = voice::Sine(440, 9000, 960 * 2);
    ASSERT_EQ(0, rig.SendAudio(pcm));
    ASSERT_TRUE(WaitUntil([&] { return Counter(rig, &CRtmpPublish::GetSendAudioNum) == 2; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return OfType(ReadRecording(nginx.RecordFolder() + "/audio.flv"), 8).size() == 2; },
                          20000))
        << OfType(ReadRecording(nginx.RecordFolder() + "/audio.flv"), 8).size() << nginx.ErrorLog();
    rig.Delete();
}

TEST(PublishNginxTest, WithAnOwnerOnlyTheOwnerHearsOfTheLostConnection)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    CScopedManualTime clock;
    demo::RtmpLiveSource nginx(Options());
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    RecordingOwner owner;
    PublishRig rig(RealParams(), false);
    rig.Run([&](CRtmpPublish& p) {
        p.SetOwner(&owner, "127.0.0.1");
        return 0;
    });
    ASSERT_EQ(0, rig.Start(1));
    ASSERT_TRUE(WaitUntil([&] { return owner.Calls().size() == 1; }, 20000)) << nginx.ErrorLog();
    nginx.Kill();
    ASSERT_TRUE(WaitUntil([&] { return rig.Status() == PUBLISH_STATUS_DISCONNECT; }, 20000));
    clock.AdvanceMs(40);
    rig.Kick();
    ASSERT_TRUE(WaitUntil([&] { return owner.Calls().size() == 2; }, 20000));
    EXPECT_EQ((std::vector<std::string>{"Init(6)", "Reconnecting"}), owner.Calls());
    EXPECT_TRUE(rig.m_sink.Inits().empty());
    EXPECT_EQ(PUBLISH_STATUS_DISCONNECT, rig.Status());
    rig.Delete();
}

}  // namespace
