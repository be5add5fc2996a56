/*
 * Drives a renderer that moves lines of text across a view, on a hand-moved clock, and checks
 * where its sprites are. The fixture lays the renderer's view over a 300 x 200 parent and starts
 * it; descriptors go in through receive, the clock is advanced, and the visible sprites are read
 * back. A sprite is counted from the moment it is received but becomes visible only once its delay
 * is over. Walks advance frame by frame, so they are compared with a tolerance, except where a
 * delegate supplies the time.
 */
#include "os/ui/BarrageRenderer.h"
#include "os/ui/View.h"

#include "tests/os/ui/InkBounds.h"
#include "tests/support/ManualClockScope.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using os::BarrageDescriptor;
using os::BarrageDirection;
using os::BarrageRenderer;
using os::BarrageSide;
using os::BarrageSpriteKind;
using os::Rect;
using os::View;

constexpr double kWidth = 300;
constexpr double kHeight = 200;
constexpr auto kWalkText = BarrageSpriteKind::WalkText;

BarrageDescriptor comment(const QString& text, double speed = 100, double delay = 0,
                          BarrageDirection direction = BarrageDirection::RightToLeft,
                          BarrageSide side = BarrageSide::Default) {
    BarrageDescriptor d;
    d.text = text;
    d.textColor = Qt::red;
    d.speed = speed;
    d.delay = delay;
    d.direction = direction;
    d.side = side;
    return d;
}

struct BarrageRendererTest : ::testing::Test {
    tltest::ManualClockScope clock;
    // Declared before the renderer, so the renderer is destroyed first, while this view still
    // exists.
    std::unique_ptr<View> slides{new View(Rect(0, 0, kWidth, kHeight))};
    BarrageRenderer renderer;

    BarrageRendererTest() {
        slides->addSubview(renderer.view());
        renderer.view()->setFrame(slides->bounds());
        renderer.start();
    }

    // A failed ASSERT here returns from give only; the calling test runs on with the sprite
    // missing.
    void give(const BarrageDescriptor& d) { ASSERT_FALSE(renderer.receive({d}).has_value()); }
    // The walk of the only visible sprite, or NaN without one.
    double onlyX() const {
        // NaN is equal to nothing and near nothing, so a missing or an extra sprite fails the
        // caller's check.
        const auto sprites = renderer.visibleSprites();
        return sprites.size() == 1 ? sprites.front().frame.x() : std::nan("");
    }
    // The walk of one 60th of a second: where a frame may have left a sprite.
    static double frameStep(double speed) { return speed / 60 + 1e-6; }
};

TEST_F(BarrageRendererTest, ASpriteWaitsItsDelayThenWalksRightToLeftAtItsSpeedTimesTheFactor) {
    ASSERT_FALSE(renderer.setSpeed(0.5).has_value());
    give(comment(QStringLiteral("hello"), 100, 1));
    clock.advanceSeconds(0.9);
    EXPECT_EQ(renderer.spritesNumberWithName(kWalkText), 1);  // counted while it waits
    EXPECT_TRUE(renderer.visibleSprites().empty());
    clock.advanceSeconds(2.1);  // 2 s into its walk at 50 points a second
    EXPECT_NEAR(onlyX(), kWidth - 100, frameStep(50));
    const auto sprite = renderer.visibleSprites().front();
    EXPECT_EQ(sprite.text, QStringLiteral("hello"));
    EXPECT_EQ(sprite.textColor, QColor(Qt::red));
    EXPECT_NEAR(sprite.frame.width(), QFontMetricsF(BarrageRenderer::textFont()).horizontalAdvance("hello"), 1e-6);
    EXPECT_EQ(sprite.frame.y(), 0);
    EXPECT_DOUBLE_EQ(sprite.frame.height(), renderer.laneHeight());
    // It leaves once its tail passed the left edge.
    clock.advanceSeconds((kWidth + sprite.frame.width()) / 50 - 2 + 0.05);
    EXPECT_EQ(renderer.spritesNumberWithName(kWalkText), 0);
    EXPECT_TRUE(renderer.visibleSprites().empty());
}

TEST_F(BarrageRendererTest, ALeftToRightSpriteEntersAtTheLeftEdge) {
    give(comment(QStringLiteral("east"), 60, 0, BarrageDirection::LeftToRight));
    clock.advanceSeconds(2);
    const double width = renderer.visibleSprites().front().frame.width();
    // It starts at x = -width, just out of sight, and walks 2 s at 60 points a second: 120 -
    // width.
    EXPECT_NEAR(onlyX(), 120 - width, frameStep(60));
}

TEST_F(BarrageRendererTest, TheSpeedFactorChangesWalkingSpritesFromThenOn) {
    give(comment(QStringLiteral("pace"), 60));
    clock.advanceSeconds(1);
    ASSERT_FALSE(renderer.setSpeed(2).has_value());
    clock.advanceSeconds(1);  // 60 points, then 120
    // Two steps of tolerance, because a frame may lag both at the change of speed and at the end.
    EXPECT_NEAR(onlyX(), kWidth - 180, 2 * frameStep(120));
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(renderer.setSpeed(bad)->code(), BarrageRenderer::BadSpeedError) << bad;
    EXPECT_DOUBLE_EQ(renderer.speed(), 2);
}

TEST_F(BarrageRendererTest, SpritesTakeTheFirstLaneWhereTheyFollowWithoutCatchingUp) {
    give(comment(QStringLiteral("first"), 50));
    give(comment(QStringLiteral("same moment"), 50));  // lane 0 is still taken by the first's tail
    clock.advanceSeconds(3);                            // the first's tail is well in
    // After 3 s the first has walked 150 points. The fast one closes the gap of at most 150 points
    // at 100 a second, within 1.5 s, while the first needs more than 3 s to get out.
    give(comment(QStringLiteral("fast"), 150));         // would catch the first up: lane 2
    // At 10 points a second behind 50 the gap only grows.
    give(comment(QStringLiteral("s"), 10));             // slower behind the first: lane 0 again
    clock.advanceSeconds(0.1);
    const auto sprites = renderer.visibleSprites();
    ASSERT_EQ(sprites.size(), 4u);
    EXPECT_EQ(sprites[0].lane, 0);
    EXPECT_EQ(sprites[1].lane, 1);
    EXPECT_EQ(sprites[2].lane, 2);
    EXPECT_EQ(sprites[3].lane, 0);
    EXPECT_DOUBLE_EQ(sprites[2].frame.y(), 2 * renderer.laneHeight());
}

TEST_F(BarrageRendererTest, TheBottomSideTakesLanesFromTheBottomUp) {
    give(comment(QStringLiteral("low"), 50, 0, BarrageDirection::RightToLeft, BarrageSide::Bottom));
    give(comment(QStringLiteral("lower"), 50, 0, BarrageDirection::RightToLeft, BarrageSide::Bottom));
    clock.advanceSeconds(0.1);
    // Lanes are numbered from the top, so the lowest whole lane is lanes - 1.
    const int lanes = int(kHeight / renderer.laneHeight());
    const auto sprites = renderer.visibleSprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].lane, lanes - 1);
    EXPECT_EQ(sprites[1].lane, lanes - 2);
}

TEST_F(BarrageRendererTest, WithEveryLaneTakenASpriteGoesWhereThereIsMostRoom) {
    const int lanes = int(kHeight / renderer.laneHeight());
    // At 50 points a second each filler is 5 points ahead of the next, so the one in lane 0 is
    // furthest in when the extra text comes.
    for (int i = 0; i < lanes; ++i) {
        give(comment(QStringLiteral("lane filler"), 50));
        clock.advanceSeconds(0.1);  // each enters a little after the one before
    }
    give(comment(QStringLiteral("extra"), 50));
    clock.advanceSeconds(0.05);
    const auto sprites = renderer.visibleSprites();
    ASSERT_EQ(int(sprites.size()), lanes + 1);
    EXPECT_EQ(sprites.back().lane, 0);  // the oldest tail has come in furthest
}

TEST_F(BarrageRendererTest, StopDropsEverySpriteAndRefusesMoreUntilStartedAgain) {
    // One sprite is still waiting and the other is walking, so stop has to drop both kinds.
    give(comment(QStringLiteral("one"), 50, 1));
    give(comment(QStringLiteral("two"), 50));
    clock.advanceSeconds(0.5);
    renderer.stop();
    EXPECT_FALSE(renderer.isRunning());
    EXPECT_EQ(renderer.spritesNumberWithName(kWalkText), 0);
    EXPECT_TRUE(renderer.visibleSprites().empty());
    const auto refused = renderer.receive({comment(QStringLiteral("late"))});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->domain(), BarrageRenderer::kErrorDomain);
    EXPECT_EQ(refused->code(), BarrageRenderer::StoppedError);
    clock.advanceSeconds(2);
    EXPECT_EQ(renderer.spritesNumberWithName(kWalkText), 0);
    renderer.start();
    give(comment(QStringLiteral("again"), 50));
    clock.advanceSeconds(1);
    // onlyX needs a single sprite, so this also shows that none from before the stop came back.
    EXPECT_NEAR(onlyX(), kWidth - 50, frameStep(50));
}

TEST_F(BarrageRendererTest, ABadDescriptorRefusesTheWholeList) {
    struct Case {
        BarrageDescriptor bad;
        int code;
    };
    const Case cases[] = {
        {comment(QString()), BarrageRenderer::EmptyTextError},
        {comment(QStringLiteral("x"), 0), BarrageRenderer::BadSpeedError},
        {comment(QStringLiteral("x"), -5), BarrageRenderer::BadSpeedError},
        {comment(QStringLiteral("x"), std::nan("")), BarrageRenderer::BadSpeedError},
        {comment(QStringLiteral("x"), 50, -1), BarrageRenderer::BadDelayError},
        {comment(QStringLiteral("x"), 50, INFINITY), BarrageRenderer::BadDelayError},
    };
    for (const Case& c : cases) {
        // The good descriptor comes first, so one taken in before the bad one was found would show
        // in the count.
        const auto error = renderer.receive({comment(QStringLiteral("fine")), c.bad});
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), c.code);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
        EXPECT_EQ(renderer.spritesNumberWithName(kWalkText), 0);
    }
}

// A clock that moves only when a test sets now; asked proves that the renderer really reads it.
struct SettableClock : os::BarrageRendererDelegate {
    double now = 100;
    int asked = 0;
    double timeForBarrageRenderer(BarrageRenderer&) override {
        ++asked;
        return now;
    }
};

TEST_F(BarrageRendererTest, TheDelegatesClockTimesDelaysAndWalks) {
    SettableClock delegateClock;
    renderer.setDelegate(&delegateClock);
    // Received at 100 with a 1 s delay, the walk starts at 101; at 101.5 it has lasted 0.5 s,
    // which is 50 points.
    give(comment(QStringLiteral("ticks"), 100, 1));
    clock.advanceSeconds(5);  // the delegate's clock stands still: still waiting
    EXPECT_TRUE(renderer.visibleSprites().empty());
    delegateClock.now = 101.5;
    // Slightly more than a 60th of a second, enough for a frame to read the new time.
    clock.advanceSeconds(0.02);
    // Exact, since the delegate's time stands still between frames.
    EXPECT_DOUBLE_EQ(onlyX(), kWidth - 50);
    EXPECT_GT(delegateClock.asked, 0);
    EXPECT_DOUBLE_EQ(renderer.time(), 101.5);
    // delegateClock is a local and dies before the fixture's renderer, which must not keep a
    // pointer to it.
    renderer.setDelegate(nullptr);
}

TEST_F(BarrageRendererTest, DrawsEachSpriteAsPlainTextInItsColourOnAClearView) {
    BarrageDescriptor markup = comment(QStringLiteral("<b>x</b>\nline"), 50);
    markup.textColor = Qt::green;
    give(markup);
    clock.advanceSeconds(2);
    const auto sprite = renderer.visibleSprites().front();
    EXPECT_EQ(sprite.text, QStringLiteral("<b>x</b> line"));  // one line, tags kept as characters
    EXPECT_NEAR(sprite.frame.width(),
                QFontMetricsF(BarrageRenderer::textFont()).horizontalAdvance(QStringLiteral("<b>x</b> line")), 1e-6);
    const QImage image = renderer.view()->snapshot(1);
    const QRect ink = uitest::inkBounds(image, Qt::green);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), int(sprite.frame.x()) - 1);
    EXPECT_LE(ink.right(), int(std::ceil(sprite.frame.maxX())) + 1);
    EXPECT_GT(ink.width(), sprite.frame.width() * 0.8);  // every character drawn, the tags too
    EXPECT_LE(ink.bottom(), int(sprite.frame.maxY()));
    // Nothing but the sprite: the rest of the view stays clear.
    EXPECT_EQ(uitest::inkBounds(image), ink);
    EXPECT_FALSE(renderer.view()->userInteractionEnabled());
}

TEST(BarrageRendererLife, TheViewOutlivesTheRendererInItsSuperviewAndTheRendererOutlivesItsView) {
    tltest::ManualClockScope clock;
    View slides(Rect(0, 0, kWidth, kHeight));
    // QPointer turns null when the view is deleted, which is how the test can tell that it is
    // still there.
    QPointer<View> kept;
    {
        BarrageRenderer renderer;
        renderer.start();
        slides.addSubview(renderer.view());
        renderer.view()->setFrame(slides.bounds());
        ASSERT_FALSE(renderer.receive({comment(QStringLiteral("bye"))}).has_value());
        clock.advanceSeconds(1);
        kept = renderer.view();
    }
    ASSERT_TRUE(kept);
    // The view stays, but the text it showed is gone with the renderer.
    EXPECT_TRUE(uitest::inkBounds(kept->snapshot(1)).isNull());
    clock.advanceSeconds(1);  // no frame of a gone renderer

    BarrageRenderer orphan;
    orphan.start();
    slides.addSubview(orphan.view());
    // Deletes the view under a running renderer; from here on sprites are counted but have nowhere
    // to be drawn.
    delete orphan.view();
    EXPECT_EQ(orphan.view(), nullptr);
    ASSERT_FALSE(orphan.receive({comment(QStringLiteral("no view to walk"))}).has_value());
    EXPECT_EQ(orphan.spritesNumberWithName(kWalkText), 1);
    clock.advanceSeconds(1);
    orphan.stop();
    EXPECT_EQ(orphan.spritesNumberWithName(kWalkText), 0);
}

}  // namespace
