// The swresample converter: arguments, its output buffer, and its output
// against ffmpeg's aresample filter with the same filter settings.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio_test_support.h"
#include "demo/live/PeerProcess.h"
#include "logcapture.h"
#include "ucaudioconvert.h"

using namespace audiotest;

namespace audioresample_test {
namespace {

// Views the samples as the bytes Convert takes, without copying. Convert counts its input in
// bytes, which is why 320 samples go in as 640 throughout these tests.
const uint8_t* Data(const std::vector<int16_t>& inSamples) {
    return reinterpret_cast<const uint8_t*>(inSamples.data());
}

// The six arguments are output channels, bits and rate, then the same three for the input. Each is
// made negative in turn while the others stay valid, and Convert must then refuse as well, so a
// failed Init leaves nothing usable behind.
TEST(AudioResample, NegativeArgumentsAreRefused) {
    const int good[6] = {2, 16, 44100, 1, 16, 16000};
    for (int position = 0; position < 6; ++position) {
        int args[6];
        std::copy(good, good + 6, args);
        args[position] = -1;
        CUcAudioConvert converter;
        EXPECT_EQ(converter.Init(args[0], args[1], args[2], args[3], args[4], args[5]), 10001) << position;
        uint8_t* out = nullptr;
        int length = 0;
        const std::vector<int16_t> samples(320, 1);
        EXPECT_EQ(converter.Convert(Data(samples), 640, &out, &length), 10001);
    }
}

TEST(AudioResample, InitLogsTheContextAndTheChannels) {
    // Has to exist before Init runs, or the lines Init writes would not be captured.
    LogCapture log;
    CUcAudioConvert converter;
    ASSERT_EQ(converter.Init(2, 16, 44100, 1, 16, 48000), 0);
    EXPECT_TRUE(log.Contains("CUcAudioConvert::Init "));
    EXPECT_TRUE(log.Contains(" in chann = 1 sample rate = 48000 out chann = 2 this=" + LoggedAddress(&converter)));
}

// No context for channel counts or rates swresample cannot take; the bit
// counts are not looked at.
TEST(AudioResample, NoContextNoConversion) {
    const struct {
        int outChannels, outBits, outRate, inChannels, inBits, inRate;
        // Expected from both Init and Convert: a converter whose Init failed refuses good samples
        // with the same code. The last row declares 8 and 24 bits and still succeeds.
        int result;
    } cases[] = {
        {0, 16, 16000, 1, 16, 16000, 10001}, {1, 16, 0, 1, 16, 16000, 10001}, {1, 16, 16000, 0, 16, 16000, 10001},
        {1, 16, 16000, 1, 16, 0, 10001},     {1, 8, 16000, 1, 24, 16000, 0},
    };
    const std::vector<int16_t> samples(320, 100);
    for (const auto& c : cases) {
        CUcAudioConvert converter;
        EXPECT_EQ(converter.Init(c.outChannels, c.outBits, c.outRate, c.inChannels, c.inBits, c.inRate), c.result);
        uint8_t* out = nullptr;
        int length = 0;
        EXPECT_EQ(converter.Convert(Data(samples), 640, &out, &length), c.result);
    }
    // Without any Init the converter behaves as after a failed one.
    CUcAudioConvert never;
    uint8_t* out = nullptr;
    int length = 0;
    EXPECT_EQ(never.Convert(Data(samples), 640, &out, &length), 10001);
}

TEST(AudioResample, EmptyInputIsRefused) {
    CUcAudioConvert converter;
    // Init succeeds here, so the refusals below come from the input alone and not from a missing
    // context.
    ASSERT_EQ(converter.Init(1, 16, 16000, 1, 16, 16000), 0);
    const std::vector<int16_t> samples(320, 100);
    uint8_t* out = nullptr;
    int length = 0;
    EXPECT_EQ(converter.Convert(Data(samples), 0, &out, &length), 10001);
    EXPECT_EQ(converter.Convert(Data(samples), -2, &out, &length), 10001);
    EXPECT_EQ(converter.Convert(nullptr, 640, &out, &length), 10001);
}

// For L bytes in: N = ceil(L / (2 x input channels)) frames, E = ((output
// rate x N + input rate) / input rate) x 2 + 10000; the buffer becomes
// 4 x max(E, L) bytes whenever it is smaller than E or L, and never shrinks.
TEST(AudioResample, OutputBufferSizes) {
    // One converter serves all the steps, since each expected size depends on the largest buffer
    // needed so far.
    CUcAudioConvert converter;
    ASSERT_EQ(converter.Init(2, 16, 44100, 1, 16, 16000), 0);
    // 40000 samples are 80000 bytes, exactly the longest step below.
    const std::vector<int16_t> samples(40000, 100);
    const struct {
        int length;
        size_t size;
    } steps[] = {
        {640, 4 * ((44100 * 320 + 16000) / 16000 * 2 + 10000)},      // 47064
        {2, 47064},                                                  // smaller: kept
        {641, 47064},                                                // N = 321: E = 11770, kept
        {20000, 4 * ((44100 * 10000 + 16000) / 16000 * 2 + 10000)},  // 260504
        {640, 260504},
        {80000, 260504},  // E = 230502 and L both fit
    };
    // For the first step N is 320, the division gives 883 and E is 883 x 2 + 10000 = 11766, hence
    // 47064 bytes. The 20000-byte step needs E = 65126, more than that, so the buffer is replaced.
    // The odd length 641 is accepted too.
    for (const auto& step : steps) {
        uint8_t* out = nullptr;
        int length = 0;
        EXPECT_EQ(converter.Convert(Data(samples), step.length, &out, &length), 0) << step.length;
        EXPECT_EQ(converter.GetOutBufferSize(), step.size) << step.length;
    }

    // Downsampling: L above E = ((16000 x 30000 + 48000) / 48000) x 2 + 10000 = 30002.
    CUcAudioConvert down;
    ASSERT_EQ(down.Init(1, 16, 16000, 1, 16, 48000), 0);
    uint8_t* out = nullptr;
    int length = 0;
    // Here the input length decides: 60000 is above 30002, so the buffer gets 240000 bytes
    // although the output is much shorter than the input.
    EXPECT_EQ(down.Convert(Data(samples), 60000, &out, &length), 0);
    EXPECT_EQ(down.GetOutBufferSize(), 4u * 60000);
}

TEST(AudioResample, SameRateAndChannelsPassSamplesThrough) {
    CUcAudioConvert converter;
    ASSERT_EQ(converter.Init(2, 16, 48000, 2, 16, 48000), 0);
    const std::vector<int16_t> tone = Tone(440, 48000, 2000, 12000);
    uint8_t* out = nullptr;
    int length = 0;
    ASSERT_EQ(converter.Convert(Data(tone), static_cast<int>(tone.size() * 2), &out, &length), 0);
    // Length and values must both match after a single call, so at equal rates no samples are held
    // back, unlike in the rate conversions below.
    EXPECT_TRUE(AsSamples(out, length) == tone);
}

// Our filter is ffmpeg's aresample with filter_size 16, phase_shift 10,
// linear_interp 0 and cutoff 0.8: the same samples, apart from the tail the
// filter still holds (ffmpeg drains it at the end).
TEST(AudioResample, MatchesFfmpegWithTheSameFilter) {
    const struct { int inRate, outRate, channels; } cases[] = {{48000, 16000, 1}, {16000, 44100, 1}, {44100, 48000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inRate) + " to " + std::to_string(c.outRate));
        std::vector<int16_t> input = Tone(1000, c.inRate, static_cast<size_t>(c.inRate) / 2, 9000);
        // The second channel carries a different tone, interleaved sample by sample with the
        // first, so swapped or blended channels would break the comparison.
        if (c.channels == 2) {
            const std::vector<int16_t> other = Tone(3000, c.inRate, input.size(), 7000);
            std::vector<int16_t> stereo;
            for (size_t i = 0; i < input.size(); ++i)
                stereo.insert(stereo.end(), {input[i], other[i]});
            input = stereo;
        }
        const std::string name = "resample-" + std::to_string(c.inRate) + "-" + std::to_string(c.outRate);
        const std::string rawPath = hvtest::MediaFixtureFolder() + "/" + name + ".raw";
        // The raw file has no header, so ffmpeg learns the format, rate and channel count from the
        // options before -i. The bytes are written in the machine's order, which is s16le on a
        // little-endian machine.
        ASSERT_TRUE(
            hvtest::WriteTextFile(rawPath, std::string(reinterpret_cast<const char*>(input.data()), input.size() * 2)));
        std::string error;
        const std::string outPath = MakeMedia(
            name + ".pcm",
            {"-f", "s16le", "-ar", std::to_string(c.inRate), "-ac", std::to_string(c.channels), "-i", rawPath, "-af",
             "aresample=" + std::to_string(c.outRate) + ":filter_size=16:phase_shift=10:linear_interp=0:cutoff=0.8",
             "-f", "s16le", "-c:a", "pcm_s16le"},
            &error);
        ASSERT_FALSE(outPath.empty()) << error;
        const std::vector<int16_t> reference = ReadPcm(outPath);

        // Must live across all the chunks: the filter carries samples from one call to the next,
        // and a new converter per chunk would leave a gap at each border.
        CUcAudioConvert converter;
        ASSERT_EQ(converter.Init(c.channels, 16, c.outRate, c.channels, 16, c.inRate), 0);
        std::vector<int16_t> ours;
        // Counted in samples, 1024 for each channel, so a chunk never splits a stereo pair.
        const size_t chunk = 1024 * c.channels;
        for (size_t pos = 0; pos < input.size(); pos += chunk) {
            const size_t n = std::min(chunk, input.size() - pos);
            uint8_t* out = nullptr;
            int length = 0;
            // pos and n count samples, hence the doubling to bytes.
            ASSERT_EQ(converter.Convert(Data(input) + pos * 2, static_cast<int>(n * 2), &out, &length), 0);
            // Taken out as a vector before the next Convert call, which may overwrite or replace
            // the output buffer.
            const std::vector<int16_t> piece = AsSamples(out, length);
            ours.insert(ours.end(), piece.begin(), piece.end());
        }
        // What the filter holds: at most its 16 taps of input, at the output rate.
        const size_t held = 16 * std::max(1, (c.outRate + c.inRate - 1) / c.inRate);
        // Stops the test here because the lines below depend on it: the unsigned subtraction would
        // wrap, and std::equal would read past the end of the reference.
        ASSERT_LE(ours.size(), reference.size());
        EXPECT_LE(reference.size() - ours.size(), held * c.channels);
        // The match has to be exact; the signal-to-noise ratio is only printed on failure, to show
        // how far apart the two are.
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reference.begin()))
            << "SNR " << SnrDb(reference.data(), ours.data(), ours.size());
    }
}

}  // namespace
}  // namespace audioresample_test
