// What the publisher sends: PCM framed into 60-ms Speex messages with their
// RTP header, camera frames encoded into configuration and frame messages,
// H.264 passed through, forced key frames, and the two send backlogs.
#include <gtest/gtest.h>

#include "audioencoder.h"
#include "audiolevel.h"
#include "h264enc_support.h"
#include "publish_test_support.h"
#include "timesource.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace hvtest;
using namespace hvtest::nal;

namespace {

// Keeps one kind of message in the order the session got it, so an index into the result is a
// position within that kind alone.
std::vector<SessionCalls::Av> OfKind(const std::vector<SessionCalls::Av>& inAll, bool inAudio)
{
    std::vector<SessionCalls::Av> out;
    for (const SessionCalls::Av& av : inAll)
        if (av.audio == inAudio)
            out.push_back(av);
    return out;
}

// Waits until at least inCount messages of one kind went out. More may have gone out by then, so a
// test that needs an exact number checks the size itself.
bool WaitAv(PublishRig& rig, bool inAudio, size_t inCount)
{
    return WaitUntil([&] { return OfKind(rig.m_calls->AvSent(), inAudio).size() >= inCount; }, 20000);
}

TEST(PublishAudioTest, PcmIsFramedInSixtyMillisecondsAndSentWithItsRtpHeader)
{
    // Declared before the rig and therefore destroyed after it, so the publisher sees the manual
    // time for its whole life.
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    // 1920 bytes are 960 samples of 16 bits, 60 ms at 16000 Hz. Before play is reached the frame
    // is refused and must leave nothing in the PCM buffer, or the frame borders counted below
    // would shift.
    EXPECT_EQ(10001, rig.SendAudio(std::string(1920, '\0')));
    EXPECT_EQ(0u, rig.Get()->GetPcmBuffered());
    rig.ReachPlay("12345");
    // Message times run on from the value given to ReachPlay: 12345 plus these 100 ms gives the
    // 12445 expected in every message below.
    clock.AdvanceMs(100);
    std::string pcm = voice::Sine(440) + voice::Sine(440);
    // 3000 bytes post one frame and keep 1080; 840 more post the second.
    ASSERT_EQ(0, rig.SendAudio(pcm.substr(0, 3000)));
    EXPECT_EQ(1080u, rig.Get()->GetPcmBuffered());
    ASSERT_EQ(0, rig.SendAudio(pcm.substr(3000, 840)));
    EXPECT_EQ(0u, rig.Get()->GetPcmBuffered());
    EXPECT_EQ(2u, rig.Get()->GetAudioNumber());
    ASSERT_TRUE(WaitAv(rig, true, 2));
    // Silence encodes with level 0, sent as 1.
    ASSERT_EQ(0, rig.SendAudio(std::string(1920, '\0')));
    ASSERT_TRUE(WaitAv(rig, true, 3));
    std::vector<SessionCalls::Av> audio = OfKind(rig.m_calls->AvSent(), true);
    // The same frames through one encoder of our own, in order.
    SpeexEncode encoder(16000);
    // Speex carries state from one frame to the next, so the packets match byte for byte only when
    // one encoder gets the same three frames in the same order.
    const std::string frames[] = {pcm.substr(0, 1920), pcm.substr(1920, 1920), std::string(1920, '\0')};
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string& body = audio[k].body;
        // A failed ASSERT inside the helper only leaves the helper. This wrapper ends the test as
        // well, before the fixed offsets below are read from a malformed body.
        ASSERT_NO_FATAL_FAILURE(ExpectAudioMessageHeader(body, k));
        EXPECT_EQ(12445u, audio[k].timestamp);
        const int level = CalcPcmVolumeLevel(reinterpret_cast<const int16_t*>(frames[k].data()), 960);
        // Makes sure the input covers both cases: the two tones have a level above 0 and the
        // silent frame has exactly 0.
        EXPECT_EQ(k < 2 ? 0 : 1, level == 0 ? 1 : 0);
        // After the header the level stands big-endian at offset 15, the time little-endian at 17,
        // and the Speex packet runs from 21 to the end.
        EXPECT_EQ(level == 0 ? 1u : static_cast<uint32_t>(level), Be16At(body, 15));
        EXPECT_EQ(12445u, Le32At(body, 17));
        uint8_t* expected = nullptr;
        int expectedLen = 0;
        ASSERT_EQ(0, encoder.Encode(reinterpret_cast<const uint8_t*>(frames[k].data()), 1920, &expected, &expectedLen));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), static_cast<size_t>(expectedLen)), body.substr(21));
    }
}

TEST(PublishAudioTest, RefusedForVideoOnlyAndBadArguments)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PublishParams{});
    ASSERT_EQ(0, rig.Start(2));
    // Connect, publish and play all succeed here, so the refusal of audio below comes from the
    // stream type 2 and not from a connection that isn't ready.
    rig.Run([](CRtmpPublish& p) {
        p.OnConnect(0);
        p.OnPublish(0, "1");
        p.OnPlay(0);
        return 0;
    });
    EXPECT_EQ(10001, rig.SendAudio(std::string(1920, '\0')));
    EXPECT_TRUE(log.Contains("CRtmpPublish::SendAudio can't publish audio m_dwAVType=2"));
    EXPECT_EQ(10001, rig.SendVideo(std::string()));
    EXPECT_TRUE(log.Contains("CRtmpPublish::SendVideo error parament1 dwLen=0"));
    // Ten bytes pass the check for empty input, so this call reaches the second check, where a
    // width of 0 is refused for raw pictures.
    EXPECT_EQ(10001, rig.SendVideo(std::string(10, 'x'), 0, 240));
    EXPECT_TRUE(log.Contains("CRtmpPublish::SendVideo error parament2 dwLen=10 dwWidth=0 dwHigh=240 m_VideoTypeSend=3"));
}

TEST(PublishAudioTest, BacklogKeepsTheTenNewestAfterAFailedFlush)
{
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    rig.m_calls->refuseSends = true;
    // Each call holds exactly one frame. Waiting until it is built before sending the next lets
    // the backlog be checked at every step: it grows to 10 at i = 9 and stays at 10 from i = 10
    // on.
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(0, rig.SendAudio(voice::Sine(300 + i)));
        ASSERT_TRUE(WaitUntil([&] {
            return rig.Run([&](CRtmpPublish& p) { return static_cast<int>(p.GetAudioFramesBuilt()); }) == i + 1;
        }));
        EXPECT_EQ(std::min(i + 1, 10), rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetAudioBacklog()); }));
    }
    EXPECT_EQ(10, rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetAudioBacklog()); }));
    rig.m_calls->refuseSends = false;
    // The next frame sets off the flush, and it must follow the ones already waiting. Frames 0 to
    // 14 were refused and 0 to 4 dropped, so 5 to 14 go out and then this one, number 15: eleven
    // messages.
    ASSERT_EQ(0, rig.SendAudio(voice::Sine(1000)));
    ASSERT_TRUE(WaitAv(rig, true, 11));
    std::vector<SessionCalls::Av> audio = OfKind(rig.m_calls->AvSent(), true);
    ASSERT_EQ(11u, audio.size());
    // The oldest five were dropped; the flush sends in order.
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(5 + i, Be16At(audio[i].body, 3));
    EXPECT_EQ(0, rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetAudioBacklog()); }));
}

// A configuration message has five tag bytes, width, height and a rate word, then the
// configuration record at offset 11. A frame message has the same five tag bytes, a 12-byte RTP
// header at 5, a four-byte length at 17 and the NAL unit at 21.
TEST(PublishVideoTest, CameraFramesGoOutAsConfigurationThenKeyFrameAndASizeChangeSendsANewOne)
{
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    rig.ReachPlay("1000");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, rig.SendVideo(h264enctest::I420Picture(160, 120, i), 160, 120));
        // The first picture yields two messages, configuration and key frame, and each later one
        // yields one, so the totals to wait for are 2, 3 and 4.
        ASSERT_TRUE(WaitAv(rig, false, static_cast<size_t>(i) + 2));
    }
    std::vector<SessionCalls::Av> video = OfKind(rig.m_calls->AvSent(), false);
    ASSERT_EQ(4u, video.size());
    // In the FLV video tag the high four bits of the first byte are 1 for a key frame and 2 for an
    // inter frame, and the low four are 7 for H.264. The second byte is 0 for a configuration and
    // 1 for picture data.
    EXPECT_EQ(std::string("\x17\x00\x00\x00\x00", 5), video[0].body.substr(0, 5));
    EXPECT_EQ(160u, Le16At(video[0].body, 5));
    EXPECT_EQ(120u, Le16At(video[0].body, 7));
    // The rate word holds one value in the low 12 bits and another in the top four: 15 and 15 give
    // 0xF00F.
    EXPECT_EQ((15u | (15u << 12)) & 0xFFFF, Le16At(video[0].body, 9));
    EXPECT_EQ(1, video[0].body[11]);  // the configuration record's version
    EXPECT_EQ(std::string("\x17\x01\x00\x00\x00", 5), video[1].body.substr(0, 5));
    EXPECT_EQ(std::string("\x27\x01\x00\x00\x00", 5), video[2].body.substr(0, 5));
    // Starts at 1 because the configuration has no RTP header and uses up no sequence number:
    // message 1 carries number 0.
    for (uint32_t i = 1; i < 4; ++i) {
        // 0x80 is RTP version 2 with no padding, extension or contributing sources. The payload
        // type, sequence number, timestamp and source identifier follow.
        EXPECT_EQ(0x80, uint8_t(video[i].body[5]));
        EXPECT_EQ(98, video[i].body[6]);
        EXPECT_EQ(i - 1, Be16At(video[i].body, 7));
        EXPECT_EQ(1000u, Be32At(video[i].body, 9));
        EXPECT_EQ(4242u, Be32At(video[i].body, 13));
        EXPECT_EQ(1000u, video[i].timestamp);
        // A length-prefixed NAL unit follows.
        EXPECT_EQ(video[i].body.size() - 21, Be32At(video[i].body, 17));
    }
    // The picture size is part of the sequence parameter set, so a new size needs a new
    // configuration, and a key frame after it because inter frames cannot refer to pictures of the
    // old size.
    ASSERT_EQ(0, rig.SendVideo(h264enctest::I420Picture(176, 144, 9), 176, 144));
    ASSERT_TRUE(WaitAv(rig, false, 6));
    video = OfKind(rig.m_calls->AvSent(), false);
    EXPECT_EQ(0x00, video[4].body[1]);
    EXPECT_EQ(176u, Le16At(video[4].body, 5));
    EXPECT_EQ(std::string("\x17\x01", 2), video[5].body.substr(0, 2));
}

TEST(PublishVideoTest, EachInputFormatIsEncodedAndOthersAreRefused)
{
    CScopedManualTime clock;
    struct Row {
        int sendType;
        // Gives each frame the length of its layout: 160 x 120 is 19200 pixels, so 57600 bytes at
        // 3 and 28800 at 1.5. Type 1 also gets its proper two bytes a pixel, so its refusal is not
        // due to a short frame.
        double bytesPerPixel;
        bool encoded;
    };
    // Type 1 names RGB 5-6-5, which the colour converter writes but cannot
    // read: refused like the types without a layout, not lost frame by frame.
    const Row rows[] = {{0, 3, true},   {1, 2, false},   {2, 4, true},   {3, 1.5, true}, {4, 2, true},
                        {5, 1.5, true}, {6, 1.5, true}, {7, 1.5, false}, {254, 1.5, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sendType);
        LogLines log;
        PublishParams params;
        params.videoSendType = row.sendType;
        PublishRig rig(params);
        rig.ReachPlay();
        std::string frame = h264enctest::I420Picture(160, 120, 1);
        // Longer layouts are filled up with a constant byte. The picture content doesn't matter
        // here, since only the tag bytes are checked.
        frame.resize(static_cast<size_t>(160 * 120 * row.bytesPerPixel), '\x40');
        if (row.encoded) {
            ASSERT_EQ(0, rig.SendVideo(frame, 160, 120));
            ASSERT_TRUE(WaitAv(rig, false, 2));
            const std::vector<SessionCalls::Av> video = OfKind(rig.m_calls->AvSent(), false);
            EXPECT_EQ(std::string("\x17\x00", 2), video[0].body.substr(0, 2));
            EXPECT_EQ(std::string("\x17\x01", 2), video[1].body.substr(0, 2));
        } else {
            EXPECT_EQ(10001, rig.SendVideo(frame, 160, 120));
            EXPECT_TRUE(log.Contains("CRtmpPublish::SendVideo error parament2 dwLen=" + std::to_string(frame.size()) +
                                     " dwWidth=160 dwHigh=120 m_VideoTypeSend=" + std::to_string(row.sendType)));
            EXPECT_EQ(0u, rig.Get()->GetVideoNumber());
            // Lets the owner thread run its queue first. Without this the check for an empty list
            // would also pass while a message was still waiting there.
            rig.Kick();
            EXPECT_TRUE(rig.m_calls->AvSent().empty());
        }
    }
}

TEST(PublishVideoTest, KeyFramesAreForcedEveryFiveSeconds)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    struct Row {
        int advanceMs;
        bool forced;
    };
    // The pictures fall at 0, 4999, 5000, 9999 and 10000 ms. The interval is counted from the last
    // forced key frame, and exactly 5000 ms is enough.
    const Row rows[] = {{0, true}, {4999, false}, {1, true}, {4999, false}, {1, true}};
    size_t sent = 0;
    int forcedCount = 0;
    for (const Row& row : rows) {
        clock.AdvanceMs(row.advanceMs);
        ASSERT_EQ(0, rig.SendVideo(h264enctest::I420Picture(160, 120, static_cast<int>(sent)), 160, 120));
        forcedCount += row.forced;
        EXPECT_EQ(forcedCount, log.Count("CRtmpPublish::SendVideo force key dwCurrentTime="));
        // The first picture brings the configuration too. The exact running total is needed so
        // that the last message in the list belongs to this picture.
        sent += sent == 0 ? 2 : 1;
        ASSERT_TRUE(WaitAv(rig, false, sent));
        const std::vector<SessionCalls::Av> video = OfKind(rig.m_calls->AvSent(), false);
        EXPECT_EQ(row.forced ? 0x17 : 0x27, uint8_t(video.back().body[0])) << row.advanceMs;
    }
    // 4294967295 is the largest 32-bit value and stands for no key frame forced yet, so the first
    // picture is forced even at time 0.
    EXPECT_TRUE(log.Contains("m_dwLastForceKeyTime=4294967295"));
    // The same configuration is never sent twice.
    int configs = 0;
    for (const SessionCalls::Av& av : rig.m_calls->AvSent())
        configs += !av.audio && av.body[1] == 0;
    EXPECT_EQ(1, configs);
}

TEST(PublishVideoTest, PassThroughDropsSlicesBeforeTheConfigurationAndNeverRepeatsIt)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PassThroughParams());
    rig.ReachPlay("500");
    // A slice without a configuration is dropped but not refused: the call returns 0 and only the
    // log shows it.
    EXPECT_EQ(0, rig.SendVideo(kIdr));
    EXPECT_TRUE(log.Contains("CRtmpPublish::ParseNal frame type=1 but avcconfig is null and wait..."));
    // This gives configuration, key and inter frame. The next call repeats the same parameter sets
    // and adds only its inter frame, and the last one brings a changed set, so a configuration and
    // a key frame: 3 + 1 + 2 = 6.
    EXPECT_EQ(0, rig.SendVideo(kSps + kPps + kIdr + kInter));
    EXPECT_EQ(0, rig.SendVideo(kSps + kPps + kInter));
    EXPECT_EQ(0, rig.SendVideo(kSps2 + kPps + kIdr));
    ASSERT_TRUE(WaitAv(rig, false, 6));
    // The wait above ends at six messages. Running the queue once more would bring out a seventh
    // before the size is checked.
    rig.Kick();
    std::vector<SessionCalls::Av> video = OfKind(rig.m_calls->AvSent(), false);
    ASSERT_EQ(6u, video.size());
    const std::string types = std::string(1, char(video[0].body[0])) + video[1].body[0] + video[2].body[0] +
                              video[3].body[0] + video[4].body[0] + video[5].body[0];
    EXPECT_EQ(std::string("\x17\x17\x27\x27\x17\x17"), types);
    // A configuration and a key frame both start with 0x17, so only the second byte tells that
    // messages 0 and 4 are configurations.
    EXPECT_EQ(0, video[0].body[1]);
    EXPECT_EQ(0, video[4].body[1]);
    EXPECT_EQ(320u, Le16At(video[0].body, 5));
    // The configuration record holds the parameter sets without start codes.
    EXPECT_NE(std::string::npos, video[0].body.find(kSps.substr(4)));
    EXPECT_NE(std::string::npos, video[0].body.find(kPps.substr(3)));
    EXPECT_NE(std::string::npos, video[4].body.find(kSps2.substr(4)));
    // A frame: RTP header, then the unit with its length.
    EXPECT_EQ(kIdr.size() - 4, Be32At(video[1].body, 17));
    // The test units mix four-byte start codes (kSps, kIdr) with three-byte ones (kPps, kInter),
    // and both lengths must be removed completely.
    EXPECT_EQ(kIdr.substr(4), video[1].body.substr(21));
    EXPECT_EQ(kInter.substr(3), video[2].body.substr(21));
    EXPECT_EQ(2, log.Count("CRtmpPublish::ParseNal Send Video AVCConfig len="));
}

TEST(PublishVideoTest, PassThroughWithoutAStartCodeIsRefused)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PassThroughParams());
    rig.ReachPlay();
    // These bytes look like the start of a key slice but have no start code before them. Unlike a
    // slice that comes too early, this is an error for the caller.
    EXPECT_EQ(10001, rig.SendVideo(std::string("\x65\x88\x84", 3)));
    EXPECT_TRUE(log.Contains("CRtmpPublish::ParseNal FindFirstNalu error dwBeginPos=0"));
}

TEST(PublishVideoTest, BacklogIsReplacedByAKeyFrameKeepingTheLastConfiguration)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PassThroughParams());
    rig.ReachPlay();
    rig.m_calls->refuseSends = true;
    auto backlog = [&] { return rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetVideoBacklog()); }); };
    // The backlog goes from C K P P (4) to C K P P C P (6). The key frame then clears all six, but
    // the last configuration is put back in front of it, which leaves 2.
    EXPECT_EQ(0, rig.SendVideo(kSps + kPps + kIdr + kInter + kInter));
    ASSERT_TRUE(WaitUntil([&] { return backlog() == 4; }));
    EXPECT_EQ(0, rig.SendVideo(kSps2 + kPps + kInter));
    ASSERT_TRUE(WaitUntil([&] { return backlog() == 6; }));
    EXPECT_EQ(0, rig.SendVideo(kIdr));
    ASSERT_TRUE(WaitUntil([&] { return backlog() == 2; }));
    EXPECT_TRUE(log.Contains("CRtmpPublish::SendVideoPackage delete frame list=[CKPPCP] len=6"));
    std::vector<int> types;
    rig.Run([&](CRtmpPublish& p) {
        types = p.GetVideoBacklogTypes();
        return 0;
    });
    // Type 0 is a configuration and 1 a key frame. The order matters, since a decoder needs the
    // parameter sets before the picture.
    EXPECT_EQ((std::vector<int>{0, 1}), types);
    rig.m_calls->refuseSends = false;
    EXPECT_EQ(0, rig.SendVideo(kInter));
    ASSERT_TRUE(WaitAv(rig, false, 3));
    std::vector<SessionCalls::Av> video = OfKind(rig.m_calls->AvSent(), false);
    // The configuration kept must be the second one. With the first, the receiver would decode the
    // key frame with outdated parameter sets.
    EXPECT_NE(std::string::npos, video[0].body.find(kSps2.substr(4)));
    EXPECT_EQ(0x17, uint8_t(video[1].body[0]));
    EXPECT_EQ(0x27, uint8_t(video[2].body[0]));
}

TEST(PublishLifetimeTest, MessagesInFlightFindTheDeletedPublisherGone)
{
    CScopedManualTime clock;
    PublishRig rig(PassThroughParams());
    rig.ReachPlay();
    // Encoded audio and parsed video wait in the owner's queue while the
    // publisher is deleted on that thread.
    bool queued = false;
    // The callback occupies the owner thread, so nothing queued for it can run before the
    // deletion. Two audio frames, a configuration and a key frame make the four messages waited
    // for.
    rig.Delete([&](CRtmpPublish& p) {
        const std::string pcm = voice::Sine(500) + voice::Sine(600);
        SendAudioBytes(p, pcm);
        SendVideoBytes(p, kSps + kPps + kIdr);
        queued = WaitUntil([&] { return rig.OwnerQueue()->GetPendingNum() >= 4; }, 10000);
    });
    // Without messages really waiting, the empty list at the end would prove nothing.
    ASSERT_TRUE(queued);
    // The owner thread runs what it held before these calls return.
    rig.Kick();
    EXPECT_TRUE(rig.m_calls->AvSent().empty());
}

TEST(PublishLifetimeTest, MessagesQueuedBeforeAStopDoNothingAfterARestart)
{
    CScopedManualTime clock;
    PublishRig rig(PassThroughParams());
    rig.ReachPlay();
    // All of this is one call on the owner thread, so the queued messages can run only after the
    // restart. By then the same publisher is playing again, so being alive and ready is not enough
    // reason to send them.
    rig.Run([&](CRtmpPublish& p) {
        SendVideoBytes(p, kSps + kPps + kIdr);
        p.Stop();
        p.Start(&rig.m_sink, 3);
        p.OnConnect(0);
        p.OnPublish(0, "1");
        p.OnPlay(0);
        return 0;
    });
    rig.Kick();
    EXPECT_TRUE(rig.m_calls->AvSent().empty());
}

}  // namespace

namespace {

// A thread of the test's own (not a core thread), as the application's
// capture thread is; told to quit and joined when the scope ends.
class CaptureThread {
public:
    // The thread starts running here. Whatever the function captured by reference must outlive
    // this object, so declare it earlier in the test.
    explicit CaptureThread(std::function<void(const std::atomic<bool>& quit)> inFn)
        : m_thread([this, fn = std::move(inFn)] { fn(m_quit); })
    {
    }
    ~CaptureThread() { Join(); }
    // Sets the flag before waiting. A function that ignores the flag runs to its own end. A second
    // call, such as the destructor's after an explicit Join, finds the thread no longer joinable
    // and returns.
    void Join()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Must stay declared before m_thread: members are initialised in this order, and the thread
    // may read the flag as soon as it starts.
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

TEST(PublishCaptureThreadTest, SendAudioOnTheCaptureThreadAndStopOnTheOwnerNeverRace)
{
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    CRtmpPublish* publisher = rig.Get();
    std::atomic<int> accepted{0};
    std::atomic<int> refusal{0};
    {
        CaptureThread capture([&](const std::atomic<bool>& quit) {
            // 1000 bytes a call: frames straddle the calls.
            const std::string pcm = voice::Sine(440, 8000, 500);
            while (!quit) {
                // Calls the publisher directly from this thread instead of going through the
                // owner. Only accepted calls are counted, and the first refusal ends the loop.
                const int rv = SendAudioBytes(*publisher, pcm);
                if (rv != 0) {
                    refusal = rv;
                    return;
                }
                ++accepted;
            }
        });
        ASSERT_TRUE(WaitUntil([&] { return accepted.load() >= 40; }));
        EXPECT_EQ(0, rig.Run([](CRtmpPublish& p) { return p.Stop(); }));
        // The scope must not end before a call was refused: Join sets the quit flag, and the loop
        // could then stop with refusal still 0.
        ASSERT_TRUE(WaitUntil([&] { return refusal.load() != 0; }));
    }
    EXPECT_EQ(10001, refusal.load());
    EXPECT_EQ(PUBLISH_STATUS_NONE, rig.Status());
    // Every accepted call was framed or buffered before the stop emptied the
    // buffer; nothing came in after it.
    EXPECT_EQ(static_cast<uint32_t>(accepted.load()) * 1000u / 1920u, publisher->GetAudioNumber());
    // The stop discards the rest that didn't fill a frame. With 41 accepted calls, 41000 bytes
    // make 21 frames and 680 bytes are thrown away.
    EXPECT_EQ(0u, publisher->GetPcmBuffered());
    rig.Kick();
    const size_t sent = OfKind(rig.m_calls->AvSent(), true).size();
    // Fewer may be sent than were framed, because frames still queued when the publisher stopped
    // are not sent.
    EXPECT_LE(sent, static_cast<size_t>(publisher->GetAudioNumber()));
    for (const SessionCalls::Av& av : rig.m_calls->AvSent())
        EXPECT_EQ(rig.OwnerThreadId(), av.thread);
}

TEST(PublishCaptureThreadTest, FramesFromAnotherThreadAreSentOnTheOwnerThreadInOrder)
{
    struct Row {
        const char* what;
        PublishParams params;
        std::vector<std::string> frames;
        std::string types;  // the tag bytes expected, in order
    };
    std::vector<std::string> inters(10, kInter);
    // The first call holds both parameter sets and the key frame, which makes two messages. The
    // ten inter frames follow one a call, so twelve tag bytes are expected.
    std::vector<std::string> passThrough{kSps + kPps + kIdr};
    passThrough.insert(passThrough.end(), inters.begin(), inters.end());
    std::vector<std::string> camera;
    for (int i = 0; i < 4; ++i)
        camera.push_back(h264enctest::I420Picture(160, 120, i));
    const Row rows[] = {
        {"pass-through", PassThroughParams(), passThrough, "\x17\x17" + std::string(10, '\x27')},
        {"camera", PublishParams{}, camera, "\x17\x17" + std::string(3, '\x27')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The manual clock stands still here, so however slowly the encoder runs, no key frame is
        // forced by elapsed time among the expected inter frames.
        CScopedManualTime clock;
        PublishRig rig(row.params);
        rig.ReachPlay();
        CRtmpPublish* publisher = rig.Get();
        std::atomic<int> failures{0};
        // Ignores the quit flag on purpose, so that Join waits until every frame was handed over
        // and the failure count is final.
        CaptureThread capture([&](const std::atomic<bool>&) {
            for (const std::string& frame : row.frames)
                failures += SendVideoBytes(*publisher, frame, 160, 120) != 0;
        });
        capture.Join();
        EXPECT_EQ(0, failures.load());
        ASSERT_TRUE(WaitAv(rig, false, row.types.size()));
        const std::vector<SessionCalls::Av> video = OfKind(rig.m_calls->AvSent(), false);
        // The wait is satisfied by more messages than expected, so the exact number is checked
        // here, which also keeps the index into row.types in range.
        ASSERT_EQ(row.types.size(), video.size());
        const std::thread::id owner = rig.OwnerThreadId();
        for (size_t i = 0; i < video.size(); ++i) {
            EXPECT_EQ(row.types[i], video[i].body[0]) << i;
            EXPECT_EQ(owner, video[i].thread) << i;
            // Frames carry consecutive sequence numbers in their RTP header.
            if (i > 0) {
                EXPECT_EQ(i - 1, Be16At(video[i].body, 7)) << i;
            }
        }
        EXPECT_EQ(0, video[0].body[1]);
    }
}

}  // namespace
