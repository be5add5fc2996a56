// The player stopped or deleted while pictures are still being decoded and
// handed back: nothing reaches the host afterwards and nothing touches the
// freed player (the sanitizer build runs this program too).
#include <gtest/gtest.h>

#include "offlineplay_test_support.h"
#include "player_test_support.h"

namespace player_teardown {

using optest::HostCall;
using optest::PlayerRun;

TEST(PlayerTeardown, DeletedWithPicturesInFlightHandsNothingOver)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    for (int round = 0; round < 5; ++round) {
        PlayerRun run({});
        ASSERT_EQ(run.Play(lecture.xmlPath), 0);
        // The clock runs ahead of the decode thread: pictures queue up.
        for (int i = 0; i < 20 + round * 7; ++i)
            run.Advance(50);
        run.Destroy();
        const size_t shown = run.sink.Count(HostCall::Video);
        // Whatever the decode thread had left was dropped with it.
        run.Advance(0);
        run.Advance(0);
        EXPECT_EQ(run.sink.Count(HostCall::Video), shown);
    }
}

TEST(PlayerTeardown, StoppedWithPicturesInFlightHandsNothingOver)
{
    const hvtest::Lecture& lecture = optest::AacLecture();
    PlayerRun run({});
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    for (int i = 0; i < 30; ++i)
        run.Advance(50);
    ASSERT_EQ(run.Call([](COfflinePlay& p) { return p.Stop(); }), 0);
    const size_t shown = run.sink.Count(HostCall::Video);
    // The decode thread finishes what it holds; its pictures find no host.
    run.Step(0);
    EXPECT_EQ(run.sink.Count(HostCall::Video), shown);
    // Played again, pictures come.
    ASSERT_EQ(run.Play(lecture.xmlPath), 0);
    ASSERT_TRUE(run.AdvanceUntil([&] { return run.sink.Count(HostCall::Video) > shown; }));
}

}  // namespace player_teardown
