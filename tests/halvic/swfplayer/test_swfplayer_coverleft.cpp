/*
 * Plays the CoverLeft page transition one timer tick at a time and reads a row of pixels after
 * each drawing, comparing the moving edge with a computed position. Opening leaves the player at
 * tick 0, and each OnTimer call moves it one tick on. A second test gives a transition name the
 * player does not know and expects the finished page straight away.
 */
#include "player_test_support.h"

namespace playertest {
namespace {

class SwfPlayerCoverLeft : public PlayerTest {};

bool SameRgb(const Rgba& got, const Rgba& want, int tolerance = 2)
{
    // Both alphas are replaced by 0, so only the colours are compared.
    return Near({got.r, got.g, got.b, 0}, {want.r, want.g, want.b, 0}, tolerance);
}

TEST_F(SwfPlayerCoverLeft, ThePageIsUncoveredFromTheRightOverSixteenTicks)
{
    const Rgba background{10, 20, 30, 0};
    m_player->SetBackgroundColor(background.r, background.g, background.b);
    ASSERT_EQ(Open(ClipPage(), Sidecar("CoverLeft", {})), 1);
    // The first two frames show the background alone, the page's area included.
    for (int tick = 0; tick < 2; ++tick) {
        SCOPED_TRACE(tick);
        if (tick > 0)
            m_player->OnTimer();
        EXPECT_EQ(Impl().Tick(), tick);
        const auto pixels = Draw();
        for (int x = 2; x < kPageWidth; x += 9)
            ASSERT_TRUE(NearRgba(At(pixels, x, 100), background)) << x;
    }
    // Then the cover shrinks towards the left by a sixteenth a tick.
    for (int tick = 2; tick <= 16; ++tick) {
        SCOPED_TRACE(tick);
        m_player->OnTimer();
        ASSERT_EQ(Impl().Tick(), tick);
        const auto pixels = Draw();
        // At tick 2 the edge stands at 15/16 of the width, at tick 16 at 1/16. Pixels within one
        // of it go unchecked, since they may mix both sides.
        const double edge = kPageWidth * (1 - (tick - 1) / 16.0);
        for (int x = 2; x < kPageWidth; x += 3) {
            const Rgba got = At(pixels, x, 100);
            if (x < edge - 1) {
                ASSERT_TRUE(SameRgb(got, background)) << x;
            } else if (x > edge + 1) {
                ASSERT_TRUE(SameRgb(got, kWhitePx)) << x;
            }
        }
        EXPECT_TRUE(m_sink.timerRunning);
    }
    // The transition's last tick: the page whole, the timer released.
    m_player->OnTimer();
    EXPECT_FALSE(m_sink.timerRunning);
    const auto pixels = Draw();
    for (int x = 2; x < kPageWidth; x += 3)
        ASSERT_TRUE(SameRgb(At(pixels, x, 100), kWhitePx)) << x;
    EXPECT_TRUE(NearRgba(At(pixels, 30, 25), kRedPx));
}

TEST_F(SwfPlayerCoverLeft, AnUnknownTransitionShowsThePageAtOnce)
{
    ASSERT_EQ(Open(ClipPage(), Sidecar("CoverSideways", {})), 1);
    // No OnTimer call comes before this drawing, so nothing may be left waiting for a tick.
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 30, 25), kRedPx));
    EXPECT_TRUE(NearRgba(At(pixels, 100, 100), kWhitePx));
}

} // namespace
} // namespace playertest
