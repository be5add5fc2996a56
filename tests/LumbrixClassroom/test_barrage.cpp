// The bullet comments on their own: a plain view as the slide area, a flag
// as the switch, the manual clock.
#include "LumbrixClassroom/LumbrixBarrage.h"

#include "os/ui/Animation.h"
#include "os/ui/View.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The barrage gets its slide area and its off switch through callbacks that read area and off when
// called, so a test changes either by plain assignment. The clock and the animation scope are
// declared before barrage, so they outlive it.
struct Barrage : ::testing::Test {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    std::unique_ptr<os::View> slides = std::make_unique<os::View>(os::Rect(0, 0, 375, 281));
    os::View* area = slides.get();
    bool off = false;
    LumbrixBarrage barrage{[this] { return area; }, [this] { return off; }};

    // This body runs before the members are destroyed, so the slide area goes while the barrage
    // still exists, and the queue is drained with both the barrage and the manual clock in place.
    ~Barrage() override {
        slides.reset();
        tltest::drainEvents();
    }
    void roomChat(const QString& text) { barrage.roomChat(QVariantMap{{QStringLiteral("msg"), text}}); }
};

TEST_F(Barrage, RoomChatWalksUntilTheLimitAndAGivenCommentSkipsTheCount) {
    barrage.restart();
    // Sends five more than the limit; the surplus must not raise the count, while add below goes
    // one past it.
    for (int i = 0; i < LumbrixBarrage::kLimit + 5; ++i)
        roomChat(QStringLiteral("chat %1").arg(i));
    EXPECT_EQ(barrage.walkingCount(), LumbrixBarrage::kLimit);
    barrage.add(QStringLiteral("my own, accepted"));
    EXPECT_EQ(barrage.walkingCount(), LumbrixBarrage::kLimit + 1);
    // The comments lie over the slide area, filling it.
    os::View* comments = barrage.renderer()->view();
    ASSERT_NE(comments, nullptr);
    EXPECT_EQ(comments->superview(), area);
    EXPECT_EQ(comments->frame(), area->bounds());
    EXPECT_EQ(area->subviews().last(), comments);
}

TEST_F(Barrage, SwitchedOffItTakesNoCommentAndStopsUntilSwitchedOn) {
    off = true;
    barrage.restart();
    EXPECT_FALSE(barrage.renderer()->isRunning());
    roomChat(QStringLiteral("while off"));
    barrage.add(QStringLiteral("mine while off"));
    EXPECT_EQ(barrage.walkingCount(), 0);

    off = false;
    barrage.switched(false);
    EXPECT_TRUE(barrage.renderer()->isRunning());
    roomChat(QStringLiteral("on again"));
    EXPECT_EQ(barrage.walkingCount(), 1);
    off = true;
    barrage.switched(true);
    EXPECT_FALSE(barrage.renderer()->isRunning());
}

TEST_F(Barrage, ARestartStartsItsClockAgainAndTheCommentsFollowANewSlideArea) {
    barrage.restart();
    clock.advanceSeconds(3);
    EXPECT_DOUBLE_EQ(barrage.time(), 3);
    barrage.restart();
    EXPECT_DOUBLE_EQ(barrage.time(), 0);

    auto rebuilt = std::make_unique<os::View>(os::Rect(0, 0, 262, 375));
    // Nothing announces the change to the barrage; the renderer's view must be found in whatever
    // area points to now.
    area = rebuilt.get();
    os::View* comments = barrage.renderer()->view();
    EXPECT_EQ(comments->superview(), rebuilt.get());
    EXPECT_EQ(comments->frame(), rebuilt->bounds());
    EXPECT_FALSE(slides->subviews().contains(comments));
    // The renderer's clock is the barrage's: a comment enters a second after it came.
    roomChat(QStringLiteral("hello"));
    // The two steps, 0.95 s and then 1.05 s in total, bracket the one-second entry.
    clock.advanceSeconds(0.95);
    EXPECT_TRUE(barrage.renderer()->visibleSprites().empty());
    clock.advanceSeconds(0.1);
    EXPECT_EQ(barrage.renderer()->visibleSprites().size(), 1u);
    // rebuilt is a local and dies before the fixture's barrage, so the comments are detached
    // first.
    comments->removeFromSuperview();
}

}  // namespace
