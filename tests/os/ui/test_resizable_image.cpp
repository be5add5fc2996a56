/*
 * Checks images that stretch or tile between fixed caps, and animated images decoded from GIF
 * data. The cap tests draw small patterns of pure colours on a canvas and sample single pixels, so
 * the colour tells which part of the source landed there. The GIF tests decode bytes that ffmpeg
 * made and compare frames and delays with those found by scanning the same bytes. If ffmpeg fails
 * the bytes stay empty, and the tests that need them stop at an assertion. Playback in an image
 * view is stepped by a manual clock.
 */
#include "os/ui/Animation.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace os;

namespace {

// Each colour fills a different channel, which lets nearest() tell them apart even after blending.
const QColor kCorner(255, 0, 0);
const QColor kEdge(0, 255, 0);
const QColor kMiddle(0, 0, 255);

// 9 x 9 pixels at scale 1: 3-pixel corners red, edges green, the middle blue.
Image ninePatch() {
    QImage pixels(9, 9, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool midX = x >= 3 && x < 6;
            const bool midY = y >= 3 && y < 6;
            // In the middle both ways gives blue, one way green, neither red: (4, 1) is in the
            // middle only across, so it is an edge.
            pixels.setPixelColor(x, y, midX && midY ? kMiddle : (midX || midY ? kEdge : kCorner));
        }
    }
    return Image(pixels, 1.0);
}

QImage drawn(const Image& image, Size size) {
    QImage canvas(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the canvas is cleared before drawing.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    image.draw(painter, Rect{{0, 0}, size});
    // Painting has to be finished before the canvas is handed out.
    painter.end();
    return canvas;
}

// The colour a pixel is nearest to, of the three above.
QColor nearest(const QImage& image, int x, int y) {
    // Scaling may blend colours near a border, so the strongest channel decides: (200, 55, 0)
    // counts as a corner. Ties go to red, then to green.
    const QColor c = image.pixelColor(x, y);
    if (c.red() >= c.green() && c.red() >= c.blue())
        return kCorner;
    return c.green() >= c.blue() ? kEdge : kMiddle;
}

TEST(ResizableImage, CornersKeepTheirSizeWhileEdgesAndMiddleStretch) {
    const Image image = ninePatch().resizableImageWithCapInsets({3, 3, 3, 3}, Image::ResizingMode::Stretch);
    ASSERT_TRUE(image.isResizable());
    const QImage out = drawn(image, {30, 20});
    // With caps of 3 on a 30 x 20 canvas the corners cover columns 0-2 and 27-29 and rows 0-2 and
    // 17-19. The samples include pixels on both sides of these borders, such as (2, 2) here and
    // (3, 3) for the middle.
    for (auto [x, y] : {std::pair{0, 0}, {2, 2}, {27, 0}, {29, 19}, {0, 17}})
        EXPECT_EQ(nearest(out, x, y), kCorner) << x << "," << y;
    for (auto [x, y] : {std::pair{3, 1}, {26, 1}, {15, 18}, {1, 10}, {28, 3}})
        EXPECT_EQ(nearest(out, x, y), kEdge) << x << "," << y;
    for (auto [x, y] : {std::pair{3, 3}, {15, 10}, {26, 16}})
        EXPECT_EQ(nearest(out, x, y), kMiddle) << x << "," << y;
    // Without caps the whole image scales: the corner spreads over a third.
    const QImage plain = drawn(ninePatch(), {30, 20});
    // Scaled whole, the corner covers 3 x 30 / 9 = 10 columns and 3 x 20 / 9, about 6.7, rows, so
    // (8, 5) is inside it. With caps the same pixel is in the middle.
    EXPECT_EQ(nearest(plain, 8, 5), kCorner);
    EXPECT_EQ(nearest(out, 8, 5), kMiddle);
}

// Middle columns black, white, black between 3-pixel caps.
Image stripes() {
    // One pixel high and used without top or bottom caps, so only the horizontal division matters.
    QImage pixels(9, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 9; ++x)
        pixels.setPixelColor(x, 0, x < 3 || x >= 6 ? kCorner : (x == 4 ? QColor(Qt::white) : QColor(Qt::black)));
    return Image(pixels, 1.0);
}

TEST(ResizableImage, TilingRepeatsTheMiddleAtItsOwnSizeStretchingWidensIt) {
    const EdgeInsets caps{0, 3, 0, 3};
    const QImage tiled = drawn(stripes().resizableImageWithCapInsets(caps, Image::ResizingMode::Tile), {21, 1});
    const QImage stretched = drawn(stripes().resizableImageWithCapInsets(caps, Image::ResizingMode::Stretch), {21, 1});
    // The middle runs from 3 to 18: tiles of 3 (B W B), or 5 a column stretched.
    for (int x = 3; x < 18; ++x) {
        // White is the second column of each tile, at x = 4, 7, 10, 13 and 16.
        const QColor want = (x - 3) % 3 == 1 ? QColor(Qt::white) : QColor(Qt::black);
        EXPECT_EQ(tiled.pixelColor(x, 0), want) << x;
    }
    // Stretched, black covers 3-7, white 8-12 and black 13-17. The samples keep away from these
    // borders, and lightness is compared with the half because scaling may blend neighbours.
    EXPECT_EQ(stretched.pixelColor(4, 0).lightness() < 128, true);
    EXPECT_EQ(stretched.pixelColor(10, 0).lightness() > 128, true);
    EXPECT_EQ(stretched.pixelColor(16, 0).lightness() < 128, true);
    for (int x : {0, 2, 18, 20}) {
        EXPECT_EQ(tiled.pixelColor(x, 0), kCorner) << x;
        EXPECT_EQ(stretched.pixelColor(x, 0), kCorner) << x;
    }
}

TEST(ResizableImage, CapsLargerThanTheTargetShrinkInProportion) {
    const Image image = ninePatch().resizableImageWithCapInsets({4, 4, 4, 4});
    // Two caps of 4 need 8 pixels but the target has 4, so each shrinks to 2 and the outermost
    // pixels still come from opposite corners.
    const QImage out = drawn(image, {4, 4});
    EXPECT_EQ(nearest(out, 0, 0), kCorner);
    EXPECT_EQ(nearest(out, 3, 3), kCorner);
    // Caps that leave no middle pixel of the source are cut so that one remains.
    EXPECT_EQ(nearest(drawn(image, {40, 40}), 20, 20), kMiddle);
}

TEST(ResizableImage, StretchableImageCapsAndEquality) {
    const Image image = ninePatch().stretchableImage(3, 4);
    // The arguments are the left and top caps, and one pixel after each stretches. Of 9 pixels
    // that leaves 9 - 3 - 1 = 5 on the right and 9 - 4 - 1 = 4 at the bottom; the insets are
    // listed top, left, bottom, right.
    EXPECT_EQ(image.capInsets(), (EdgeInsets{4, 3, 4, 5}));
    EXPECT_EQ(image.resizingMode(), Image::ResizingMode::Stretch);
    // Zero for both means no caps at all, not a stretching first pixel with 8 behind it.
    EXPECT_EQ(ninePatch().stretchableImage(0, 0).capInsets(), (EdgeInsets{}));
    // Equal pixels are not enough, the caps count too. The next check compares two images built
    // separately.
    EXPECT_FALSE(ninePatch() == ninePatch().resizableImageWithCapInsets({3, 3, 3, 3}));
    EXPECT_TRUE(ninePatch().resizableImageWithCapInsets({3, 3, 3, 3}) ==
                ninePatch().resizableImageWithCapInsets({3, 3, 3, 3}));
    // An empty image has nothing to divide and stays a plain one.
    EXPECT_FALSE(Image().resizableImageWithCapInsets({1, 1, 1, 1}).isResizable());
    // A template fill keeps the caps.
    const Image filled = image.filledWithColor(Qt::black);
    EXPECT_TRUE(filled.isResizable());
    EXPECT_EQ(filled.capInsets(), image.capInsets());
}

TEST(ResizableImage, AnImageViewDrawsItOverItsBounds) {
    auto* view = new ImageView(Rect{0, 0, 30, 20});
    view->setImage(ninePatch().resizableImageWithCapInsets({3, 3, 3, 3}, Image::ResizingMode::Stretch));
    // At scale 1 a snapshot pixel is one unit of the view, so the borders lie where they did in
    // the 30 x 20 drawing above.
    const QImage out = view->snapshot(1.0);
    EXPECT_EQ(nearest(out, 1, 1), kCorner);
    EXPECT_EQ(nearest(out, 28, 18), kCorner);
    EXPECT_EQ(nearest(out, 15, 10), kMiddle);
    EXPECT_EQ(nearest(out, 15, 1), kEdge);
    delete view;
}

// A GIF of red 0.2 s, lime 0.5 s, blue 0.1 s made by ffmpeg, once for the
// program, with the delays the file holds (in hundredths of a second).
struct Gif {
    // Empty when ffmpeg failed, so tests check it before they use the delays.
    QByteArray data;
    QList<double> delays;
};

const Gif& threeColourGif() {
    static const Gif gif = [] {
        // The directory is removed when the lambda returns, so the result has to be read into
        // memory before that.
        QTemporaryDir dir;
        // The names serve as file names and as QColor names. Lime is full green, (0, 255, 0),
        // while the named colour green is darker and would miss the test's limit of 200.
        const QStringList colours{"red", "lime", "blue"};
        for (const QString& colour : colours) {
            QImage frame(8, 8, QImage::Format_RGB32);
            frame.fill(QColor(colour));
            frame.save(dir.filePath(colour + ".png"));
        }
        QFile list(dir.filePath("list.txt"));
        list.open(QIODevice::WriteOnly);
        // The last picture is listed again so that its duration takes effect. This can add a
        // frame, so the tests ask for at least three frames and take the exact count from the
        // scan.
        list.write("ffconcat version 1.0\nfile red.png\nduration 0.2\nfile lime.png\nduration 0.5\n"
                   "file blue.png\nduration 0.1\nfile blue.png\n");
        list.close();
        const QString out = dir.filePath("out.gif");
        // The vsync option keeps the timestamps as they are, without repeating or dropping frames
        // to reach a steady rate.
        const auto ran = tltest::runProgram("ffmpeg", {"-v", "error", "-y", "-f", "concat", "-i", list.fileName(),
                                                       "-vsync", "0", "-loop", "0", out});
        Gif result;
        if (ran.exitCode != 0)
            return result;
        QFile file(out);
        file.open(QIODevice::ReadOnly);
        result.data = file.readAll();
        // Graphic control extensions: 21 F9 04, flags, delay (little-endian).
        for (qsizetype at = result.data.indexOf("\x21\xf9\x04"); at >= 0 && at + 5 < result.data.size();
             at = result.data.indexOf("\x21\xf9\x04", at + 1)) {
            // The low byte comes first, and the shift binds tighter than the or: bytes 0x32 0x00
            // give 50, half a second.
            const int delay = quint8(result.data[at + 4]) | quint8(result.data[at + 5]) << 8;
            // Delays of 0 or 1 hundredth count as 0.1 s. The decoder has to follow the same rule,
            // as its delays are compared with these to within 1e-9.
            result.delays.append(delay >= 2 ? delay / 100.0 : 0.1);
        }
        return result;
    }();
    return gif;
}

TEST(AnimatedImage, GifFramesComeWithTheirDelays) {
    const Gif& gif = threeColourGif();
    ASSERT_FALSE(gif.data.isEmpty()) << "ffmpeg made no GIF";
    const std::optional<AnimatedImage> animated = Image::animatedFromData(gif.data);
    ASSERT_TRUE(animated);
    ASSERT_EQ(animated->frames.size(), gif.delays.size());
    ASSERT_GE(animated->frames.size(), 3);
    for (qsizetype i = 0; i < gif.delays.size(); ++i)
        EXPECT_NEAR(animated->delays[i], gif.delays[i], 1e-9) << i;
    // Looser than the check above, since the encoder may round the requested times.
    EXPECT_NEAR(animated->delays[0], 0.2, 0.03);
    EXPECT_NEAR(animated->delays[1], 0.5, 0.03);
    const QColor first = animated->frames[0].pixels().pixelColor(4, 4);
    const QColor second = animated->frames[1].pixels().pixelColor(4, 4);
    const QColor third = animated->frames[2].pixels().pixelColor(4, 4);
    // A limit of 200 instead of exactly 255 leaves room for the colour changes of a GIF palette.
    EXPECT_GT(first.red(), 200);
    EXPECT_GT(second.green(), 200);
    EXPECT_GT(third.blue(), 200);
    EXPECT_EQ(animated->frames[0].size(), (Size{8, 8}));
    double sum = 0;
    for (double d : gif.delays)
        sum += d;
    EXPECT_NEAR(animated->duration(), sum, 1e-9);
}

TEST(AnimatedImage, AStillImageIsOneFrameAndGarbageNone) {
    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(Qt::red);
    QByteArray png;
    {
        // The inner scope closes the buffer before the bytes are decoded.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        still.save(&buffer, "PNG");
    }
    // At scale 2 the 4 x 4 pixels make an image of size 2 x 2.
    const std::optional<AnimatedImage> one = Image::animatedFromData(png, 2.0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->frames.size(), 1);
    EXPECT_EQ(one->frames[0].size(), (Size{2, 2}));
    // The right signature alone is not enough: without a readable frame there is no result.
    EXPECT_FALSE(Image::animatedFromData(QByteArray("GIF89a not really")));
    EXPECT_FALSE(Image::animatedFromData({}));
    // A GIF cut before its last frame keeps the frames before the cut.
    const Gif& gif = threeColourGif();
    ASSERT_FALSE(gif.data.isEmpty());
    // The last control extension opens the last frame, so cutting there keeps the earlier frames
    // whole and drops exactly one.
    const qsizetype lastFrame = gif.data.lastIndexOf("\x21\xf9\x04");
    const std::optional<AnimatedImage> cut = Image::animatedFromData(gif.data.left(lastFrame));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->frames.size(), gif.delays.size() - 1);
}

TEST(AnimatedImage, FrameIndicesFollowTheDelaysAndLoop) {
    AnimatedImage animated;
    animated.frames = {Image::withColor(Qt::red), Image::withColor(Qt::green), Image::withColor(Qt::blue)};
    // The frames end at 0.2, 0.7 and 0.8 s, then the round starts again: 0.81 is 0.01 into the
    // second round, frame 0, and 1.05 is 0.25 into it, frame 1.
    animated.delays = {0.2, 0.5, 0.1};
    EXPECT_EQ(animated.frameIndexAt(0), 0);
    EXPECT_EQ(animated.frameIndexAt(0.19), 0);
    EXPECT_EQ(animated.frameIndexAt(0.21), 1);
    EXPECT_EQ(animated.frameIndexAt(0.69), 1);
    EXPECT_EQ(animated.frameIndexAt(0.75), 2);
    EXPECT_EQ(animated.frameIndexAt(0.81), 0);
    EXPECT_EQ(animated.frameIndexAt(1.05), 1);
}

TEST(AnimatedImage, AnImageViewPlaysItOnTheClock) {
    tltest::ManualClockScope clock;
    AnimatedImage animated;
    animated.frames = {Image::withColor(Qt::red), Image::withColor(Qt::green), Image::withColor(Qt::blue)};
    animated.delays = {0.2, 0.5, 0.1};
    // Declared after the clock, so the view is destroyed first, while the manual clock is still in
    // place.
    ImageView view(Rect{0, 0, 10, 10});
    view.setAnimatedImage(animated);
    EXPECT_DOUBLE_EQ(view.animationDuration(), 0.8);
    EXPECT_EQ(view.animationFrameDelays(), animated.delays);
    view.startAnimating();
    EXPECT_EQ(view.currentImage(), animated.frames[0]);
    // The advances add up to 0.3, 0.75 and 0.85 s; the last is 0.05 into the second round, so the
    // first frame is back.
    clock.advanceSeconds(0.3);
    EXPECT_EQ(view.currentImage(), animated.frames[1]);
    clock.advanceSeconds(0.45);
    EXPECT_EQ(view.currentImage(), animated.frames[2]);
    clock.advanceSeconds(0.1);
    EXPECT_EQ(view.currentImage(), animated.frames[0]);
    // Plain frames again: equal shares of the duration.
    view.setAnimationImages(animated.frames);
    // The delays belonged to the animated image and must not stay behind for the plain list.
    EXPECT_TRUE(view.animationFrameDelays().isEmpty());
    view.stopAnimating();
}

}  // namespace
