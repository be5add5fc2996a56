// The live class screen's bullet comments: room chat walking over the
// slides, the limit of 50, the switch, the one-second delay, the colours and
// speeds, and the renderer's place and clock.
#include "LumbrixClassroom/LumbrixViewController.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Control.h"
#include "os/ui/View.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using os::BarrageSpriteKind;

// A loaded screen over a scripted session, with the clock moved by hand. The sessions are declared
// before the screen, so they are there when it is built and outlive it.
struct LiveBarrage : ::testing::Test {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    ScriptedLumbrixSessions sessions;
    std::unique_ptr<LumbrixViewController> screen{new LumbrixViewController};
    // Not owned here. It has to be read again after the screen is refreshed.
    ScriptedLumbrixSession* session = nullptr;
    int chatRows = 0;
    os::NotificationCenter::Token chatObserver;

    // The token is set before the view is loaded, and the session is picked up after loading. The
    // observer is added first so that no chat row is missed.
    LiveBarrage() {
        chatObserver = os::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("chat"), [this](const os::Notification&) { ++chatRows; });
        screen->setToken(QStringLiteral("live-token"));
        screen->loadViewIfNeeded();
        session = sessions.session();
    }
    ~LiveBarrage() override {
        // The observer captures this fixture, so it must not outlast it.
        os::NotificationCenter::defaultCenter().removeObserver(chatObserver);
        screen.reset();
        tltest::drainEvents();  // what the screen left to the event loop goes before the next test
    }

    void roomChat(const QString& text) {
        // A failed ASSERT in here returns from this helper alone; the calling test goes on, though
        // it is marked as failed.
        ASSERT_TRUE(session->fire(QStringLiteral("chat:send"),
                                  QVariantMap{{QStringLiteral("msg"), text}, {QStringLiteral("nickname"), "Lin"}}));
    }
    // Counts comments still waiting for their delay as well as those in sight, so tests can check
    // it without moving the clock.
    int onSlides() const {
        return screen->barrageRender()->spritesNumberWithName(BarrageSpriteKind::WalkText);
    }
    // Sends the button's own touch event, so the wiring from button to switch is tested too.
    void flipSwitch() { screen->barrageButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside); }
};

TEST_F(LiveBarrage, RoomChatWalksOverTheSlidesUntilFiftyAreOnAndTheOwnMessageSkipsTheCount) {
    ASSERT_NE(session, nullptr);
    for (int i = 0; i < 49; ++i)
        roomChat(QStringLiteral("message %1").arg(i));
    EXPECT_EQ(onSlides(), 49);
    roomChat(QStringLiteral("the fiftieth"));  // 49 on: still added
    EXPECT_EQ(onSlides(), 50);
    roomChat(QStringLiteral("one too many"));  // 50 on: the chat list only
    EXPECT_EQ(onSlides(), 50);
    // All 51 room messages reach the chat list, including the one kept off the slides.
    EXPECT_EQ(chatRows, 51);
    // The user's own message comes in through loadData, where the limit does not apply, so the
    // count goes to 51.
    screen->loadData(QStringLiteral("my own, accepted"));
    EXPECT_EQ(onSlides(), 51);
    // Once some have walked off, room chat adds comments again.
    clock.advanceSeconds(60);
    // The slowest comment walks 50 × 0.5 = 25 points a second. After its one-second delay, 59
    // seconds carry it 1475 points.
    EXPECT_EQ(onSlides(), 0);
    roomChat(QStringLiteral("later"));
    EXPECT_EQ(onSlides(), 1);
}

TEST_F(LiveBarrage, WithTheSwitchOffChatReachesTheListButNotTheSlides) {
    roomChat(QStringLiteral("before"));
    roomChat(QStringLiteral("walking"));
    // Two seconds take both comments past their one-second delay, so there is something in sight
    // for the switch to remove.
    clock.advanceSeconds(2);
    ASSERT_EQ(screen->barrageRender()->visibleSprites().size(), 2u);
    flipSwitch();
    // A selected button means that the comments are off.
    EXPECT_TRUE(screen->barrageButton()->selected());
    EXPECT_FALSE(screen->barrageRender()->isRunning());
    EXPECT_EQ(onSlides(), 0);  // those on the slides stop with it
    roomChat(QStringLiteral("while off"));
    screen->loadData(QStringLiteral("mine while off"));
    clock.advanceSeconds(2);
    EXPECT_EQ(onSlides(), 0);
    EXPECT_TRUE(screen->barrageRender()->visibleSprites().empty());
    // Two messages before and one while off. The own message through loadData does not post a chat
    // notification, so it is not counted.
    EXPECT_EQ(chatRows, 3);
    flipSwitch();
    EXPECT_FALSE(screen->barrageButton()->selected());
    EXPECT_TRUE(screen->barrageRender()->isRunning());
    roomChat(QStringLiteral("back on"));
    EXPECT_EQ(onSlides(), 1);
}

TEST_F(LiveBarrage, EveryCommentEntersOneSecondAfterItArrivesAndWalksLeftAtHalfItsSpeed) {
    const double width = screen->pptView()->bounds().width();
    roomChat(QStringLiteral("<b>hello</b>"));
    clock.advanceSeconds(0.95);
    // Counted already, though not yet in sight.
    EXPECT_EQ(onSlides(), 1);
    EXPECT_TRUE(screen->barrageRender()->visibleSprites().empty());
    // Now 1.05 seconds after arrival. The delay runs in real seconds and is not stretched by the
    // renderer's factor of 0.5.
    clock.advanceSeconds(0.1);
    auto sprites = screen->barrageRender()->visibleSprites();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites.front().text, QStringLiteral("<b>hello</b>"));  // plain text, tags and all
    EXPECT_GT(sprites.front().frame.x(), width - 10);                  // just in at the right edge
    const double entered = sprites.front().frame.x();
    clock.advanceSeconds(2);
    // The way covered in two seconds, halved. The text walks left, so the later x is the smaller
    // one and the difference is positive.
    const double pointsPerSecond = (entered - screen->barrageRender()->visibleSprites().front().frame.x()) / 2;
    // 50 to 150 a second at the factor 0.5, give or take a frame.
    EXPECT_GE(pointsPerSecond, 25 - 1);
    EXPECT_LE(pointsPerSecond, 75 + 1);
}

TEST_F(LiveBarrage, ASeededGeneratorReachesAllSevenColoursAtSpeedsFrom50To150) {
    const std::set<QRgb> seven = {QColor(255, 255, 255).rgb(), QColor(255, 0, 0).rgb(),   QColor(0, 255, 0).rgb(),
                                  QColor(0, 0, 255).rgb(),     QColor(0, 255, 255).rgb(), QColor(255, 0, 255).rgb(),
                                  QColor(128, 0, 128).rgb()};
    // A fixed seed makes the draws repeatable, so the checks on the spread below do not depend on
    // luck.
    screen->barrageRandom().seed(2024);
    std::set<QRgb> colours;
    std::vector<double> speeds;
    // Starting values outside the expected range, so the first draw replaces both.
    double slowest = 1e9, fastest = 0;
    for (int i = 0; i < 300; ++i) {
        const os::BarrageDescriptor d = screen->walkTextSpriteDescriptorWithDelay(1, QStringLiteral("hi %1").arg(i));
        EXPECT_EQ(d.kind, BarrageSpriteKind::WalkText);
        EXPECT_EQ(d.text, QStringLiteral("hi %1").arg(i));
        EXPECT_EQ(d.direction, os::BarrageDirection::RightToLeft);
        EXPECT_EQ(d.side, os::BarrageSide::Default);
        EXPECT_DOUBLE_EQ(d.delay, 1);
        colours.insert(d.textColor.rgb());
        speeds.push_back(d.speed);
        slowest = std::min(slowest, d.speed);
        fastest = std::max(fastest, d.speed);
    }
    // Comparing whole sets shows that no colour is missing and also that no eighth one turns up.
    EXPECT_EQ(colours, seven);
    EXPECT_GE(slowest, 50);
    EXPECT_LE(fastest, 150);
    // Of the range of 100, the draws must reach the lowest and the highest 5 points.
    EXPECT_LT(slowest, 55);  // spread over the whole range
    EXPECT_GT(fastest, 145);
    // The same seed gives the same comments.
    screen->barrageRandom().seed(2024);
    // The texts differ from those of the first run while the speeds agree, so the text has no part
    // in the draw.
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(screen->walkTextSpriteDescriptorWithDelay(1, QStringLiteral("x")).speed, speeds[i]);
}

TEST_F(LiveBarrage, TheRendererRunsAtHalfSpeedOnTopOfTheSlidesOnTheScreensClock) {
    os::BarrageRenderer* renderer = screen->barrageRender();
    EXPECT_TRUE(renderer->isRunning());
    EXPECT_DOUBLE_EQ(renderer->speed(), 0.5);
    ASSERT_NE(renderer->view(), nullptr);
    EXPECT_EQ(renderer->view()->superview(), screen->pptView());
    // The last subview is drawn on top, so the comments lie over the slides.
    EXPECT_EQ(screen->pptView()->subviews().last(), renderer->view());
    EXPECT_EQ(renderer->view()->frame(), screen->pptView()->bounds());
    // Seconds since the views were built.
    EXPECT_DOUBLE_EQ(renderer->time(), 0);
    clock.advanceSeconds(3.25);
    // The factor of 0.5 slows the walking, not the clock: after 3.25 seconds the renderer's time
    // is 3.25 too.
    EXPECT_DOUBLE_EQ(renderer->time(), 3.25);
    EXPECT_DOUBLE_EQ(screen->barrageTime(), 3.25);
    // The slides' size is the comments' size in landscape too.
    screen->orientationLandscape();
    // Turning the screen resizes the slides, and the renderer's view has to follow or comments
    // would enter at the old edge.
    EXPECT_EQ(renderer->view()->frame(), screen->pptView()->bounds());
    screen->orientationPortrait();
}

// The category of every line logged while it lives.
class CategoryCapture {
public:
    // The message handler belongs to the whole process, so the earlier one is kept and put back at
    // the end. Captures that overlap must end in reverse order.
    CategoryCapture() { previous_ = qInstallMessageHandler(&CategoryCapture::handler); }
    ~CategoryCapture() { qInstallMessageHandler(previous_); }
    // Static because Qt takes a plain function as handler, with no object to reach. The lines
    // outlast the capture, so a test clears them before it starts.
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        // The category pointer may be null, in which case the line starts with the space.
        lines().append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message);
    }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(LiveBarrage, TheCountIsLoggedEachTimeItIsAskedInTheClassroomsCategory) {
    roomChat(QStringLiteral("one"));
    CategoryCapture::lines().clear();
    {
        // The inner block ends the capture before the checks, so their output goes to the usual
        // handler.
        CategoryCapture log;
        EXPECT_EQ(screen->getBarrageNum(), 1);
    }
    EXPECT_TRUE(CategoryCapture::lines().contains(QStringLiteral("lumbrix.classroom numnumnum::++++======:1")))
        << CategoryCapture::lines().join('|').toStdString();
    // The category turns the classroom's lines off as a whole.
    QLoggingCategory::setFilterRules(QStringLiteral("lumbrix.classroom.debug=false"));
    CategoryCapture::lines().clear();
    {
        CategoryCapture log;
        // Turning the category off silences the line but does not change the count returned.
        EXPECT_EQ(screen->getBarrageNum(), 1);
    }
    // Filter rules hold for the whole process, so they are reset before the check, which may fail,
    // and later tests log as usual.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(CategoryCapture::lines().isEmpty()) << CategoryCapture::lines().join('|').toStdString();
}

TEST_F(LiveBarrage, ARebuiltScreenKeepsItsOneRendererOverTheNewSlides) {
    os::BarrageRenderer* renderer = screen->barrageRender();
    roomChat(QStringLiteral("before the rebuild"));
    screen->refresh();
    tltest::drainEvents();  // the old pages go, as the event loop would take them
    // The same object is expected, moved onto the new slides; the lines below check that it is
    // again the topmost view and running.
    EXPECT_EQ(screen->barrageRender(), renderer);
    EXPECT_EQ(renderer->view()->superview(), screen->pptView());
    EXPECT_EQ(screen->pptView()->subviews().last(), renderer->view());
    EXPECT_TRUE(renderer->isRunning());
    EXPECT_DOUBLE_EQ(renderer->time(), 0);  // the clock starts again with the views,
    EXPECT_EQ(onSlides(), 0);               // without the old views' comments
    // The refreshed screen's session is read again before firing, as the earlier pointer may no
    // longer be the one in use.
    session = sessions.session();
    ASSERT_NE(session, nullptr);
    roomChat(QStringLiteral("after"));
    // Just past the one-second delay, so a comment sent after the rebuild is in sight.
    clock.advanceSeconds(1.1);
    EXPECT_FALSE(renderer->visibleSprites().empty());
}

TEST_F(LiveBarrage, CommentsStopWithTheScreen) {
    roomChat(QStringLiteral("walking when the screen goes"));
    clock.advanceSeconds(1.5);
    // A QPointer turns null when its object is destroyed, so it can be checked after the screen
    // has gone; a plain pointer could not.
    QPointer<os::View> slides = screen->pptView();
    // The fixture's destructor resets the screen once more, which does nothing on an empty
    // pointer.
    screen.reset();
    clock.advanceSeconds(5);  // no frame of a gone screen's renderer
    EXPECT_FALSE(slides);
}

}  // namespace
