// The player's view: libmpv's software renderer draws the lesson's colour
// bars into it, at the view's pixel size, and the view's snapshot shows them.

#include "HlsFixture.h"

#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/Screen.h"
#include "tests/support/EventLoop.h"

#include <QColor>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using mediatest::kPlayBoundMs;

// SMPTE bars at 75%, left to right, as the top two thirds of the picture.
const QColor kBars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                        {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};

bool nearColour(const QColor& a, const QColor& b) {
    constexpr int kTolerance = 28;  // YUV 4:2:0 and the encoder's loss
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance &&
           std::abs(a.blue() - b.blue()) <= kTolerance;
}

// The bar colours at one third of the height, in device pixels.
QList<QColor> barsOf(const QImage& image) {
    QList<QColor> colours;
    for (int i = 0; i < 7; ++i)
        colours.append(image.pixelColor(int((i + 0.5) * image.width() / 7), image.height() / 3));
    return colours;
}

bool showsBars(const QImage& image) {
    if (image.isNull())
        return false;
    const QList<QColor> colours = barsOf(image);
    for (int i = 0; i < 7; ++i)
        if (!nearColour(colours[i], kBars[i]))
            return false;
    return true;
}

std::string describe(const QList<QColor>& colours) {
    std::string text;
    for (const QColor& c : colours)
        text += QStringLiteral(" (%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
    return text;
}

class MediaPlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(lessons.root.isEmpty());
        server = std::make_unique<mediatest::FolderServer>(lessons.root);
        outputs.audio = QStringLiteral("null");  // the video goes to the view (libmpv)
    }

    const mediatest::HlsLessons& lessons = mediatest::hlsLessons();
    std::unique_ptr<mediatest::FolderServer> server;
    os::MpvOutputs outputs;
};

TEST_F(MediaPlayerViewTest, TheSnapshotShowsTheColourBars) {
    os::View container(os::Rect(0, 0, 200, 150));
    auto player = std::make_unique<os::MpvMediaPlayer>(outputs);
    ASSERT_FALSE(player->startError()) << player->startError()->localizedDescription().toStdString();
    os::MediaPlayerView* view = player->view();
    view->setFrame(os::Rect(20, 15, 160, 120));
    container.addSubview(view);

    player->load(server->url("good/movie.m3u8"));
    player->play();
    ASSERT_TRUE(tltest::waitUntil([&] { return showsBars(view->frameImage()) || player->error(); }, kPlayBoundMs));
    ASSERT_FALSE(player->error()) << player->error()->localizedDescription().toStdString();
    ASSERT_TRUE(showsBars(view->frameImage()))
        << "frames: " << view->framesShown() << describe(barsOf(view->frameImage()));
    player->pause();

    // Drawn at the view's pixel size, so the picture fills the bounds.
    const double scale = os::Screen::main().scale();
    EXPECT_EQ(view->frameImage().size(), QSize(int(160 * scale), int(120 * scale)));
    const QImage snapshot = view->snapshot();
    ASSERT_EQ(snapshot.size(), QSize(int(160 * scale), int(120 * scale)));
    EXPECT_TRUE(showsBars(snapshot)) << describe(barsOf(snapshot));
    // The bottom edge is the bars' black, white and grey strip, not a letterbox.
    const QImage whole = container.snapshot();
    EXPECT_TRUE(showsBars(whole.copy(int(20 * scale), int(15 * scale), int(160 * scale), int(120 * scale))));

    // A new size is drawn again at once, from the frame shown.
    const int shown = view->framesShown();
    view->setFrame(os::Rect(0, 0, 80, 60));
    EXPECT_GT(view->framesShown(), shown);
    EXPECT_EQ(view->frameImage().size(), QSize(int(80 * scale), int(60 * scale)));
    EXPECT_TRUE(showsBars(view->frameImage())) << describe(barsOf(view->frameImage()));

    // The view belongs to its superview: it outlives the player with its last picture.
    player.reset();
    ASSERT_EQ(container.subviews().size(), 1);
    EXPECT_TRUE(showsBars(view->snapshot()));
}

TEST_F(MediaPlayerViewTest, AViewNobodyTookGoesWithThePlayer) {
    QPointer<os::MediaPlayerView> view;
    {
        os::MpvMediaPlayer player(outputs);
        view = player.view();
        EXPECT_EQ(player.view(), view.data());
    }
    EXPECT_TRUE(view.isNull());
}

// Without a view the frames are still taken: playback reaches the end.
TEST_F(MediaPlayerViewTest, PlaysToTheEndWithoutAView) {
    os::MpvMediaPlayer player(outputs);
    int ends = 0;
    QObject::connect(&player, &os::MediaPlayer::playbackEnded, [&] { ++ends; });
    player.load(server->url("good/movie.m3u8"));
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return ends > 0 || player.error(); }, kPlayBoundMs));
    EXPECT_FALSE(player.error());
    EXPECT_EQ(player.playbackState(), os::MediaPlaybackState::Ended);
}

}  // namespace
