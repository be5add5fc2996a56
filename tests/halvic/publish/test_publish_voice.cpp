// The voices the class sends back: the packet reader, channels and their
// sequence checks, decoding and mixing, delivery paced by the application's
// queue, thinning of long queues, and the output format of each audio type.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "audiolevel.h"
#include "datapackage.h"
#include "publish_test_support.h"
#include "publishvoicepacket.h"
#include "timesource.h"
#include "uniaudiodecoder.h"

using namespace hvtest;

namespace {

// Encoded on first use and then shared. Tests that use it tell packets apart by their headers, not
// by their sound.
const std::string& Payload()
{
    static const std::string payload = voice::Speex(voice::Sine(440));
    return payload;
}

// Hands the body to the class as if it had come from the connection. The package borrows the bytes
// of inBody (DONT_DELETE) and the lambda captures by reference, so this relies on Run finishing
// the call before it returns.
void Receive(PublishRig& rig, const std::string& inBody, bool inAudio = true)
{
    rig.Run([&](CRtmpPublish& p) {
        CDataPackage package(static_cast<uint32_t>(inBody.size()), inBody.data(), CDataPackage::DONT_DELETE,
                             static_cast<uint32_t>(inBody.size()));
        p.OnRecvAVData(package, inAudio ? 1 : 0, 0);
        return 0;
    });
}

// One packet of each speaker on the channels given (speaker c on channel c,
// source c + 1) with the sequence number inSeq.
void Speak(PublishRig& rig, std::initializer_list<uint8_t> inChannels, uint16_t inSeq = 1)
{
    for (uint8_t channel : inChannels)
        Receive(rig, voice::Body(inSeq, channel + 1u, channel, 50, Payload()));
}

// Gives a pair for each open channel: its id and the number of frames queued. A channel whose
// queue has run empty is still listed, with 0, until it is deleted.
std::vector<std::pair<int, size_t>> Channels(PublishRig& rig)
{
    std::vector<std::pair<int, size_t>> channels;
    rig.Run([&](CRtmpPublish& p) {
        channels = p.GetAudioChannels();
        return 0;
    });
    return channels;
}

using ChannelList = std::vector<std::pair<int, size_t>>;

TEST(ReturnedAudioPacketTest, ReadsHeadersAndRefusesWhatIsShortOrForeign)
{
    struct Row {
        const char* what;
        std::string body;
        ReturnedAudioRead result;
        uint8_t channel;
        uint16_t level;
        uint32_t payloadLength;
    };
    // Channel and level travel in the header extension: the row without one is built with 5 and
    // 300 but has to read as 0 and 0. An empty payload is still Ok, with length 0.
    const Row rows[] = {
        {"version 3 with extension", voice::Body(9, 77, 5, 300, "abc"), ReturnedAudioRead::Ok, 5, 300, 3},
        {"version 2 without extension", voice::Body(9, 77, 5, 300, "abcd", 2, false), ReturnedAudioRead::Ok, 0, 0, 4},
        {"version 2 with extension", voice::Body(9, 77, 15, 9, "", 2, true), ReturnedAudioRead::Ok, 15, 9, 0},
        {"empty", std::string(), ReturnedAudioRead::Short, 0, 0, 0},
        {"tag only", std::string("\xB6", 1), ReturnedAudioRead::Short, 0, 0, 0},
        {"cut extension", voice::Body(9, 77, 5, 300, "").substr(0, 15), ReturnedAudioRead::Short, 0, 0, 0},
        {"cut time word", voice::Body(9, 77, 5, 300, "").substr(0, 19), ReturnedAudioRead::Short, 0, 0, 0},
        {"aac", voice::Body(1, 1, 0, 0, "x", 3, true, 97, 0xAF), ReturnedAudioRead::AacBody, 0, 0, 0},
        {"mp3", voice::Body(1, 1, 0, 0, "x", 3, true, 97, 0x2F), ReturnedAudioRead::UnknownCodec, 0, 0, 0},
        {"version 1", voice::Body(1, 1, 0, 0, "x", 1), ReturnedAudioRead::BadVersion, 0, 0, 0},
    };
    for (const Row& row : rows) {
        CReturnedAudioPacket packet;
        EXPECT_EQ(row.result, ReadReturnedAudioPacket(reinterpret_cast<const uint8_t*>(row.body.data()),
                                                      static_cast<uint32_t>(row.body.size()), packet))
            << row.what;
        // A refused packet is judged by its result alone; what its fields hold then is not part of
        // the contract tested here.
        if (row.result != ReturnedAudioRead::Ok)
            continue;
        // Sequence 9, source 77 and payload type 97 are the same in the rows that read Ok, so they
        // are written here and not in the table.
        EXPECT_EQ(9, packet.sequence) << row.what;
        EXPECT_EQ(77u, packet.sourceId) << row.what;
        EXPECT_EQ(97, packet.payloadType) << row.what;
        EXPECT_EQ(row.channel, packet.channelId) << row.what;
        EXPECT_EQ(row.level, packet.level) << row.what;
        EXPECT_EQ(row.payloadLength, packet.payloadLength) << row.what;
    }
}

TEST(ReturnedAudioTest, UnacceptablePacketsAreLoggedAndChangeNoChannel)
{
    CScopedManualTime clock;
    struct Row {
        std::string body;
        const char* log;
    };
    // The high four bits of the first byte are the FLV sound format: 0xAF gives 10, AAC, and 0x2F,
    // which is 47, gives 2, the type named in the log. The last two rows have a good first byte
    // and fail on the RTP payload type, where 97 is the one accepted.
    const Row rows[] = {
        {std::string("\xB6\x90", 2), "CRtmpPublish::OnRecvAVData,short rtmp body len=2"},
        {voice::Body(1, 1, 0, 0, "x", 3, true, 97, 0xAF), "CRtmpPublish::OnRecvAVData,use speex but recv aac rtmp body !!!"},
        {voice::Body(1, 1, 0, 0, "x", 3, true, 97, 0x2F), "CRtmpPublish::OnRecvAVData,RTMP Body first byte=47 unknow audio type=2"},
        {voice::Body(1, 1, 0, 0, "x", 1), "CRtmpPublish::OnRecvAVData,error rtp version:1"},
        {voice::Body(1, 1, 0, 0, "x", 3, true, 105), "CRtmpPublish::OnRecvAVData,use speex but recv aac rtp payload !!!"},
        {voice::Body(1, 1, 0, 0, "x", 3, true, 96), "CRtmpPublish::OnRecvAVData,Unknow rtp payload type=96"},
    };
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    for (const Row& row : rows) {
        // A new log for each row, so that a line written for an earlier row cannot satisfy this
        // one.
        LogLines log;
        Receive(rig, row.body);
        EXPECT_TRUE(log.Contains(row.log)) << row.log;
        EXPECT_TRUE(Channels(rig).empty()) << row.log;
    }
    // A body that would open a channel as audio, passed with the audio flag off.
    Receive(rig, voice::Body(1, 1, 0, 0, Payload()), false);
    EXPECT_TRUE(Channels(rig).empty());
    // The six refused audio packets are counted although nothing was queued; the seventh, which
    // was not audio, is not.
    EXPECT_EQ(6u, rig.Get()->GetRecvAudioNum());
}

TEST(ReturnedAudioTest, SequenceChecksDropRepeatsAndQueueGapsAndDisorder)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    struct Row {
        uint16_t seq;
        uint32_t source;
        size_t queued;
        const char* log;
    };
    // No tick runs in this test, so the queue can only grow, and a repeat shows as an unchanged
    // count. LostNum is the step between the numbers, 14 - 11 = 3. Gaps and late packets are
    // logged but still queued.
    const Row rows[] = {
        {10, 1, 1, "Create an new audio channel channelID=3  audio type =97"},
        {11, 1, 2, nullptr},
        {11, 1, 2, "CRtmpPublish::OnRecvAVData,Repeat Package:channelID=3 rtpSeq=11 lastSeq:11"},
        {14, 1, 3, "CRtmpPublish::OnRecvAVData,Lost Package:channelID=3 rtpSeq:14 lastSeq:11 LostNum:3"},
        {12, 1, 4, "CRtmpPublish::OnRecvAVData,Out of Order:channelID=3 rtpSeq=12 lastSeq:14"},
        // Another source on the channel goes through unchecked.
        {12, 2, 5, nullptr},
        {65535, 2, 6, "Lost Package:channelID=3 rtpSeq:65535 lastSeq:12"},
        // 65535 leaves the channel without a last number.
        {65535, 2, 7, nullptr},
        {3, 2, 8, nullptr},
        {3, 2, 8, "Repeat Package:channelID=3 rtpSeq=3 lastSeq:3"},
    };
    for (const Row& row : rows) {
        // Rows without a log text must add no warning, which a count taken before the packet can
        // show. The line about a new channel does not have this prefix and is not counted.
        const int warnings = log.Count("CRtmpPublish::OnRecvAVData,");
        Receive(rig, voice::Body(row.seq, row.source, 3, 100, Payload()));
        EXPECT_EQ((ChannelList{{3, row.queued}}), Channels(rig)) << row.seq;
        if (row.log)
            EXPECT_TRUE(log.Contains(row.log)) << row.seq;
        else
            EXPECT_EQ(warnings, log.Count("CRtmpPublish::OnRecvAVData,")) << row.seq;
    }
}

TEST(ReturnedAudioTest, OneSpeakerIsDeliveredAloneAndTwoAreMixedIntoOneBlock)
{
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    const std::string a = voice::Speex(voice::Sine(300, 6000));
    const std::string b = voice::Speex(voice::Sine(700, 3000));
    // Speex decoding depends on the frames before it, so each speaker gets one decoder for the
    // whole test, fed the same packets in the same order as the class's own.
    IUniAudioDecoder* decoderA = CreateUniAudioDecoder(UNI_AUDIO_DECODER_SPEEX, 16000, 1);
    IUniAudioDecoder* decoderB = CreateUniAudioDecoder(UNI_AUDIO_DECODER_SPEEX, 16000, 1);
    auto decode = [](IUniAudioDecoder* d, const std::string& in, int& level) {
        uint8_t* pcm = nullptr;
        int len = 0;
        EXPECT_EQ(0, d->DecodeFrame(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), &pcm,
                                    &len, &level));
        return std::string(reinterpret_cast<const char*>(pcm), static_cast<size_t>(len));
    };

    Receive(rig, voice::Body(1, 1, 0, 50, a));
    rig.Tick();
    std::vector<RecordingPublishSink::Block> blocks = rig.m_sink.Blocks();
    ASSERT_EQ(1u, blocks.size());
    int levelA = 0;
    const std::string pcmA = decode(decoderA, a, levelA);
    EXPECT_EQ(1920u, blocks[0].pcm.size());
    EXPECT_EQ(pcmA, blocks[0].pcm);
    // A lone block carries the level that the decoder reported; a mixed one, further down, has its
    // level calculated from the mixed samples.
    EXPECT_EQ(levelA, blocks[0].level);

    // Both packets are queued before the tick, so a single pass finds one frame on each channel
    // and mixes them. Speaker 2 starts at sequence 1 because its numbers are checked on its own
    // channel.
    Receive(rig, voice::Body(2, 1, 0, 50, a));
    Receive(rig, voice::Body(1, 2, 1, 50, b));
    rig.Tick();
    blocks = rig.m_sink.Blocks();
    ASSERT_EQ(2u, blocks.size());
    int level = 0;
    // decoderA is at its second packet here. A fresh decoder could give other samples and the byte
    // comparison would fail.
    const std::string pcmA2 = decode(decoderA, a, level);
    const std::string pcmB = decode(decoderB, b, level);
    // A new mix buffer matches the rig, which has not mixed anything before this block.
    CMixBuffer mix;
    const uint8_t* mixed = MixPcm(&mix, reinterpret_cast<const uint8_t*>(pcmA2.data()),
                                  reinterpret_cast<const uint8_t*>(pcmB.data()), static_cast<int>(pcmA2.size()), 16);
    ASSERT_NE(nullptr, mixed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mixed), pcmA2.size()), blocks[1].pcm);
    // The level function takes a number of 16-bit samples, hence half the number of bytes.
    EXPECT_EQ(CalcPcmVolumeLevel(reinterpret_cast<const int16_t*>(mixed), static_cast<int>(pcmA2.size() / 2)),
              blocks[1].level);
    EXPECT_EQ(2u, rig.Get()->GetPostAudioNum());
    DestroyUniAudioDecoder(decoderA);
    DestroyUniAudioDecoder(decoderB);
}

TEST(ReturnedAudioTest, BlocksOfDifferentLengthsMixIntoTheLongerPaddedWithSilence)
{
    struct Row {
        int samplesFirst;
        int samplesSecond;
    };
    // One Speex frame (20 ms) against three (60 ms), either way round.
    const Row rows[] = {{320, 960}, {960, 320}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.samplesFirst);
        CScopedManualTime clock;
        // A new rig for each row starts with fresh decoders, like the ones created below for
        // comparison.
        PublishRig rig(PublishParams{});
        rig.ReachPlay();
        const std::string first = voice::Speex(voice::Sine(300, 6000, row.samplesFirst));
        const std::string second = voice::Speex(voice::Sine(700, 3000, row.samplesSecond));
        // Stops the row if the encoder gave nothing; the comparison below would otherwise say
        // little.
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        Receive(rig, voice::Body(1, 1, 0, 50, first));
        Receive(rig, voice::Body(1, 2, 1, 50, second));
        rig.Tick();
        const std::vector<RecordingPublishSink::Block> blocks = rig.m_sink.Blocks();
        ASSERT_EQ(1u, blocks.size());

        // The same packets through decoders of our own, the shorter block
        // padded with silence up to the longer, through a fresh mixer.
        auto decode = [](const std::string& in) {
            IUniAudioDecoder* decoder = CreateUniAudioDecoder(UNI_AUDIO_DECODER_SPEEX, 16000, 1);
            uint8_t* pcm = nullptr;
            int len = 0;
            int level = 0;
            EXPECT_EQ(0, decoder->DecodeFrame(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()),
                                              &pcm, &len, &level));
            std::string out(reinterpret_cast<const char*>(pcm), static_cast<size_t>(len));
            DestroyUniAudioDecoder(decoder);
            return out;
        };
        std::string a = decode(first);
        std::string b = decode(second);
        // Two bytes a sample: 320 samples are 640 bytes and 960 are 1920.
        EXPECT_EQ(static_cast<size_t>(row.samplesFirst) * 2, a.size());
        EXPECT_EQ(static_cast<size_t>(row.samplesSecond) * 2, b.size());
        const size_t longer = std::max(a.size(), b.size());
        // Zero bytes are silence in signed 16-bit PCM. Only the shorter string changes; for the
        // longer one the resize does nothing.
        a.resize(longer, '\0');
        b.resize(longer, '\0');
        CMixBuffer mix;
        const uint8_t* mixed = MixPcm(&mix, reinterpret_cast<const uint8_t*>(a.data()),
                                      reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(longer), 16);
        ASSERT_NE(nullptr, mixed);
        EXPECT_EQ(longer, blocks[0].pcm.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mixed), longer), blocks[0].pcm);
        EXPECT_EQ(CalcPcmVolumeLevel(reinterpret_cast<const int16_t*>(mixed), static_cast<int>(longer / 2)),
                  blocks[0].level);
        // The tail holds the longer voice alone, not silence.
        EXPECT_NE(std::string(longer - 640, '\0'), blocks[0].pcm.substr(640));
    }
}

TEST(ReturnedAudioTest, DeliveryWaitsWhileTheApplicationHoldsMoreThanThree)
{
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    for (uint16_t seq = 1; seq <= 5; ++seq)
        Speak(rig, {0}, seq);
    // One above the limit: the pass must deliver nothing and leave all five frames queued, not
    // drop them.
    rig.m_sink.m_queueLength = 4;
    rig.Tick();
    EXPECT_TRUE(rig.m_sink.Blocks().empty());
    EXPECT_EQ((ChannelList{{0, 5}}), Channels(rig));
    rig.m_sink.m_queueLength = 3;
    rig.Tick();
    // Every queued frame goes while the application takes them.
    EXPECT_EQ(5u, rig.m_sink.Blocks().size());
    EXPECT_EQ((ChannelList{{0, 0}}), Channels(rig));
}

TEST(ReturnedAudioTest, LongQueuesAreThinned)
{
    CScopedManualTime clock;
    struct Row {
        int queued;
        size_t after;
        const char* log;
    };
    // The number dropped is the percentage rounded down: 25 * 10 / 100 gives 2 and leaves 23, 51 *
    // 20 / 100 gives 10 and leaves 41, 101 * 33 / 100 gives 33 and leaves 68. A queue of 20 is
    // left alone.
    const Row rows[] = {
        {20, 20, nullptr},
        {25, 23, "DropBefore=25  DropAfter=23  DropPerNum=10%"},
        {51, 41, "DropBefore=51  DropAfter=41  DropPerNum=20%"},
        {101, 68, "DropBefore=101  DropAfter=68  DropPerNum=33%"},
    };
    for (const Row& row : rows) {
        LogLines log;
        PublishRig rig(PublishParams{});
        rig.ReachPlay();
        for (int seq = 1; seq <= row.queued; ++seq)
            Speak(rig, {0}, static_cast<uint16_t>(seq));
        // Holding delivery back leaves thinning as the one thing that can shorten the queue. It
        // also shows that thinning does not wait for the application.
        rig.m_sink.m_queueLength = 4;
        rig.Tick();
        EXPECT_EQ((ChannelList{{0, row.after}}), Channels(rig)) << row.queued;
        if (row.log)
            EXPECT_TRUE(log.Contains(std::string("CRtmpPublish::HandleDrop channel too much and drop channelID:0  ") +
                                     row.log))
                << row.queued;
        else
            EXPECT_FALSE(log.Contains("CRtmpPublish::HandleDrop"));
    }
}

TEST(ReturnedAudioTest, ThirdSpeakerWaitsForAChannelSilentForSixtySeconds)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    // Two channels are the limit, so the packet of speaker 2 is refused and opens none.
    Speak(rig, {0, 1, 2});
    EXPECT_TRUE(log.Contains("CRtmpPublish::OnRecvAVData,audio channel number >= 2"));
    rig.Tick();
    clock.AdvanceMs(30000);
    // Keeps channel 1 fresh at 30000 ms, while channel 0 was last heard at 0.
    Speak(rig, {1}, 2);
    EXPECT_TRUE(log.Contains("recv audio diff time is too big channelID:1 DiffTime=30000"));
    clock.AdvanceMs(30000);
    // At 60000 ms channel 0 has been silent for exactly the limit and stays, even though this pass
    // delivers a frame of channel 1.
    rig.Tick();
    EXPECT_EQ((ChannelList{{0, 0}, {1, 0}}), Channels(rig));
    // At 60001 ms channel 0 is past the limit. Channel 1 was heard 30001 ms ago and is heard again
    // now, so it survives.
    clock.AdvanceMs(1);
    // The silent channel goes at the next pass that delivers the other one's frame.
    Speak(rig, {1}, 3);
    rig.Tick();
    EXPECT_TRUE(log.Contains("CRtmpPublish::HandleAudio,Long time no audio data and delete a channel channelID=0"));
    EXPECT_EQ((ChannelList{{1, 0}}), Channels(rig));
    // With channel 0 gone there is room, and the speaker refused at the start gets a channel with
    // its first frame queued.
    Speak(rig, {2});
    EXPECT_EQ((ChannelList{{1, 0}, {2, 1}}), Channels(rig));
}

TEST(ReturnedAudioTest, ThirdSpeakerTakesTheChannelOfTwoQuietOnesWithoutWaitingForAPass)
{
    // The counterpart of the test above: here nobody speaks, so no pass delivers a frame and
    // clears a channel. The arrival of a third speaker has to do it.
    struct Row {
        uint32_t quietMs;
        bool heard;
    };
    // More than 60 s frees a channel; the limit itself does not.
    const Row rows[] = {{59000, false}, {60000, false}, {60001, true}};
    for (const Row& row : rows) {
        CScopedManualTime clock;
        LogLines log;
        PublishRig rig(PublishParams{});
        rig.ReachPlay();
        Speak(rig, {0, 1});
        rig.Tick();
        ASSERT_EQ(1u, rig.m_sink.Blocks().size()) << row.quietMs;
        // Both quiet: the ticks meanwhile have nothing to deliver.
        clock.AdvanceMs(row.quietMs);
        // Even at 60001 ms this tick leaves both channels in place, since there is nothing to
        // deliver.
        rig.Tick();
        EXPECT_EQ((ChannelList{{0, 0}, {1, 0}}), Channels(rig)) << row.quietMs;
        Speak(rig, {2});
        rig.Tick();
        if (row.heard) {
            // Both channels are past the limit and both are deleted, not just the one whose place
            // is needed. The log names OnRecvAVData, not HandleAudio as in the test above.
            EXPECT_TRUE(log.Contains("CRtmpPublish::OnRecvAVData,Long time no audio data and delete a channel channelID=0"))
                << row.quietMs;
            EXPECT_TRUE(log.Contains("CRtmpPublish::OnRecvAVData,Long time no audio data and delete a channel channelID=1"))
                << row.quietMs;
            EXPECT_EQ((ChannelList{{2, 0}}), Channels(rig)) << row.quietMs;
            EXPECT_EQ(2u, rig.m_sink.Blocks().size()) << row.quietMs;
            EXPECT_EQ(2u, rig.Get()->GetPostAudioNum()) << row.quietMs;
        } else {
            EXPECT_TRUE(log.Contains("CRtmpPublish::OnRecvAVData,audio channel number >= 2")) << row.quietMs;
            EXPECT_FALSE(log.Contains("Long time no audio data")) << row.quietMs;
            EXPECT_EQ((ChannelList{{0, 0}, {1, 0}}), Channels(rig)) << row.quietMs;
            // Still the single mixed block from the beginning: the refused speaker was not
            // delivered.
            EXPECT_EQ(1u, rig.m_sink.Blocks().size()) << row.quietMs;
        }
    }
}

TEST(ReturnedAudioTest, CloseAudioOnlyCountsWhileQueuedFramesStillGo)
{
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    Speak(rig, {0});
    rig.Run([](CRtmpPublish& p) { return p.CloseAudio(true); });
    // While audio is closed these two packets are counted but not queued, and speaker 1 opens no
    // channel. The frame queued before the close stays and is delivered by the tick below.
    Speak(rig, {0}, 2);
    Speak(rig, {1});
    EXPECT_EQ(3u, rig.Get()->GetRecvAudioNum());
    EXPECT_EQ((ChannelList{{0, 1}}), Channels(rig));
    rig.Tick();
    EXPECT_EQ(1u, rig.m_sink.Blocks().size());
    rig.Run([](CRtmpPublish& p) { return p.CloseAudio(false); });
    // Sequence 2 again, and it is accepted: the packet that came while audio was closed did not
    // touch the channel's last number, or this one would be dropped as a repeat.
    Speak(rig, {0}, 2);
    EXPECT_EQ((ChannelList{{0, 1}}), Channels(rig));
}

TEST(ReturnedAudioTest, EachAudioTypeGivesItsRateAndChannels)
{
    CScopedManualTime clock;
    struct Row {
        int type;
        int rate;
        int channels;
    };
    // Types 0 to 3 are mono and 4 to 7 the same rates in stereo. Type 9 lies outside these and
    // gives the format of type 0.
    const Row rows[] = {{0, 16000, 1}, {1, 32000, 1}, {2, 44100, 1}, {3, 48000, 1}, {4, 16000, 2},
                        {5, 32000, 2}, {6, 44100, 2}, {7, 48000, 2}, {9, 16000, 1}};
    for (const Row& row : rows) {
        PublishParams params;
        params.audioType = row.type;
        PublishRig rig(params);
        // Rate and channels follow from the parameters and are already right before the play is
        // reached.
        EXPECT_EQ(row.rate, rig.Get()->GetSampleRate()) << row.type;
        EXPECT_EQ(row.channels, rig.Get()->GetChannels()) << row.type;
        rig.ReachPlay();
        Speak(rig, {0});
        Speak(rig, {0}, 2);
        rig.Tick();
        std::vector<RecordingPublishSink::Block> blocks = rig.m_sink.Blocks();
        ASSERT_EQ(2u, blocks.size()) << row.type;
        // 60 ms in all at the output format (a resampler may hold a little back at first).
        const double expected = row.rate * 0.06 * row.channels * 2;
        // Bytes for 60 ms, for example 44100 * 0.06 * 2 * 2 = 10584 for type 6, with 5% of play,
        // about 529. The second block is measured because the first may come out short.
        EXPECT_NEAR(expected, static_cast<double>(blocks[1].pcm.size()), expected * 0.05) << row.type;
        // A block must hold whole sample frames, 2 bytes for each channel, or left and right would
        // change places in the next one.
        EXPECT_EQ(0u, blocks[1].pcm.size() % (2 * row.channels)) << row.type;
    }
}

}  // namespace
