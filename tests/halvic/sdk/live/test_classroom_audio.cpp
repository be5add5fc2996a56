// The classroom's audio: PCM chunks played through OpenAL (its wave writer
// here) and the microphone captured from OpenAL's capture device (a
// PulseAudio daemon's sine source) into the publisher.
#include "halvic/sdk/live/HVPAudioSendEngine.h"
#include "halvic/sdk/live/JXOpenALHelper.h"

#include "LiveAudioEnvironment.h"
#include "fakecore.h"
#include "fakeplayers.h"
#include "offlineplay.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// 100 ms of a quiet square wave at 16 kHz.
std::vector<uint8_t> chunk()
{
    // 3200 bytes are 1600 samples of 16 bits, 100 ms at 16 kHz. Only the high byte of each
    // little-endian sample is set, giving -4096 (0xF000) or 4096 (0x1000). The sign flips every 32
    // bytes, or 16 samples, so a full wave takes 32 samples: 500 Hz.
    std::vector<uint8_t> pcm(3200);
    for (size_t i = 0; i < pcm.size(); i += 2)
        pcm[i + 1] = (i / 32) % 2 ? 0x10 : 0xF0;
    return pcm;
}

// OpenAL plays in real time; the helper's own reclaim timer waits on the
// manual clock, so every reclaim seen here is the count's own.
class ClassroomAudio : public ::testing::Test {
protected:
    tltest::ManualClockScope clock;
};

TEST_F(ClassroomAudio, PlayedBuffersAreReclaimedBeforeTheyAreCounted)
{
    JXOpenALHelper helper;
    ASSERT_TRUE(helper.initOpenAL());
    const std::vector<uint8_t> pcm = chunk();
    for (int i = 0; i < 3; ++i)
        helper.insertPCMDataToQueue(pcm.data(), static_cast<uint32_t>(pcm.size()));
    // A range, since playback runs in real time and the first of the three 100 ms chunks may
    // already be over when the count is taken.
    EXPECT_GE(helper.queueLength(), 1);
    EXPECT_LE(helper.queueLength(), 3);
    // Played out, every buffer is reclaimed: nothing is left to count.
    EXPECT_TRUE(tltest::waitUntil([&] { return helper.queueLength() == 0; }, 10000));
    // The timer reclaims too, once a second.
    helper.insertPCMDataToQueue(pcm.data(), static_cast<uint32_t>(pcm.size()));
    ALint processed = 0;
    // Asks OpenAL directly instead of calling queueLength, which would reclaim the buffer itself
    // and leave the timer nothing to do.
    ASSERT_TRUE(tltest::waitUntil([&] {
        alGetSourcei(helper.outSourceID(), AL_BUFFERS_PROCESSED, &processed);
        return processed == 1;
    }, 10000));
    clock.advanceSeconds(1.0);
    // Starts at -1 so that a query that fails to write a value can't pass for an empty queue.
    ALint queued = -1;
    alGetSourcei(helper.outSourceID(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    helper.clean();
    EXPECT_EQ(helper.mDevice(), nullptr);
    EXPECT_EQ(helper.timer(), nullptr);
}

TEST_F(ClassroomAudio, AnEmptyChunkIsDroppedAndTheNextPlays)
{
    JXOpenALHelper helper;
    ASSERT_TRUE(helper.initOpenAL());
    tltest::LogCapture logs;
    helper.insertPCMDataToQueue(nullptr, 0);
    EXPECT_TRUE(logs.captured().contains(QStringLiteral("插入PCM数据为空, 返回")));
    EXPECT_EQ(helper.queueLength(), 0);
    const std::vector<uint8_t> pcm = chunk();
    helper.insertPCMDataToQueue(pcm.data(), static_cast<uint32_t>(pcm.size()));
    ALint state = 0;
    alGetSourcei(helper.outSourceID(), AL_SOURCE_STATE, &state);
    // The chunk lasts 100 ms, so the source is still playing when its state is read.
    EXPECT_EQ(state, AL_PLAYING);
}

TEST_F(ClassroomAudio, CleaningTheQueueStopsTheSourceAndTheNextChunkStillPlays)
{
    JXOpenALHelper helper;
    ASSERT_TRUE(helper.initOpenAL());
    const std::vector<uint8_t> pcm = chunk();
    // Four chunks make 400 ms of sound, so some are still waiting when the queue is cleaned right
    // after.
    for (int i = 0; i < 4; ++i)
        helper.insertPCMDataToQueue(pcm.data(), static_cast<uint32_t>(pcm.size()));
    helper.cleanQueuedBuffers();
    // OpenAL refuses to unqueue a buffer that is not processed yet and keeps the error until it is
    // read. Stopping the source first marks all its buffers processed.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);  // nothing pending was refused
    EXPECT_EQ(helper.queueLength(), 0);
    // One second of silence at 16 kHz, long enough not to be played out and reclaimed before the
    // count.
    const std::vector<uint8_t> second(32000);  // still queued when counted
    helper.insertPCMDataToQueue(second.data(), static_cast<uint32_t>(second.size()));
    EXPECT_EQ(helper.queueLength(), 1);
    ALint state = 0;
    alGetSourcei(helper.outSourceID(), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

TEST_F(ClassroomAudio, PlayWhilePlayingDoesNotRestartTheSource)
{
    JXOpenALHelper helper;
    ASSERT_TRUE(helper.initOpenAL());
    std::vector<uint8_t> pcm(32000);  // one second
    helper.insertPCMDataToQueue(pcm.data(), static_cast<uint32_t>(pcm.size()));
    // The offset must have left 0 first, or a restart could not be told from normal play.
    ASSERT_TRUE(tltest::waitUntil([&] {
        ALint offset = 0;
        alGetSourcei(helper.outSourceID(), AL_SAMPLE_OFFSET, &offset);
        return offset > 0;
    }, 10000));
    ALint before = 0;
    alGetSourcei(helper.outSourceID(), AL_SAMPLE_OFFSET, &before);
    helper.play();
    ALint after = 0;
    alGetSourcei(helper.outSourceID(), AL_SAMPLE_OFFSET, &after);
    // Calling alSourcePlay on a playing source starts it again from the beginning, which would
    // make the second offset smaller than the first.
    EXPECT_GE(after, before);
}

// Sets up what the capture engine sends into: the fake core, a live player and an activated
// microphone. The sink is a member, so it is still there when TearDown gives the publisher back.
class MicrophoneCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the daemon there is no capture device to test, so its error text is reported
        // here at the start.
        ASSERT_TRUE(hvlivetest::pulseError().isEmpty()) << hvlivetest::pulseError().toStdString();
        OPInit(1, 0, 0, 0, 1);
        live = OPCreateLivePlayer(7, 8, "nick", "http://127.0.0.1:1/", "", 0);
        ASSERT_NE(live, nullptr);
        publisher = OPActivateMicrophone(&sink, 0, 1);
        ASSERT_NE(publisher, nullptr);
    }
    void TearDown() override
    {
        // The engine stops first because its capture thread sends into the publisher; then the
        // publisher and the live player go, in reverse order of creation. The null checks matter
        // because gtest runs TearDown even when an assertion has ended SetUp early.
        HVPAudioSendEngine::shareAuidoSendEngine().stop();
        if (publisher)
            OPDeactivateMicrophone(publisher);
        if (live)
            OPDestroyLivePlayer(live);
    }

    struct Sink final : IHvRtmpPublishSink {
        void OnPublishInit(int, uint8_t) override {}
        void OnPublishLeave(int) override {}
        void OnAudioData(const uint8_t*, int, int) override {}
        uint32_t GetAudioQueueLength() override { return 0; }
    } sink;
    tltest::ManualClockScope clock;
    hvfake::FakeCore core{[](const std::string& what) { ADD_FAILURE() << what; }};
    CLivePlayerWrapper* live = nullptr;
    IHvRtmpPublish* publisher = nullptr;
};

// Counts what the capture thread sends, then passes it on to the fake.
class CountingPublisher final : public IHvRtmpPublish {
public:
    explicit CountingPublisher(IHvRtmpPublish& inner) : inner_(inner) {}
    int SendAudio(const uint8_t* pData, uint32_t dwLen) override
    {
        const int result = inner_.SendAudio(pData, dwLen);
        // Counted after the call returns, so a count of 5 means the fake has already recorded five
        // sends. The counter is atomic because the capture thread raises it while the test thread
        // polls it.
        ++sent;
        return result;
    }
    int SendVideo(const uint8_t*, uint32_t, uint32_t, uint32_t) override { return 0; }
    int Start(IHvRtmpPublishSink*, uint32_t) override { return 0; }
    int Stop() override { return 0; }
    std::atomic<int> sent{0};

private:
    IHvRtmpPublish& inner_;
};

TEST_F(MicrophoneCapture, CapturedBuffersReachThePublisherInOrderUntilStop)
{
    HVPAudioSendEngine& engine = HVPAudioSendEngine::shareAuidoSendEngine();
    CountingPublisher counting(*publisher);
    engine.setAudioDataSender(&counting);
    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.aqc().run, 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return counting.sent >= 5; }, 20000));
    engine.stop();  // waits for the capture thread
    EXPECT_EQ(engine.aqc().run, 0);
    // Stopping also drops the sender, so it has to be set again before another start.
    EXPECT_EQ(engine.audioDataSender(), nullptr);
    const int sentAtStop = counting.sent;
    const auto sent = core.CallsTo("publisher", "SendAudio");
    // Each counted send must have reached the fake, and since the thread has ended the two numbers
    // can be compared without a race.
    EXPECT_EQ(static_cast<int>(sent.size()), sentAtStop);
    bool heardTone = false;
    for (const hvfake::Call& call : sent) {
        // Every send carries one full frame, never a partial one.
        ASSERT_EQ(call.args.at(0).size(), HVPAudioSendEngine::kFrameSize);
        // The daemon's source is a sine, so at least one byte differs from zero; all zeros would
        // mean silence was captured.
        for (char byte : call.args[0])
            heardTone = heardTone || byte != 0;
    }
    EXPECT_TRUE(heardTone);
    // Nothing more arrives once stop has returned.
    tltest::drainEvents();
    EXPECT_EQ(counting.sent, sentAtStop);
}

TEST_F(MicrophoneCapture, WithoutAPublisherNothingIsCaptured)
{
    HVPAudioSendEngine& engine = HVPAudioSendEngine::shareAuidoSendEngine();
    // The engine is shared between tests, so the sender is cleared explicitly instead of relying
    // on what ran before.
    engine.setAudioDataSender(nullptr);
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.isCapturing());
}

}  // namespace
