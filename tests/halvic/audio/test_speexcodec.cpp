// Speex wideband: our encoder's packets decoded by ffmpeg's libspeex and by
// our decoder, ffmpeg's packets decoded by ours, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio_test_support.h"
#include "audioencoder.h"
#include "audiolevel.h"
#include "demo/live/PeerProcess.h"
#include "unispeexcodec.h"

using namespace audiotest;

namespace speexcodec_test {
namespace {

// At 16000 Hz one frame of 320 samples lasts 20 ms and takes 640 bytes of 16-bit mono PCM, the
// length the encoder tests below expect.
constexpr int kFrameSamples = 320;
constexpr double kToneHz = 440;
// A tone through Speex, against the fitted sine: the codec keeps its shape,
// not every sample (about 30 dB measured, ours at quality 9 and ffmpeg's).
constexpr double kMinToneSnrDb = 20;
// The first frames carry the codec's start-up; they stay out of the measure.
constexpr size_t kSettleSamples = 4 * kFrameSamples;

const uint8_t* Data(const Bytes& inBytes) { return reinterpret_cast<const uint8_t*>(inBytes.data()); }

// inFrames has to be a multiple of inFramesPerPacket. Each call hands over a full packet's worth
// of PCM, so a remainder would make the last call read past the end of the tone. With 91 frames at
// 7 per packet there are 13 calls of 4480 bytes.
std::vector<Bytes> EncodeTone(int inFrames, int inFramesPerPacket) {
    const std::vector<int16_t> tone = Tone(kToneHz, 16000, static_cast<size_t>(inFrames) * kFrameSamples, 10000);
    SpeexEncode encoder(16000);
    std::vector<Bytes> packets;
    const auto* pcm = reinterpret_cast<const uint8_t*>(tone.data());
    const int packetBytes = inFramesPerPacket * kFrameSamples * 2;
    for (int offset = 0; offset < inFrames * kFrameSamples * 2; offset += packetBytes) {
        uint8_t* out = nullptr;
        int length = 0;
        EXPECT_EQ(encoder.Encode(pcm + offset, packetBytes, &out, &length), 0);
        // The packet is copied at once. Its memory comes from the encoder and is not freed here,
        // so nothing later depends on it surviving the next call.
        packets.emplace_back(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
    }
    return packets;
}

// results, lengths, volumes and outputLevels get one entry per packet, so index i means the same
// packet in all four. pcm is the output of all packets joined end to end, without marks between
// them.
struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<int> lengths;
    std::vector<int> results;
    std::vector<int> volumes;
    std::vector<int> outputLevels;  // of the PCM handed out
};

// One decoder takes all packets in order, because Speex carries state from frame to frame. A
// refused packet does not stop the loop: its code lands in results, and the callers check that.
Decoded DecodeAll(IUniAudioDecoder& ioDecoder, const std::vector<Bytes>& inPackets) {
    Decoded out;
    for (const Bytes& packet : inPackets) {
        uint8_t* pcm = nullptr;
        int length = 0;
        // Set afresh for each packet, so a value the decoder leaves unwritten shows as -1 and is
        // not mistaken for the level of the packet before.
        int volume = -1;
        out.results.push_back(
            ioDecoder.DecodeFrame(Data(packet), static_cast<int>(packet.size()), &pcm, &length, &volume));
        out.lengths.push_back(length);
        const std::vector<int16_t> piece = AsSamples(pcm, length);
        out.volumes.push_back(volume);
        // Measured again from the PCM handed out, to set against the volume the decoder reports.
        // The two describe the same samples only when no conversion lies between them.
        out.outputLevels.push_back(CalcPcmVolumeLevel(piece.data(), static_cast<int>(piece.size())));
        out.pcm.insert(out.pcm.end(), piece.begin(), piece.end());
    }
    return out;
}

// ffmpeg's libspeex decoder on an Ogg file of ours.
std::vector<int16_t> FfmpegDecode(const std::string& inName, const Bytes& inOgg) {
    const std::string oggPath = hvtest::MediaFixtureFolder() + "/" + inName + ".ogg";
    EXPECT_TRUE(hvtest::WriteTextFile(oggPath, inOgg));
    std::string error;
    // ffmpeg applies options to the file that follows them: the first -c:a picks the decoder for
    // the Ogg input, the second the encoder for the raw output.
    const std::string pcmPath =
        MakeMedia(inName + ".pcm", {"-c:a", "libspeex", "-i", oggPath, "-f", "s16le", "-c:a", "pcm_s16le"}, &error);
    EXPECT_FALSE(pcmPath.empty()) << error;
    return ReadPcm(pcmPath);
}

// Packets of 1, 2, 6 and more frames; 7 and 13 frames outgrow the decoder's
// first PCM buffer of 6 frames, which then grows.
class OurSpeexPackets : public testing::TestWithParam<int> {};

TEST_P(OurSpeexPackets, DecodedByFfmpegAndByOurs) {
    const int framesPerPacket = GetParam();
    // Integer division rounds down to whole packets, as EncodeTone needs: 91 frames for 1, 7 and
    // 13 per packet, 90 for 2 and 6.
    const int frames = framesPerPacket * (91 / framesPerPacket);
    const std::vector<Bytes> packets = EncodeTone(frames, framesPerPacket);
    ASSERT_EQ(packets.size(), static_cast<size_t>(frames / framesPerPacket));

    // The packet size is part of the name, so each parameter writes its own files.
    const std::vector<int16_t> ffmpeg =
        FfmpegDecode("ours-" + std::to_string(framesPerPacket), OggSpeexFile(packets, framesPerPacket));
    EXPECT_EQ(ffmpeg.size(), static_cast<size_t>(frames) * kFrameSamples);
    EXPECT_GT(ToneSnrDb(ffmpeg, kToneHz, 16000, kSettleSamples), kMinToneSnrDb);

    CUniSpeexCodec decoder(16000, 1);
    const Decoded ours = DecodeAll(decoder, packets);
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(ours.results[i], 0) << i;
        EXPECT_EQ(ours.lengths[i], framesPerPacket * kFrameSamples * 2) << i;
    }
    // At 16 kHz mono the output has the decoder's own format, so the reported level must equal the
    // one measured on the output, packet by packet.
    EXPECT_EQ(ours.volumes, ours.outputLevels);
    // Counts the samples of one frame, however many frames a packet holds.
    EXPECT_EQ(decoder.GetFrameSize(), kFrameSamples);
    // Counted in samples: at least 1920 for packets of up to 6 frames, 2240 for 7 and 4160 for 13.
    EXPECT_GE(decoder.GetPcmCapacity(), static_cast<size_t>(std::max(6, framesPerPacket)) * kFrameSamples);
    EXPECT_EQ(ours.pcm.size(), ffmpeg.size());
    EXPECT_GT(ToneSnrDb(ours.pcm, kToneHz, 16000, kSettleSamples), kMinToneSnrDb);
    // Both are libspeex's wideband decoder with its enhancer on.
    EXPECT_TRUE(ours.pcm == ffmpeg) << "SNR "
                                    << SnrDb(ffmpeg.data(), ours.pcm.data(), std::min(ffmpeg.size(), ours.pcm.size()));
}

INSTANTIATE_TEST_SUITE_P(FramesPerPacket, OurSpeexPackets, testing::Values(1, 2, 6, 7, 13));

// ffmpeg's libspeex encoder in wideband mode; its packets read from Ogg.
class FfmpegSpeexPackets : public testing::TestWithParam<int> {};

// ffmpeg makes the stream and also decodes it. Our decoder gets the same packets, taken out of the
// Ogg file, and must give as many samples and keep the tone.
TEST_P(FfmpegSpeexPackets, DecodedByOurs) {
    const int framesPerPacket = GetParam();
    const std::string name = "ffmpeg-speex-" + std::to_string(framesPerPacket);
    std::string error;
    const std::string ogg =
        MakeMedia(name + ".ogg",
                  {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=2", "-c:a", "libspeex", "-ar",
                   "16000", "-ac", "1", "-frames_per_packet", std::to_string(framesPerPacket)},
                  &error);
    ASSERT_FALSE(ogg.empty()) << error;
    const std::string pcmPath =
        MakeMedia(name + ".pcm", {"-c:a", "libspeex", "-i", ogg, "-f", "s16le", "-c:a", "pcm_s16le"}, &error);
    ASSERT_FALSE(pcmPath.empty()) << error;
    const std::vector<int16_t> ffmpeg = ReadPcm(pcmPath);

    std::vector<Bytes> packets;
    ASSERT_TRUE(OggPackets(hvtest::ReadWholeFile(ogg), packets));
    // Two packets are erased below, so more than two are needed for at least one audio packet to
    // remain.
    ASSERT_GT(packets.size(), 2u);
    // An Ogg Speex stream opens with this eight-byte mark, five letters padded with three spaces.
    // Finding it shows that packet 0 is the header and may be dropped.
    ASSERT_EQ(packets[0].compare(0, 8, "Speex   "), 0);
    packets.erase(packets.begin(), packets.begin() + 2);  // header and comments

    // Every packet holds that many frames; the last one what was left.
    CUniSpeexCodec decoder(16000, 1);
    const Decoded ours = DecodeAll(decoder, packets);
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(ours.results[i], 0) << i;
        // The tone has 100 frames. At 3 per packet they fill 33 packets and leave a single frame
        // for the last, whose length is therefore only checked to be above 0.
        if (i + 1 < packets.size())
            EXPECT_EQ(ours.lengths[i], framesPerPacket * kFrameSamples * 2) << i;
        else
            EXPECT_GT(ours.lengths[i], 0);
    }
    EXPECT_EQ(ours.volumes, ours.outputLevels);
    EXPECT_EQ(ours.pcm.size(), ffmpeg.size());
    EXPECT_EQ(ours.pcm.size(), 100u * kFrameSamples);  // 2 s
    EXPECT_GT(ToneSnrDb(ours.pcm, kToneHz, 16000, kSettleSamples), kMinToneSnrDb);
}

INSTANTIATE_TEST_SUITE_P(FramesPerPacket, FfmpegSpeexPackets, testing::Values(1, 3));

// The decoder's resampler takes 16 kHz mono to the host's output.
TEST(SpeexDecoder, ConvertsToTheRequestedOutput) {
    const std::vector<Bytes> packets = EncodeTone(40, 2);
    CUniSpeexCodec plain(16000, 1);
    const Decoded reference = DecodeAll(plain, packets);
    CUniSpeexCodec converted(48000, 2);
    const Decoded ours = DecodeAll(converted, packets);
    // The level is the decoded packet's, before conversion.
    EXPECT_EQ(ours.volumes, reference.volumes);
    // 48000 / 16000 gives three output frames for each decoded sample: 40 frames of 320 samples
    // make 12800, so 38400 are expected.
    const size_t expectedFrames = reference.pcm.size() * 3;
    const size_t ourFrames = ours.pcm.size() / 2;
    EXPECT_LE(ourFrames, expectedFrames);
    // Up to 16 input samples, 48 output frames, may be missing from the end, since a resampling
    // filter can hold some input back. Extra frames are not accepted.
    EXPECT_LE(expectedFrames - ourFrames, 16u * 3);
    std::vector<int16_t> left;
    for (size_t i = 0; i < ours.pcm.size(); i += 2) {
        left.push_back(ours.pcm[i]);
        // Mono is spread over both channels, so the two samples of a frame are equal and the left
        // channel alone can stand for the tone in the measure below.
        EXPECT_EQ(ours.pcm[i], ours.pcm[i + 1]);
    }
    // The settling time is scaled with the rate: 3840 samples at 48 kHz are the same 80 ms as 1280
    // at 16 kHz.
    EXPECT_GT(ToneSnrDb(left, kToneHz, 48000, 3 * kSettleSamples), kMinToneSnrDb);
}

TEST(SpeexDecoder, ShortPacketsAreRefused) {
    const std::vector<Bytes> packets = EncodeTone(1, 1);
    // Makes sure that a length of 9 really cuts the packet short, so that the refusal below is for
    // the length and the full packet can be accepted afterwards.
    ASSERT_GE(packets[0].size(), 10u);
    CUniSpeexCodec decoder(16000, 1);
    uint8_t* pcm = nullptr;
    int length = -1;
    int volume = -1;
    EXPECT_EQ(decoder.DecodeFrame(Data(packets[0]), 9, &pcm, &length, &volume), 10001);
    EXPECT_EQ(decoder.GetFrameSize(), 0) << "no decoder made for a refused packet";
    EXPECT_EQ(decoder.DecodeFrame(nullptr, 50, &pcm, &length, &volume), 10001);
    // The same decoder takes the whole packet after two refusals, so a refusal leaves it usable.
    EXPECT_EQ(decoder.DecodeFrame(Data(packets[0]), static_cast<int>(packets[0].size()), &pcm, &length, &volume), 0);
    EXPECT_EQ(length, kFrameSamples * 2);
}

// A packet in which no frame decodes gives no PCM: 10001.
TEST(SpeexDecoder, PacketWithoutFramesGivesNothing) {
    CUniSpeexCodec decoder(16000, 1);
    // Twelve bytes are more than the 9 refused for their length in the test above.
    const Bytes terminators(12, static_cast<char>(0x7F));  // mode 15 at once: end of the packet
    uint8_t* pcm = nullptr;
    int length = -1;
    int volume = -1;
    EXPECT_EQ(decoder.DecodeFrame(Data(terminators), static_cast<int>(terminators.size()), &pcm, &length, &volume),
              10001);
}

// Encode takes a positive whole number of 640-byte frames: 639, 641 and 1000 are refused, 640 and
// 1920 are taken. The PCM holds exactly three frames, so 1920 reads it to its end.
TEST(SpeexEncoder, NameFrameLengthAndRefusals) {
    SpeexEncode encoder(16000);
    EXPECT_STREQ(encoder.GetName(), "speex");
    EXPECT_EQ(encoder.GetFrameLength(), 640);
    const std::vector<int16_t> pcm(3 * kFrameSamples, 0);
    const auto* data = reinterpret_cast<const uint8_t*>(pcm.data());
    uint8_t* out = nullptr;
    int length = -1;
    const struct {
        const uint8_t* data;
        int length;
        int result;
    } cases[] = {
        {nullptr, 640, 10008}, {data, 0, 10008},    {data, -640, 10008}, {data, 639, 10008},
        {data, 641, 10008},    {data, 1000, 10008}, {data, 640, 0},      {data, 1920, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoder.Encode(c.data, c.length, &out, &length), c.result) << c.length;
        if (c.result == 0) {
            EXPECT_GT(length, 0);
        }
    }
    // Still the length of one frame, although the last call encoded three.
    EXPECT_EQ(encoder.GetFrameLength(), 640);
}

TEST(AudioFactories, DecodersByType) {
    const struct {
        int type;
        bool made;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {100, false}};
    for (const auto& c : cases) {
        IUniAudioDecoder* decoder = CreateUniAudioDecoder(c.type, 16000, 1);
        EXPECT_EQ(decoder != nullptr, c.made) << c.type;
        if (decoder) {
            // The decoder answers with the number it was created from.
            EXPECT_EQ(decoder->GetType(), c.type);
            EXPECT_EQ(DestroyUniAudioDecoder(decoder), 0);
        }
    }
    EXPECT_EQ(DestroyUniAudioDecoder(nullptr), -1);
}

// Answers type 7, which the factory does not make, and sets the caller's flag when deleted. The
// flag has to outlive the object, because the destructor writes to it.
class StrangeDecoder : public IUniAudioDecoder {
public:
    explicit StrangeDecoder(bool* ioDeleted) : m_deleted(ioDeleted) {}
    ~StrangeDecoder() override { *m_deleted = true; }
    int DecodeFrame(const uint8_t*, int, uint8_t**, int*, int*) override { return 10001; }
    int GetType() override { return 7; }

private:
    bool* m_deleted;
};

TEST(AudioFactories, DecoderOfAnUnknownTypeIsNotDestroyed) {
    bool deleted = false;
    auto* decoder = new StrangeDecoder(&deleted);
    EXPECT_EQ(DestroyUniAudioDecoder(decoder), -1);
    EXPECT_FALSE(deleted);
    // The factory refused the object, so it still belongs to the test, which must delete it while
    // the flag is in scope.
    delete decoder;
}

// Its name differs from the "speex" of the factory's encoder, and its destructor sets the flag
// that tells the test whether it was deleted.
class OtherEncoder : public AudioEncoder {
public:
    explicit OtherEncoder(bool* ioDeleted) : m_deleted(ioDeleted) {}
    ~OtherEncoder() override { *m_deleted = true; }
    int Encode(const uint8_t*, int, uint8_t**, int*) override { return 10001; }
    const char* GetName() override { return "other"; }

private:
    bool* m_deleted;
};

TEST(AudioFactories, EncodersByKind) {
    AudioEncoder* speex = CreateAudioEncoder(0, 16000);
    ASSERT_NE(speex, nullptr);
    EXPECT_STREQ(speex->GetName(), "speex");
    DestroyAudioEncoder(speex);
    EXPECT_EQ(CreateAudioEncoder(1, 16000), nullptr);
    EXPECT_EQ(CreateAudioEncoder(-1, 16000), nullptr);
    // There is no result to look at: the check is that the call returns.
    DestroyAudioEncoder(nullptr);

    bool deleted = false;
    auto* other = new OtherEncoder(&deleted);
    // The factory leaves an encoder it did not make alone, so the flag stays false and the test
    // deletes the object itself.
    DestroyAudioEncoder(other);
    EXPECT_FALSE(deleted);
    delete other;
}

}  // namespace
}  // namespace speexcodec_test
