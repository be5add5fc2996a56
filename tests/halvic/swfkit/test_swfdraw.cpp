/*
 * Builds small SWF pages out of tags, draws them through the kit onto an off-screen GL surface and
 * checks the pixels read back. PageOf wraps the tags into a page, Load turns it into a definition
 * and a movie and runs the first frame, Draw renders one picture, and At looks up its pixels. Clip
 * states, masks and the background can change between draws without a new Load. The render
 * handler, openers and switches belong to the process, so every test starts and ends with a reset,
 * and a handler must be set before a page is read.
 */
#include "glsurface.h"
#include "swf_writer.h"
#include "swfkit.h"
#include "swfkit_test_support.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace swfw;
using SwfBytes = swfw::Bytes;

namespace {

const Color kWhite{255, 255, 255, 255};
const Color kRed{255, 0, 0, 255};
const Color kGreen{0, 255, 0, 255};
const Color kBlue{0, 0, 255, 255};
// Color goes into tags and Rgba is what pixels are compared with, so each colour exists in both
// types.
const Rgba kWhitePx{255, 255, 255, 255};
const Rgba kRedPx{255, 0, 0, 255};
const Rgba kGreenPx{0, 255, 0, 255};
const Rgba kBluePx{0, 0, 255, 255};

// SWF lengths count twentieths of a pixel: a move by 40 pixels is written as 800.
constexpr int kTwips = 20;

Matrix Translate(int xPixels, int yPixels)
{
    Matrix m;
    m.tx = xPixels * kTwips;
    m.ty = yPixels * kTwips;
    return m;
}

Shape PixelRect(int x0, int y0, int x1, int y1, const Fill& fill)
{
    return RectShape(x0 * kTwips, y0 * kTwips, x1 * kTwips, y1 * kTwips, fill);
}

Place PlaceAt(unsigned id, unsigned depth, const Matrix& m = {}, const std::string& name = {})
{
    Place p;
    p.characterId = static_cast<int>(id);
    p.depth = depth;
    p.hasMatrix = true;
    p.matrix = m;
    p.name = name;
    return p;
}

// A page of width x height pixels with a white background and the tags given.
SwfBytes PageOf(std::vector<SwfBytes> tags, int width = 200, int height = 150)
{
    // The background comes first, and ShowFrame closes the one frame after all placements. A page
    // without tags of its own therefore has three: background, ShowFrame and End.
    tags.insert(tags.begin(), SetBackgroundColor(kWhite));
    tags.push_back(ShowFrame());
    tags.push_back(End());
    MovieOptions options;
    options.width = width;
    options.height = height;
    return Movie(tags, options);
}

// Holds one definition, one movie and one surface for a test. Load must succeed before Draw is
// called. At uses the width of the latest Draw, so read a picture's pixels before drawing at
// another width.
class SwfDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        SwfResetForTests();
        // The handler has to be in place before Load, because no definition is created without
        // one.
        m_handler = SwfCreateRenderHandler();
        SwfSetRenderHandler(m_handler);
    }
    void TearDown() override
    {
        // The movie's reference goes before that of the definition it was made from, and the
        // handler is deleted after both. Either pointer is null when a test loaded nothing.
        if (m_movie)
            m_movie->DropRef();
        if (m_def)
            m_def->DropRef();
        SwfDeleteRenderHandler(m_handler);
        SwfResetForTests();
    }

    // Builds the movie and runs its first frame.
    bool Load(const SwfBytes& page)
    {
        // Overwrites both pointers without dropping what they held, so a test that loads twice
        // must release the first pair itself, as the text test does.
        m_def = SwfCreateMovieDefinition(page.data(), page.size());
        if (!m_def)
            return false;
        m_movie = CSwfMovie::Create(m_def);
        m_movie->Advance(0);
        return true;
    }

    // One frame on a surface of the given size, cleared to black first.
    std::vector<uint8_t> Draw(int width = 200, int height = 150)
    {
        // The surface is made on the first call and resized afterwards, so one movie can be drawn
        // repeatedly in the same surface.
        if (!m_surface)
            m_surface = CSwfGlSurface::Create(width, height);
        else
            m_surface->Resize(width, height);
        EXPECT_NE(m_surface, nullptr);
        if (!m_surface)
            return {};
        {
            CSwfGlSurface::Scope draw(*m_surface);
            // Black differs from the page's white background, so any part of the view the movie
            // leaves uncovered can be told apart.
            glClearColor(0, 0, 0, 1);
            glClearStencil(0);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            m_movie->SetDisplayViewport(0, 0, width, height);
            m_movie->BeginFrame();
            m_movie->Display();
            m_movie->EndFrame();
            // The error is read while the Scope still holds the context, since glGetError reports
            // on the current one.
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        m_width = width;
        return m_surface->ReadPixels();
    }

    Rgba At(const std::vector<uint8_t>& pixels, int x, int y) const { return PixelAt(pixels, m_width, x, y); }

    CSwfRenderHandler* m_handler = nullptr;
    CSwfMovieDef* m_def = nullptr;
    CSwfMovie* m_movie = nullptr;
    std::unique_ptr<CSwfGlSurface> m_surface;
    int m_width = 0;
};

int CountNear(const std::vector<uint8_t>& pixels, const Rgba& colour, int tolerance = 8)
{
    int count = 0;
    // Steps over whole pixels of four bytes; a pixel counts only if all four channels, alpha
    // included, are within the tolerance.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (Near({pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}, colour, tolerance))
            ++count;
    }
    return count;
}

} // namespace

TEST_F(SwfDraw, ASolidShapeShowsAtItsPlaceOverTheBackground)
{
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(20, 20, 60, 40, Solid(kRed))),
        PlaceObject2(PlaceAt(1, 1, Translate(40, 10)))})));
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 61, 31), kRedPx));   // moved to 60..100 x 30..50
    EXPECT_TRUE(NearRgba(At(pixels, 99, 49), kRedPx));
    EXPECT_TRUE(NearRgba(At(pixels, 30, 25), kWhitePx));
    EXPECT_TRUE(NearRgba(At(pixels, 101, 40), kWhitePx));
    // The edges fall on whole pixels, so the count is exact: 800 red pixels and no blended border.
    EXPECT_EQ(CountNear(pixels, kRedPx, 2), 40 * 20);
}

TEST_F(SwfDraw, WithoutARenderHandlerNoMovieIsRead)
{
    // The result isn't stored in the fixture, so TearDown finds no movie or definition to drop.
    SwfSetRenderHandler(nullptr);
    const SwfBytes page = PageOf({});
    EXPECT_EQ(SwfCreateMovieDefinition(page.data(), page.size()), nullptr);
}

TEST_F(SwfDraw, ABitmapFillShowsThePictureAsFfmpegDecodesIt)
{
    const SwfBytes jpeg = TestJpeg(64, 48);
    const auto reference = TestJpegDecodedByFfmpeg(64, 48);
    ASSERT_EQ(reference.size(), 64u * 48u * 4u);
    Fill fill;
    fill.kind = Fill::Kind::Bitmap;
    fill.bitmapId = 1;
    // Maps one picture pixel to 20 twips, which is one page pixel, so the drawing can be compared
    // with the reference pixel by pixel.
    fill.matrix.a = fill.matrix.d = kTwips;
    ASSERT_TRUE(Load(PageOf({DefineBitsJpeg2(1, jpeg), DefineShape(2, PixelRect(0, 0, 64, 48, fill)),
        PlaceObject2(PlaceAt(2, 1, Translate(10, 20)))})));
    const auto pixels = Draw();
    long total = 0;
    int worst = 0, samples = 0;
    // The outermost ring is left out, because there the picture meets the page. That leaves 62 *
    // 46 = 2852 pixels with three channels each.
    for (int y = 1; y < 47; ++y) {
        for (int x = 1; x < 63; ++x) {
            const Rgba got = At(pixels, 10 + x, 20 + y);
            const Rgba want = PixelAt(reference, 64, x, y);
            for (int d : {got.r - want.r, got.g - want.g, got.b - want.b}) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
            ++samples;
        }
    }
    // Two JPEG decoders may round differently, so the mean error may reach 1 and a single channel
    // may be off by 8.
    EXPECT_LE(static_cast<double>(total) / (samples * 3), 1.0);
    EXPECT_LE(worst, 8);
    EXPECT_TRUE(NearRgba(At(pixels, 9, 30), kWhitePx));
    // The picture covers x 10 to 73, so 9 and 75 lie on either side of it.
    EXPECT_TRUE(NearRgba(At(pixels, 75, 30), kWhitePx));
}

TEST_F(SwfDraw, LosslessBitmapsKeepTheirExactColours)
{
    SwfBytes rgba;
    // Red rises and green falls by 16 a step, so no two of the sixteen pixels share a colour and a
    // swapped row or column would show.
    for (int i = 0; i < 16; ++i)
        rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 40, 255});
    Fill fill;
    fill.kind = Fill::Kind::Bitmap;
    fill.bitmapId = 1;
    // Without smoothing each source pixel stays one flat block, with no blending into its
    // neighbours.
    fill.smooth = false;
    fill.matrix.a = fill.matrix.d = 10 * kTwips;  // each pixel 10 x 10
    ASSERT_TRUE(Load(PageOf({DefineBitsLossless(1, 4, 4, rgba, false), DefineShape(2, PixelRect(0, 0, 40, 40, fill)),
        PlaceObject2(PlaceAt(2, 1))})));
    const auto pixels = Draw();
    for (int i = 0; i < 16; ++i) {
        // Samples the middle of each block: i = 5 is column 1, row 1, so the point is (15, 15) and
        // the colour {80, 175, 40}.
        const int x = (i % 4) * 10 + 5, y = (i / 4) * 10 + 5;
        EXPECT_TRUE(NearRgba(At(pixels, x, y), {i * 16, 255 - i * 16, 40, 255}, 3)) << i;
    }
}

TEST_F(SwfDraw, ALinearGradientRunsFromItsFirstToItsLastColour)
{
    Fill fill;
    fill.kind = Fill::Kind::Linear;
    fill.stops = {{0, kRed}, {255, kBlue}};
    // The gradient square (32768 twips wide) scaled to 100 pixels, centred on the shape.
    fill.matrix.a = fill.matrix.d = 100.0 * kTwips / 32768.0;
    // The square runs from -16384 to 16384; scaled, that is -1000 to 1000 twips. Moving it by 1000
    // puts the first colour at x 0 and the last at x 100.
    fill.matrix.tx = 50 * kTwips;
    fill.matrix.ty = 25 * kTwips;
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 100, 50, fill)), PlaceObject2(PlaceAt(1, 1))})));
    const auto pixels = Draw();
    const Rgba left = At(pixels, 1, 25), middle = At(pixels, 50, 25), right = At(pixels, 98, 25);
    EXPECT_GT(left.r, 240);
    EXPECT_LT(left.b, 15);
    EXPECT_GT(right.b, 240);
    EXPECT_LT(right.r, 15);
    EXPECT_NEAR(middle.r, 128, 8);
    EXPECT_NEAR(middle.b, 128, 8);
}

TEST_F(SwfDraw, ACurvedEdgeCoversTheAreaUnderItsCurve)
{
    Shape shape;
    shape.xMax = 120 * kTwips;
    shape.yMax = 60 * kTwips;
    shape.fills.push_back(Solid(kRed));
    Path path;
    // Fill and line numbers in a path count from one, so 1 is the first entry of the shape's list.
    path.fill1 = 1;
    // A curve from (0, 0) with control point (60, 120) to (120, 0), then a straight line back. A
    // quadratic curve reaches half the control point's height here, so its lowest point is y 60,
    // the bottom of the box.
    path.segments = {{true, 60 * kTwips, 120 * kTwips, 120 * kTwips, 0}, {false, 0, 0, 0, 0}};
    shape.paths.push_back(path);
    ASSERT_TRUE(Load(PageOf({DefineShape(1, shape), PlaceObject2(PlaceAt(1, 1, Translate(40, 40)))})));
    const auto pixels = Draw();
    const double area = 2.0 / 3.0 * 120 * 60;  // between a parabola and its chord
    // The area is 4800 pixels. Pixels that the curve cuts may go either way, hence the 3 percent.
    EXPECT_NEAR(CountNear(pixels, kRedPx, 2), area, area * 0.03);
    EXPECT_TRUE(NearRgba(At(pixels, 100, 95), kRedPx));    // near the curve's lowest point
    EXPECT_TRUE(NearRgba(At(pixels, 45, 95), kWhitePx));   // outside the curve, inside the box
}

TEST_F(SwfDraw, LinesAreDrawnAtTheirWidth)
{
    Shape shape;
    shape.xMax = 100 * kTwips;
    shape.yMax = 100 * kTwips;
    // The line is centred on its path: 4 pixels around y 50 cover rows 48 to 51. Rows 45 and 54
    // are checked a little outside the edges.
    shape.lines.push_back({4 * kTwips, kBlue});
    Path path;
    path.line = 1;
    path.startX = 10 * kTwips;
    path.startY = 50 * kTwips;
    path.segments = {{false, 0, 0, 90 * kTwips, 50 * kTwips}};
    shape.paths.push_back(path);
    ASSERT_TRUE(Load(PageOf({DefineShape(1, shape), PlaceObject2(PlaceAt(1, 1))})));
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 50, 48), kBluePx));
    EXPECT_TRUE(NearRgba(At(pixels, 50, 51), kBluePx));
    EXPECT_TRUE(NearRgba(At(pixels, 50, 45), kWhitePx));
    EXPECT_TRUE(NearRgba(At(pixels, 50, 54), kWhitePx));
}

TEST_F(SwfDraw, AColourTransformAlphaBlendsTheShapeOverTheBackground)
{
    Place place = PlaceAt(1, 1);
    place.hasCxform = true;
    // 256 stands for one, so 128 halves the alpha. Red over white keeps red at 255 and brings
    // green and blue to about 127.
    place.cxform.aMul = 128;
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 50, 50, Solid(kRed))), PlaceObject2(place)})));
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 25, 25), {255, 127, 127, 255}, 3));
}

TEST_F(SwfDraw, PlacedAndRemovedObjectsAndSpritesFollowTheFirstFrame)
{
    // The child sits 10 pixels right inside the sprite. With the sprite at (0, 10) the square
    // covers 10..30 both ways, so (5, 15) stays white; the second placement covers x 110..130.
    const SwfBytes sprite = DefineSprite(2, 1, {PlaceObject2(PlaceAt(1, 1, Translate(10, 0))), ShowFrame(), End()});
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 20, 20, Solid(kGreen))), sprite,
        PlaceObject2(PlaceAt(2, 1, Translate(0, 10))), PlaceObject2(PlaceAt(2, 2, Translate(100, 10))),
        PlaceObject2(PlaceAt(1, 3, Translate(0, 100))), RemoveObject2(3)})));
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 15, 15), kGreenPx));   // sprite at (0,10), child at +10
    EXPECT_TRUE(NearRgba(At(pixels, 115, 15), kGreenPx));  // the same sprite again
    EXPECT_TRUE(NearRgba(At(pixels, 5, 15), kWhitePx));
    EXPECT_TRUE(NearRgba(At(pixels, 10, 110), kWhitePx));  // removed
}

TEST_F(SwfDraw, ClipLayersMaskTheDepthsUpToTheirClipDepth)
{
    Place clip = PlaceAt(1, 1);
    // The shape at depth 1 becomes a mask for the depths up to 2. The blue rectangle is 200 pixels
    // wide but shows only in the left 100, while depth 3 is drawn whole.
    clip.clipDepth = 2;
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 100, 150, Solid(kRed))),
        DefineShape(2, PixelRect(0, 0, 200, 150, Solid(kBlue))), DefineShape(3, PixelRect(150, 0, 200, 50, Solid(kGreen))),
        PlaceObject2(clip), PlaceObject2(PlaceAt(2, 2)), PlaceObject2(PlaceAt(3, 3))})));
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 50, 100), kBluePx));    // inside the clip
    EXPECT_TRUE(NearRgba(At(pixels, 150, 100), kWhitePx));  // outside it: the clip shape itself is not drawn
    EXPECT_TRUE(NearRgba(At(pixels, 175, 25), kGreenPx));   // above the clip depth
    EXPECT_EQ(CountNear(pixels, kRedPx), 0);
}

TEST_F(SwfDraw, NamedClipsHideMoveAndReportTheirRegion)
{
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 20, 20, Solid(kRed))),
        PlaceObject2(PlaceAt(1, 1, Translate(10, 10), "m1")), PlaceObject2(PlaceAt(1, 2, Translate(50, 10), "m2"))})));
    float region[4] = {};
    ASSERT_TRUE(m_movie->GetClipRegion("m2", region));
    // The region is left, top, right, bottom in twips. A 20-pixel square placed at (50, 10) gives
    // 50, 10, 70, 30 pixels.
    EXPECT_FLOAT_EQ(region[0], 50 * kTwips);
    EXPECT_FLOAT_EQ(region[1], 10 * kTwips);
    EXPECT_FLOAT_EQ(region[2], 70 * kTwips);
    EXPECT_FLOAT_EQ(region[3], 30 * kTwips);
    EXPECT_FALSE(m_movie->GetClipRegion("none", region));
    EXPECT_EQ(m_movie->GetClipState("none"), nullptr);
    const SwfClipState* state = m_movie->GetClipState("m2");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->depth, 2);
    EXPECT_FLOAT_EQ(state->matrix[2], 50 * kTwips);
    // The state is read-only and set as a whole, so the change is made in a copy that keeps the
    // other values.
    SwfClipState moved = *state;
    moved.matrix[2] = 100 * kTwips;  // translate x
    moved.cxform[6] = 1;
    m_movie->SetClipState("m2", moved);
    m_movie->SetClipVisible("m1", false);
    // An unknown name must have no effect on the clips that exist.
    m_movie->SetClipVisible("none", false);
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 20, 20), kWhitePx));   // m1 hidden
    EXPECT_TRUE(NearRgba(At(pixels, 60, 20), kWhitePx));   // m2 moved away
    // m2 now begins at x 100 and so covers 100..120.
    EXPECT_TRUE(NearRgba(At(pixels, 110, 20), kRedPx));
    m_movie->SetClipVisible("m1", true);
    EXPECT_TRUE(NearRgba(At(Draw(), 20, 20), kRedPx));
}

TEST_F(SwfDraw, MaskPolygonsShowOnlyTheirUnion)
{
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 200, 150, Solid(kGreen))),
        PlaceObject2(PlaceAt(1, 1, {}, "m1"))})));
    auto t = [](int pixels) { return static_cast<float>(pixels * kTwips); };
    // The corners follow triangle strip order, not the outline, and the last argument of
    // AddClipMask counts floats, two for each corner.
    const float a[8] = {t(10), t(10), t(60), t(10), t(10), t(60), t(60), t(60)};
    const float b[8] = {t(40), t(40), t(90), t(40), t(40), t(90), t(90), t(90)};  // overlaps a
    const float triangle[6] = {t(120), t(10), t(180), t(10), t(120), t(70)};
    // A frame: the region 100..190 x 80..140 less its inner rectangle inset by 20.
    const float frame[20] = {t(100), t(80), t(120), t(100), t(100), t(140), t(120), t(120), t(190), t(140),
        t(170), t(120), t(190), t(80), t(170), t(100), t(100), t(80), t(120), t(100)};
    m_movie->AddClipMask("m1", a, 8);
    m_movie->AddClipMask("m1", b, 8);
    m_movie->AddClipMask("m1", triangle, 6);
    m_movie->AddClipMask("m1", frame, 20);
    m_movie->AddClipMask("m1", a, 7);  // not a polygon the kit takes
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 20, 20), kGreenPx));
    // Lies in the overlap of a and b, which would drop out if overlapping masks cancelled each
    // other.
    EXPECT_TRUE(NearRgba(At(pixels, 50, 50), kGreenPx));   // in both
    EXPECT_TRUE(NearRgba(At(pixels, 80, 80), kGreenPx));
    EXPECT_TRUE(NearRgba(At(pixels, 80, 20), kWhitePx));   // in neither
    EXPECT_TRUE(NearRgba(At(pixels, 125, 15), kGreenPx));
    EXPECT_TRUE(NearRgba(At(pixels, 175, 60), kWhitePx));  // beside the triangle
    EXPECT_TRUE(NearRgba(At(pixels, 105, 110), kGreenPx)); // in the frame
    EXPECT_TRUE(NearRgba(At(pixels, 145, 110), kWhitePx)); // its hole
    EXPECT_TRUE(NearRgba(At(pixels, 5, 140), kWhitePx));
    // The union: a and b less their overlap, the right triangle, the frame less its hole.
    EXPECT_NEAR(CountNear(pixels, kGreenPx, 2), (2500 * 2 - 400) + 1800 + (5400 - 1000), 100);
    // Clearing removes all masks of the clip at once, so the full page shows again.
    m_movie->ClearClipMask("m1");
    EXPECT_EQ(CountNear(Draw(), kGreenPx, 2), 200 * 150);
}

TEST_F(SwfDraw, KeepAspectCentresTheFrameInsteadOfStretchingIt)
{
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 200, 100, Solid(kRed))), PlaceObject2(PlaceAt(1, 1))}, 200, 100)));
    const auto stretched = Draw(200, 200);
    EXPECT_EQ(CountNear(stretched, kRedPx, 2), 200 * 200);
    // The switch takes effect on the next Draw without a new Load. The 200 x 100 page then fills
    // only rows 50 to 149 of the square view, leaving black above and below.
    SwfSetKeepAspect(1);
    EXPECT_EQ(SwfGetKeepAspect(), 1);
    const auto kept = Draw(200, 200);
    EXPECT_TRUE(NearRgba(At(kept, 100, 25), {0, 0, 0, 255}));  // the view's own clear colour
    EXPECT_TRUE(NearRgba(At(kept, 100, 100), kRedPx));
    EXPECT_TRUE(NearRgba(At(kept, 100, 175), {0, 0, 0, 255}));
    EXPECT_EQ(CountNear(kept, kRedPx, 2), 200 * 100);
}

TEST_F(SwfDraw, TheViewportPlacesTheMovieFromTheTopOfTheView)
{
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 200, 150, Solid(kRed))), PlaceObject2(PlaceAt(1, 1))})));
    // The surface is made by hand because Draw always gives the movie the whole view.
    m_surface = CSwfGlSurface::Create(100, 100);
    ASSERT_NE(m_surface, nullptr);
    {
        CSwfGlSurface::Scope draw(*m_surface);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The movie should cover x 10..49 and y 0..29. Were y counted from the bottom, it would
        // land in rows 70..99 and (20, 5) would be black.
        m_movie->SetDisplayViewport(10, 0, 40, 30);
        m_movie->BeginFrame();
        m_movie->Display();
        m_movie->EndFrame();
    }
    // Draw normally sets the width, so it has to be set here before At can find the right row.
    m_width = 100;
    const auto pixels = m_surface->ReadPixels();
    EXPECT_TRUE(NearRgba(At(pixels, 20, 5), kRedPx));
    EXPECT_TRUE(NearRgba(At(pixels, 20, 50), {0, 0, 0, 255}));
    EXPECT_TRUE(NearRgba(At(pixels, 5, 5), {0, 0, 0, 255}));
}

TEST_F(SwfDraw, TheReplacementPictureFillsTheFrameAtItsSize)
{
    // The image page's template: a placeholder picture in a bitmap-filled shape.
    Fill fill;
    fill.kind = Fill::Kind::Bitmap;
    fill.bitmapId = 1;
    fill.matrix.a = fill.matrix.d = kTwips;
    MovieOptions options;
    options.kind = MovieOptions::Kind::Compressed;
    options.frameRate = 0.25;
    BitWriter attributes;
    attributes.U32(8);
    const SwfBytes template_ = Movie({Tag(69, attributes.Data()), SetBackgroundColor(kWhite),
        DefineBitsJpeg2(1, TestJpeg(16, 16)), DefineShape(2, RectShape(0, 0, 256, 192, fill)),
        PlaceObject2(PlaceAt(2, 1)), ShowFrame(), End()}, options);
    const SwfBytes picture = TestJpeg(64, 48);
    const auto reference = TestJpegDecodedByFfmpeg(64, 48);
    // The picture is set before Load, so it is in place when the page is read.
    SwfSetReplacementPicture(picture.data(), picture.size());
    ASSERT_TRUE(SwfHasReplacementPicture());
    ASSERT_TRUE(Load(template_));
    float frame[4];
    m_movie->GetFrameRect(frame);
    // The frame follows the new picture and not the 16 x 16 placeholder: 64 * 20 / 2.5 = 512
    // twips, and 384 for the height.
    EXPECT_FLOAT_EQ(frame[2], 64 * 20 / 2.5);
    EXPECT_FLOAT_EQ(frame[3], 48 * 20 / 2.5);
    // The view has the picture's own size, so each view pixel answers to one reference pixel
    // whatever the frame measures in twips.
    const auto pixels = Draw(64, 48);
    long total = 0;
    for (int y = 2; y < 46; ++y)
        for (int x = 2; x < 62; ++x) {
            const Rgba got = At(pixels, x, y), want = PixelAt(reference, 64, x, y);
            total += std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
        }
    // Two pixels are left out on every side, so the mean is taken over 60 * 44 * 3 = 7920 values.
    EXPECT_LE(static_cast<double>(total) / (60 * 44 * 3), 1.0);
    SwfClearReplacementPicture();
    EXPECT_FALSE(SwfHasReplacementPicture());
}

TEST_F(SwfDraw, TextIsDrawnFromGlyphOutlines)
{
    // Negative y is above the baseline, so the square stands on it.
    const Glyph square{{{{0, -800}, {600, -800}, {600, 0}, {0, 0}}}};
    TextRun run;
    run.color = kBlue;
    run.x = 20 * kTwips;
    // The baseline is at y 60, so the glyphs reach from about 44.4 to 60. The first covers x 20 to
    // 31.7 and the second, one advance of 20 further, 40 to 51.7.
    run.y = 60 * kTwips;
    run.height = 20 * kTwips;  // 800 EM units: 15.6 pixels tall, 11.7 wide
    run.glyphs = {{0, 20 * kTwips}, {0, 20 * kTwips}};
    // The same pixels are expected of both font tag versions.
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        SwfResetForTests();
        // The reset took the handler away, and Load needs one.
        SwfSetRenderHandler(m_handler);
        if (m_movie)
            m_movie->DropRef();
        if (m_def)
            m_def->DropRef();
        // Cleared so that TearDown doesn't drop them a second time if the next Load fails.
        m_movie = nullptr;
        m_def = nullptr;
        ASSERT_TRUE(Load(PageOf({DefineFont(1, {square}, version), DefineText(2, 0, 2000, 0, 2000, {run}),
            PlaceObject2(PlaceAt(2, 1))})));
        const auto pixels = Draw();
        EXPECT_TRUE(NearRgba(At(pixels, 25, 55), kBluePx));
        EXPECT_TRUE(NearRgba(At(pixels, 35, 55), kWhitePx));  // between the glyphs
        EXPECT_TRUE(NearRgba(At(pixels, 45, 55), kBluePx));
        EXPECT_TRUE(NearRgba(At(pixels, 25, 40), kWhitePx));  // above the glyphs
        EXPECT_NEAR(CountNear(pixels, kBluePx, 2), 2 * 11.7 * 15.6, 30);
    }
}

TEST_F(SwfDraw, TheBackgroundColourCanBeReplaced)
{
    ASSERT_TRUE(Load(PageOf({})));
    EXPECT_TRUE(NearRgba(At(Draw(), 10, 10), kWhitePx));
    // The colour replaces the one from the page's own tag on the next draw, without a new Load.
    m_movie->SetBackgroundColor({0, 0, 255, 255});
    EXPECT_TRUE(NearRgba(At(Draw(), 10, 10), kBluePx));
}

TEST_F(SwfDraw, TheKitSwitchesAndOpenersAreProcessWide)
{
    SwfSetFontTextureMode(1);
    EXPECT_EQ(SwfGetFontTextureMode(), 1);
    const SwfBytes page = PageOf({});
    // The opener refers to a local page, so it must not be called after this test body ends.
    SwfSetFileOpener([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        if (path == "page.swf")
            return page;
        return std::nullopt;
    });
    EXPECT_EQ(SwfGetMovieInfoFromFile("page.swf").width, 200);
    // When the opener finds nothing, the info comes back with version 0.
    EXPECT_EQ(SwfGetMovieInfoFromFile("missing.swf").version, 0);
    int opened = 0;
    SwfSetMemoryOpener([&](const uint8_t* data, size_t size) {
        ++opened;
        return std::vector<uint8_t>(data, data + size);
    });
    EXPECT_EQ(SwfGetTagCount(page.data(), page.size()), 3);
    EXPECT_EQ(SwfGetMovieInfo(page.data(), page.size()).version, 9);
    // One call for each of the two reads from memory above; the reads by file name came before
    // this opener was set.
    EXPECT_EQ(opened, 2);
    SwfResetForTests();
    EXPECT_EQ(SwfGetFontTextureMode(), 0);
    EXPECT_EQ(SwfGetRenderHandler(), nullptr);
    // The reset dropped the kit's handler but the fixture still owns it, so it is set again as
    // SetUp left it.
    SwfSetRenderHandler(m_handler);
}

TEST_F(SwfDraw, ASpriteThatPlacesItselfStaysWithinTheObjectLimit)
{
    // Four copies of itself per level: unbounded, 4^16 objects by the nesting limit alone.
    std::vector<SwfBytes> inner = {PlaceObject2(PlaceAt(1, 1))};
    for (unsigned depth = 2; depth <= 5; ++depth)
        inner.push_back(PlaceObject2(PlaceAt(2, depth, Translate(1, 1))));
    inner.push_back(ShowFrame());
    inner.push_back(End());
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 10, 10, Solid(kRed))), DefineSprite(2, 1, inner),
        PlaceObject2(PlaceAt(2, 1, {}, "self"))})));
    float region[4] = {};
    EXPECT_TRUE(m_movie->GetClipRegion("self", region));
    // Each nested copy moves one pixel right and down, so the left edge stays that of the
    // outermost shape.
    EXPECT_FLOAT_EQ(region[0], 0);
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 5, 5), kRedPx));
}

TEST_F(SwfDraw, ARadialGradientRunsFromItsCentreOutwards)
{
    Fill fill;
    fill.kind = Fill::Kind::Radial;
    fill.stops = {{0, kWhite}, {255, kBlue}};
    fill.matrix.a = fill.matrix.d = 100.0 * kTwips / 32768.0;  // radius 50 pixels
    // Half the gradient square, 16384, scales to 1000 twips, so the last colour is reached 50
    // pixels from (50, 50).
    fill.matrix.tx = 50 * kTwips;
    fill.matrix.ty = 50 * kTwips;
    ASSERT_TRUE(Load(PageOf({DefineShape(1, PixelRect(0, 0, 100, 100, fill)), PlaceObject2(PlaceAt(1, 1))})));
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 50, 50), kWhitePx, 12));
    // 25 of 50 pixels out, so white and blue mix equally: red and green fall to 128 and blue stays
    // 255.
    EXPECT_TRUE(NearRgba(At(pixels, 50, 25), {128, 128, 255, 255}, 12));  // half way out
    EXPECT_TRUE(NearRgba(At(pixels, 50, 25), At(pixels, 25, 50), 2));     // round
    // About 68 pixels from the centre; beyond the radius the last colour simply goes on.
    EXPECT_TRUE(NearRgba(At(pixels, 2, 2), kBluePx, 2));                  // past the radius
}
