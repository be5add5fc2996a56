// AAC made by ffmpeg's encoder, decoded through FAAD2 and the resampler and
// checked against ffmpeg's own decoder and resampler.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio_test_support.h"
#include "audiolevel.h"
#include "demo/live/PeerProcess.h"
#include "logcapture.h"
#include "uniaaccodec.h"

#include <neaacdec.h>

using namespace audiotest;

namespace aacdecoder_test {
namespace {

// FAAD2 gives no PCM for the first frame of a stream (its overlap is not
// complete yet); every later frame gives what ffmpeg's decoder gives.
constexpr int kHeldBackFrames = 1024;
// The resampler's filter as the core sets it.
const std::string kResampleOptions = ":filter_size=16:phase_shift=10:linear_interp=0:cutoff=0.8";
// FAAD2 against ffmpeg's decoder: both decode the same bit stream, they
// differ by rounding only.
constexpr double kMinSnrDb = 60;

struct AacSource {
    std::string name;
    std::vector<std::string> input;  // ffmpeg input arguments
    int channels;                    // of the source
};

const AacSource kMono44{
    "mono44", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "1"}, 1};
const AacSource kStereo48{
    "stereo48", {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=48000:d=1"}, 2};

std::vector<std::string> Join(std::vector<std::string> inFirst, const std::vector<std::string>& inSecond) {
    inFirst.insert(inFirst.end(), inSecond.begin(), inSecond.end());
    return inFirst;
}

Bytes AacStream(const AacSource& inSource) {
    std::string error;
    const std::string path =
        MakeMedia(inSource.name + ".aac", Join(inSource.input, {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}), &error);
    EXPECT_FALSE(path.empty()) << error;
    return path.empty() ? Bytes() : hvtest::ReadWholeFile(path);
}

// ffmpeg's decoding of the source's AAC through the filter ("" for none).
std::vector<int16_t> FfmpegPcm(const AacSource& inSource, const std::string& inName, const std::string& inFilter) {
    AacStream(inSource);
    std::vector<std::string> args{"-i", hvtest::MediaFixtureFolder() + "/" + inSource.name + ".aac"};
    if (!inFilter.empty())
        args.insert(args.end(), {"-af", inFilter});
    std::string error;
    const std::string path = MakeMedia(inName + ".pcm", Join(args, {"-f", "s16le", "-c:a", "pcm_s16le"}), &error);
    EXPECT_FALSE(path.empty()) << error;
    return ReadPcm(path);
}

struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<int> results;
    std::vector<int> volumes;
    std::vector<std::vector<int16_t>> pieces;
};

Decoded DecodeUnits(IUniAudioDecoder& ioDecoder, const std::vector<Bytes>& inUnits) {
    Decoded out;
    for (const Bytes& unit : inUnits) {
        uint8_t* pcm = nullptr;
        int length = -1;
        int volume = -1;
        out.results.push_back(ioDecoder.DecodeFrame(reinterpret_cast<const uint8_t*>(unit.data()),
                                                    static_cast<int>(unit.size()), &pcm, &length, &volume));
        out.volumes.push_back(volume);
        out.pieces.push_back(out.results.back() == 0 ? AsSamples(pcm, length) : std::vector<int16_t>());
        out.pcm.insert(out.pcm.end(), out.pieces.back().begin(), out.pieces.back().end());
    }
    return out;
}

struct DecodeCase {
    const AacSource* source;
    int outRate;
    int outChannels;
    bool resampled;
};

std::string CaseName(const testing::TestParamInfo<DecodeCase>& inInfo) {
    return inInfo.param.source->name + "_to_" + std::to_string(inInfo.param.outRate) + "_" +
           std::to_string(inInfo.param.outChannels);
}

class AacDecodeTest : public testing::TestWithParam<DecodeCase> {};

// FAAD2 decodes a mono stream as two equal channels (its parametric stereo
// support), so a mono source passes through unconverted as stereo.
TEST_P(AacDecodeTest, FrameByFrameMatchesFfmpeg) {
    const DecodeCase& c = GetParam();
    const std::vector<Bytes> frames = SplitAdts(AacStream(*c.source));
    ASSERT_GT(frames.size(), 20u);
    const std::vector<int16_t> ffmpegAll = FfmpegPcm(*c.source, c.source->name + "-decoded", "");
    ASSERT_EQ(ffmpegAll.size(), frames.size() * 1024 * c.source->channels) << "ffmpeg decodes every frame";

    std::string filter = "atrim=start_sample=" + std::to_string(kHeldBackFrames);
    if (c.source->channels == 1)
        filter += ",pan=stereo|c0=c0|c1=c0";
    filter += ",aformat=sample_fmts=s16";
    if (c.resampled)
        filter += ",aresample=" + std::to_string(c.outRate) + kResampleOptions +
                  ",aformat=sample_fmts=s16:channel_layouts=" + (c.outChannels == 1 ? "mono" : "stereo");
    const std::vector<int16_t> reference = FfmpegPcm(*c.source, CaseName({c, 0}) + "-reference", filter);
    ASSERT_FALSE(reference.empty());

    CUniAacCodec decoder(c.outRate, c.outChannels);
    const Decoded ours = DecodeUnits(decoder, frames);
    EXPECT_EQ(decoder.GetStreamChannels(), 2);

    // The first frame gives nothing: no PCM for the resampler, 10001.
    EXPECT_EQ(ours.results[0], 10001);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(ours.results[i], 0) << "frame " << i;

    const size_t ourFrames = ours.pcm.size() / c.outChannels;
    const size_t referenceFrames = reference.size() / c.outChannels;
    if (!c.resampled) {
        EXPECT_EQ(ourFrames, ffmpegAll.size() / c.source->channels - kHeldBackFrames);
        EXPECT_EQ(ours.pcm.size(), reference.size());
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(ours.pieces[i].size(), 1024u * c.outChannels);
            EXPECT_EQ(ours.volumes[i],
                      CalcPcmVolumeLevel(ours.pieces[i].data(), static_cast<int>(ours.pieces[i].size())));
        }
    } else {
        // ffmpeg drains the filter at the end; we keep what it still holds.
        EXPECT_LE(ourFrames, referenceFrames);
        EXPECT_LE(referenceFrames - ourFrames, 16u);
    }
    const double snr = SnrDb(reference.data(), ours.pcm.data(), std::min(ours.pcm.size(), reference.size()));
    EXPECT_GT(snr, kMinSnrDb);
}

// One call with the whole stream decodes every frame in it.
TEST_P(AacDecodeTest, WholeStreamInOneCallMatchesFrameByFrame) {
    const DecodeCase& c = GetParam();
    const Bytes stream = AacStream(*c.source);
    const std::vector<Bytes> frames = SplitAdts(stream);
    ASSERT_FALSE(frames.empty());

    CUniAacCodec byFrame(c.outRate, c.outChannels);
    const Decoded expected = DecodeUnits(byFrame, frames);
    CUniAacCodec whole(c.outRate, c.outChannels);
    const Decoded ours = DecodeUnits(whole, {stream});
    ASSERT_EQ(ours.results[0], 0);
    ASSERT_EQ(ours.pcm.size(), expected.pcm.size());
    EXPECT_TRUE(ours.pcm == expected.pcm);
}

// FAAD2's own 16-bit output of the frames through a resampler from the
// stream's rate and channels as FAAD2 reports them.
std::vector<int16_t> Faad2Resampled(const std::vector<Bytes>& inFrames, int inOutRate, int inOutChannels) {
    std::vector<int16_t> pcm;
    NeAACDecHandle faad = NeAACDecOpen();
    EXPECT_NE(faad, nullptr);
    if (!faad || inFrames.empty())
        return pcm;
    EXPECT_EQ(NeAACDecGetCurrentConfiguration(faad)->outputFormat, FAAD_FMT_16BIT);
    unsigned long rate = 0;
    unsigned char channels = 0;
    Bytes first = inFrames[0];
    EXPECT_GE(NeAACDecInit(faad, reinterpret_cast<unsigned char*>(first.data()), first.size(), &rate, &channels), 0);
    IAudioResample* resampler = CreateAudioResample();
    EXPECT_EQ(resampler->Init(inOutChannels, 16, inOutRate, channels, 16, static_cast<int>(rate)), 0);
    for (const Bytes& frame : inFrames) {
        Bytes unit = frame;
        NeAACDecFrameInfo info{};
        auto* samples = static_cast<int16_t*>(
            NeAACDecDecode(faad, &info, reinterpret_cast<unsigned char*>(unit.data()), unit.size()));
        EXPECT_EQ(info.error, 0);
        uint8_t* out = nullptr;
        int length = 0;
        if (samples && info.samples > 0 &&
            resampler->Convert(reinterpret_cast<const uint8_t*>(samples), static_cast<int>(info.samples * 2), &out,
                               &length) == 0) {
            const std::vector<int16_t> piece = AsSamples(out, length);
            pcm.insert(pcm.end(), piece.begin(), piece.end());
        }
    }
    DestroyAudioResample(resampler);
    NeAACDecClose(faad);
    return pcm;
}

size_t DifferingSamples(const std::vector<int16_t>& inA, const std::vector<int16_t>& inB) {
    size_t differing = inA.size() > inB.size() ? inA.size() - inB.size() : inB.size() - inA.size();
    for (size_t i = 0; i < std::min(inA.size(), inB.size()); ++i)
        differing += inA[i] != inB[i] ? 1 : 0;
    return differing;
}

// The PCM is FAAD2's own 16-bit output, sample for sample, through the
// resampler set up from what FAAD2 reports (a mono source going to one
// channel resamples only one of FAAD2's two equal channels: the same
// samples).
TEST_P(AacDecodeTest, PcmIsFaad2sSixteenBitOutputResampled) {
    const DecodeCase& c = GetParam();
    const std::vector<Bytes> frames = SplitAdts(AacStream(*c.source));
    ASSERT_GT(frames.size(), 20u);
    const std::vector<int16_t> expected = Faad2Resampled(frames, c.outRate, c.outChannels);
    ASSERT_GT(expected.size(), 20u * 1024u / 4u);
    CUniAacCodec decoder(c.outRate, c.outChannels);
    const Decoded ours = DecodeUnits(decoder, frames);
    EXPECT_EQ(DifferingSamples(ours.pcm, expected), 0u) << "of " << expected.size() << " samples";
}

INSTANTIATE_TEST_SUITE_P(Sources, AacDecodeTest,
                         testing::Values(DecodeCase{&kMono44, 44100, 2, false}, DecodeCase{&kStereo48, 48000, 2, false},
                                         DecodeCase{&kMono44, 16000, 1, true}, DecodeCase{&kStereo48, 44100, 2, true}),
                         CaseName);

}  // namespace
}  // namespace aacdecoder_test

namespace aacdecoder_test {
namespace {

const uint8_t* Data(const Bytes& inBytes) { return reinterpret_cast<const uint8_t*>(inBytes.data()); }

struct CallResult {
    int result = -1;
    int length = -1;
    int volume = -1;
};

CallResult Decode(IUniAudioDecoder& ioDecoder, const Bytes& inUnit) {
    CallResult out;
    uint8_t* pcm = nullptr;
    out.result = ioDecoder.DecodeFrame(Data(inUnit), static_cast<int>(inUnit.size()), &pcm, &out.length, &out.volume);
    return out;
}

// One frame of stereo PCM in bytes, decoded without conversion.
constexpr int kFrameBytes = 1024 * 2 * 2;

class AacInputTest : public testing::Test {
protected:
    void SetUp() override {
        m_frames = SplitAdts(AacStream(kMono44));
        ASSERT_GT(m_frames.size(), 5u);
    }
    // A decoder past its first frame (FAAD2 is open).
    void Open(CUniAacCodec& ioDecoder) { ASSERT_EQ(Decode(ioDecoder, m_frames[0]).result, 10001); }

    std::vector<Bytes> m_frames;
};

TEST_F(AacInputTest, DecoderThatCannotBeOpenedIsRefusedAndRetried) {
    int opens = 0;
    bool fail = true;
    CUniAacCodec decoder(44100, 2, [&]() -> void* {
        ++opens;
        return fail ? nullptr : NeAACDecOpen();
    });
    const CallResult refused = Decode(decoder, m_frames[1]);
    EXPECT_EQ(refused.result, 10001);
    EXPECT_EQ(refused.length, 0);
    EXPECT_EQ(Decode(decoder, m_frames[1]).result, 10001);
    EXPECT_EQ(opens, 2);

    fail = false;
    EXPECT_EQ(Decode(decoder, m_frames[1]).result, 10001);  // FAAD2's first frame
    const CallResult decoded = Decode(decoder, m_frames[2]);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.length, kFrameBytes);
    EXPECT_EQ(opens, 3);
}

// A first input FAAD2 cannot start from is refused and the decoder closed:
// the next call opens a new one.
TEST_F(AacInputTest, FailedInitialisationStartsOverOnTheNextCall) {
    Bytes reservedRate = m_frames[1];
    reservedRate[2] = static_cast<char>(reservedRate[2] | 0x3C);  // sampling frequency index 15
    int opens = 0;
    CUniAacCodec decoder(44100, 2, [&]() -> void* {
        ++opens;
        return NeAACDecOpen();
    });
    EXPECT_EQ(Decode(decoder, reservedRate).result, 10001);
    EXPECT_EQ(decoder.GetStreamSampleRate(), 0u);
    EXPECT_EQ(Decode(decoder, m_frames[1]).result, 10001);  // FAAD2's first frame
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(decoder.GetStreamSampleRate(), 44100u);
    EXPECT_EQ(Decode(decoder, m_frames[2]).length, kFrameBytes);
}

// ADTS frames are decoded only when they lie within the input: a cut frame
// ends the call with the PCM of the frames before it, and the decoder goes on
// with the next input.
TEST_F(AacInputTest, CutFramesEndTheCallWithWhatWasDecoded) {
    Bytes longer = m_frames[1];
    longer[3] = static_cast<char>(longer[3] | 0x03);  // frame length 8191 and more
    longer[4] = static_cast<char>(0xFF);
    longer[5] = static_cast<char>(longer[5] | 0xE0);
    const Bytes& f1 = m_frames[1];
    const Bytes& f2 = m_frames[2];
    const struct {
        const char* name;
        Bytes input;
        int result;
        int length;
    } cases[] = {
        {"one byte short", f1.substr(0, f1.size() - 1), 10001, 0},
        {"header only", f1.substr(0, 7), 10001, 0},
        {"part of a header", f1.substr(0, 6), 10001, 0},
        {"length beyond the input", longer, 10001, 0},
        {"second frame cut", f1 + f2.substr(0, f2.size() / 2), 0, kFrameBytes},
        {"second frame one byte short", f1 + f2.substr(0, f2.size() - 1), 0, kFrameBytes},
        {"two whole frames", f1 + f2, 0, 2 * kFrameBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUniAacCodec decoder(44100, 2);
        Open(decoder);
        const CallResult cut = Decode(decoder, c.input);
        EXPECT_EQ(cut.result, c.result);
        EXPECT_EQ(cut.length, c.length);
        const CallResult next = Decode(decoder, m_frames[3]);
        EXPECT_EQ(next.result, 0);
        EXPECT_EQ(next.length, kFrameBytes);
    }
}

// A stream whose first header names one channel but which carries two
// different ones is resampled as two, as FAAD2 reports it.
TEST(AacDecoder, AStreamSaidToBeMonoWithTwoDifferentChannelsIsResampledAsTwo) {
    std::vector<Bytes> frames = SplitAdts(AacStream(kStereo48));
    ASSERT_GT(frames.size(), 20u);
    frames[0][2] = static_cast<char>(frames[0][2] & ~0x01);  // channel configuration 1
    frames[0][3] = static_cast<char>((frames[0][3] & 0x3F) | 0x40);
    const std::vector<int16_t> expected = Faad2Resampled(frames, 44100, 1);
    ASSERT_GT(expected.size(), 20u * 1024u);
    LogCapture log;
    CUniAacCodec decoder(44100, 1);
    const Decoded ours = DecodeUnits(decoder, frames);
    EXPECT_EQ(decoder.GetStreamChannels(), 2);
    EXPECT_EQ(DifferingSamples(ours.pcm, expected), 0u) << "of " << expected.size() << " samples";
    EXPECT_GE(log.IndexOf("CUniAacCodec::DecodeFrame, the two channels differ, both resampled from now on this=" +
                          LoggedAddress(&decoder)),
              0);
}

TEST(AacDecoder, ConstructionIsLogged) {
    LogCapture log;
    CUniAacCodec decoder(44100, 2);
    EXPECT_EQ(decoder.GetType(), 0);
    const int line = log.IndexOf("CUniAacCodec::CUniAacCodec this=" + LoggedAddress(&decoder));
    ASSERT_GE(line, 0);
    EXPECT_NE(log.Lines()[static_cast<size_t>(line)].find(" INFO: "), std::string::npos);
}

TEST_F(AacInputTest, MissingInputIsRefused) {
    CUniAacCodec decoder(44100, 2);
    uint8_t* pcm = nullptr;
    int length = 0;
    int volume = 0;
    EXPECT_EQ(decoder.DecodeFrame(nullptr, 100, &pcm, &length, &volume), 10001);
    EXPECT_EQ(decoder.DecodeFrame(Data(m_frames[0]), 0, &pcm, &length, &volume), 10001);
    EXPECT_EQ(decoder.DecodeFrame(Data(m_frames[0]), -5, &pcm, &length, &volume), 10001);
    EXPECT_EQ(decoder.GetStreamSampleRate(), 0u);
}

}  // namespace
}  // namespace aacdecoder_test
