// The effects drawn for real on the offscreen surface with the kit: for every
// cover family, covered pixels show the background colour and the others
// the page; for every mask kind, the clip shows only inside its polygons.
// The expected picture is the recorded geometry sampled at pixel centres;
// pixels that an edge passes near are left out.
#include "glsurface.h"
#include "swf_writer.h"
#include "swfeffects_test_support.h"
#include "swfkit.h"
#include "swfkit_test_support.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Page geometry is in twips and the surface in pixels; the factor between them is 20.
constexpr int kTwips = 20;
// In twips the movie is 3200 x 2400.
constexpr int kWidth = 160, kHeight = 120;  // pixels, the movie's size and the surface's
// The page and clip colours repeat the fills used in GreenPage and ClipPage, and the white repeats
// the background set in Page. Change them together, or the comparisons fail.
const Rgba kPagePx{0, 160, 0, 255};
const Rgba kCoverPx{200, 40, 120, 255};
const Rgba kWhitePx{255, 255, 255, 255};
const Rgba kClipPx{220, 30, 30, 255};

// Placement without a name by default; the clip page passes "m1", the name that the mask effects
// look up.
swfw::Place PlaceAt(unsigned id, unsigned depth, const std::string& name = {})
{
    swfw::Place p;
    p.characterId = static_cast<int>(id);
    p.depth = depth;
    p.hasMatrix = true;
    p.name = name;
    return p;
}

// Wraps the given tags into a one-frame movie: the white background goes first, ShowFrame and End
// go last. The tags are taken by value, so the inserts do not reach the caller.
swfw::Bytes Page(std::vector<swfw::Bytes> tags)
{
    tags.insert(tags.begin(), swfw::SetBackgroundColor({255, 255, 255, 255}));
    tags.push_back(swfw::ShowFrame());
    tags.push_back(swfw::End());
    swfw::MovieOptions options;
    options.width = kWidth;
    options.height = kHeight;
    return swfw::Movie(tags, options);
}

// A page filled green, for the covers.
swfw::Bytes GreenPage()
{
    // The shape fills the whole movie, so white should not show anywhere; a pixel that is neither
    // green nor the cover colour counts as a mismatch.
    return Page({swfw::DefineShape(1, swfw::RectShape(0, 0, kWidth * kTwips, kHeight * kTwips, swfw::Solid({0, 160, 0, 255}))),
        swfw::PlaceObject2(PlaceAt(1, 1))});
}

// A white page with the clip "m1", a red rectangle 20..140 x 15..105 pixels.
swfw::Bytes ClipPage()
{
    return Page({swfw::DefineShape(1, swfw::RectShape(20 * kTwips, 15 * kTwips, 140 * kTwips, 105 * kTwips,
                     swfw::Solid({220, 30, 30, 255}))),
        swfw::PlaceObject2(PlaceAt(1, 1, "m1"))});
}

// Fixture for drawing a movie and its effects. One surface serves all tests of a suite, while the
// render handler, the definition and the movie are made anew for each test. The usual order in a
// test is Load, a canvas on the movie, Draw, then Compare.
class EffectPixels : public ::testing::Test {
protected:
    // The suite takes ownership of the raw pointer here and deletes it in TearDownTestSuite. The
    // static is shared with the derived suites, which create and delete their own surface through
    // these same functions.
    static void SetUpTestSuite()
    {
        std::string error;
        s_surface = CSwfGlSurface::Create(kWidth, kHeight, &error).release();
        ASSERT_NE(s_surface, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete s_surface;
        s_surface = nullptr;
    }
    void SetUp() override
    {
        // Stops a test before it draws when the suite could not create its surface.
        ASSERT_NE(s_surface, nullptr);
        SwfResetForTests();
        m_handler = SwfCreateRenderHandler();
        SwfSetRenderHandler(m_handler);
    }
    // Releases the movie before its definition, and both before the render handler, the reverse of
    // the order of creation. The null checks serve tests that ended before or inside Load.
    void TearDown() override
    {
        if (m_movie)
            m_movie->DropRef();
        if (m_def)
            m_def->DropRef();
        SwfDeleteRenderHandler(m_handler);
        SwfResetForTests();
    }

    // Returns false when no definition could be made from the bytes. Call it once per test:
    // TearDown drops just the pair stored last.
    bool Load(const swfw::Bytes& page)
    {
        m_def = SwfCreateMovieDefinition(page.data(), page.size());
        if (!m_def)
            return false;
        m_movie = CSwfMovie::Create(m_def);
        m_movie->Advance(0);
        return true;
    }

    // One frame in the player's order: begin, masks, display, cover, end.
    // The movie is stretched over width x height pixels.
    std::vector<uint8_t> Draw(RecordingCanvas& canvas, const SwfClipEffectState& effect,
        const SwfSlideTransitionState& slide, int width = kWidth, int height = kHeight)
    {
        // The shared surface may still have the zoomed size of an earlier test, so its size is
        // checked at each draw.
        if (s_surface->Width() != width || s_surface->Height() != height) {
            EXPECT_TRUE(s_surface->Resize(width, height));
        }
        {
            // The inner block ends this scope before the pixels are read back.
            CSwfGlSurface::Scope draw(*s_surface);
            // Transparent black matches none of the expected colours, so a pixel that nothing
            // draws to is noticed. The stencil is cleared as well, so that nothing is left in it
            // from an earlier frame.
            glClearColor(0, 0, 0, 0);
            glClearStencil(0);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            m_movie->SetDisplayViewport(0, 0, width, height);
            m_movie->BeginFrame();
            // The masks have to be in place before Display, because they decide what the clip
            // shows; the cover comes after it, because it lies on top of the page.
            DrawClipMasks(effect, canvas);
            m_movie->Display();
            DrawSlideTransition(slide, canvas);
            m_movie->EndFrame();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        return s_surface->ReadPixels();
    }

    // Tallies for one picture. Pixels near an edge enter none of the counts, so matched and
    // mismatched together can be less than the whole surface.
    struct Comparison {
        int matched = 0, mismatched = 0, expectedInside = 0, expectedOutside = 0;
        std::string firstMismatch;
    };

    // Compares every pixel whose centre and nearby points agree on `inside`
    // with the colour it implies; the picture is the movie zoomed by zoomX, zoomY.
    static Comparison Compare(const std::vector<uint8_t>& pixels, const std::function<bool(float, float)>& inside,
        const Rgba& insideColour, const Rgba& outsideColour, int zoomX = 1, int zoomY = 1)
    {
        Comparison result;
        // Twips per picture pixel: 20 without zoom, 2.5 at a zoom of 8. Sampling stays in movie
        // coordinates however far the picture is stretched.
        const float twipsX = static_cast<float>(kTwips) / zoomX, twipsY = static_cast<float>(kTwips) / zoomY;
        for (int y = 0; y < kHeight * zoomY; ++y) {
            for (int x = 0; x < kWidth * zoomX; ++x) {
                const float cx = (x + 0.5f) * twipsX, cy = (y + 0.5f) * twipsY;
                const bool centre = inside(cx, cy);
                bool stable = true;
                // Nine points up to 0.4 of a pixel from the centre must agree. This drops pixels
                // where rasterizing could go either way, and also those crossed by a shape too
                // thin to hold all nine points.
                for (float dx : {-0.4f, 0.0f, 0.4f}) {
                    for (float dy : {-0.4f, 0.0f, 0.4f})
                        stable = stable && inside(cx + dx * twipsX, cy + dy * twipsY) == centre;
                }
                if (!stable)
                    continue;
                const Rgba want = centre ? insideColour : outsideColour;
                (centre ? result.expectedInside : result.expectedOutside)++;
                const Rgba got = PixelAt(pixels, kWidth * zoomX, x, y);
                if (Near(got, want)) {
                    ++result.matched;
                } else if (result.mismatched++ == 0) {
                    // Just the first mismatch is described, to keep the failure message short.
                    result.firstMismatch = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                        std::to_string(got.r) + "," + std::to_string(got.g) + "," + std::to_string(got.b) +
                        ", expected " + std::to_string(want.r) + "," + std::to_string(want.g) + "," + std::to_string(want.b);
                }
            }
        }
        return result;
    }

    static CSwfGlSurface* s_surface;
    CSwfRenderHandler* m_handler = nullptr;
    CSwfMovieDef* m_def = nullptr;
    CSwfMovie* m_movie = nullptr;
};

CSwfGlSurface* EffectPixels::s_surface = nullptr;

// One drawing on the green page. coversSome is false for cases whose geometry must not cover any
// compared pixel.
struct CoverPixelCase {
    const char* name;
    int type;
    float p;
    int tick;
    bool coversSome;  // at least some pixel is covered
    // Bars narrower than a pixel are drawn stretched.
    int zoomX = 1, zoomY = 1;
};

void PrintTo(const CoverPixelCase& c, std::ostream* os)
{
    *os << c.name;
}

class CoverPixels : public EffectPixels, public ::testing::WithParamInterface<CoverPixelCase> {};

TEST_P(CoverPixels, CoveredPixelsShowTheBackgroundColourAndTheOthersThePage)
{
    const CoverPixelCase& c = GetParam();
    ASSERT_TRUE(Load(GreenPage()));
    // Needs the movie, so it comes after Load. The recording canvas wraps it, so the geometry that
    // is sampled later is the same that was drawn.
    CSwfGlEffectCanvas gl(*m_movie);
    RecordingCanvas canvas(&gl);
    SwfSlideTransitionState slide;
    slide.running = true;
    slide.type = c.type;
    slide.progress = c.p;
    slide.tick = c.tick;
    slide.red = kCoverPx.r;
    slide.green = kCoverPx.g;
    slide.blue = kCoverPx.b;
    const auto pixels = Draw(canvas, {}, slide, kWidth * c.zoomX, kHeight * c.zoomY);
    const Comparison result = Compare(
        pixels, [&](float x, float y) { return canvas.Covers(x, y); }, kCoverPx, kPagePx, c.zoomX, c.zoomY);
    EXPECT_EQ(result.mismatched, 0) << result.firstMismatch;
    // Guards against a pass where nearly all pixels were left out: more than half must have been
    // compared and found right, that is over 9600 without zoom and over 76800 at a zoom of 8.
    EXPECT_GT(result.matched, kWidth * c.zoomX * kHeight * c.zoomY / 2);
    if (c.coversSome)
        EXPECT_GT(result.expectedInside, 0);
    else
        EXPECT_EQ(result.expectedInside, 0);
    // Each case must leave some of the page in view, so a progress at which the cover fills the
    // frame, such as the wedge at 0, cannot be used in this table.
    EXPECT_GT(result.expectedOutside, 0);
}

// The last two rows cover nothing for different reasons: the fade draws no geometry, while the
// split at p = 0 draws a rectangle without width, which Covers does not count.
INSTANTIATE_TEST_SUITE_P(Families, CoverPixels,
    ::testing::Values(CoverPixelCase{"BlindsHorizontal", kSwfSlideBlindsHorizontal, 0.25f, 4, true},
        CoverPixelCase{"BlindsVertical", kSwfSlideBlindsVertical, 0.5f, 8, true},
        CoverPixelCase{"BoxIn", kSwfSlideBoxIn, 0.5f, 8, true},
        CoverPixelCase{"BoxOut", kSwfSlideBoxOut, 0.5f, 8, true},
        CoverPixelCase{"CheckerboardAcross", kSwfSlideCheckerboardAcross, 0.25f, 4, true},
        CoverPixelCase{"CheckerboardDown", kSwfSlideCheckerboardDown, 0.5f, 8, true},
        CoverPixelCase{"CombHorizontal", kSwfSlideCombHorizontal, 0.25f, 4, true},
        CoverPixelCase{"CombVertical", kSwfSlideCombVertical, 0.5f, 8, true},
        CoverPixelCase{"CoverDown", kSwfSlideCoverDown, 0.25f, 4, true},
        CoverPixelCase{"CoverLeft", kSwfSlideCoverLeft, 0.25f, 4, true},
        CoverPixelCase{"CoverLeftDown", kSwfSlideCoverLeftDown, 0.5f, 8, true},
        CoverPixelCase{"CoverLeftUp", kSwfSlideCoverLeftUp, 0.5f, 8, true},
        CoverPixelCase{"CoverRight", kSwfSlideCoverRight, 0.5f, 8, true},
        CoverPixelCase{"CoverRightDown", kSwfSlideCoverRightDown, 0.5f, 8, true},
        CoverPixelCase{"CoverRightUp", kSwfSlideCoverRightUp, 0.5f, 8, true},
        CoverPixelCase{"CoverUp", kSwfSlideCoverUp, 0.75f, 12, true},
        CoverPixelCase{"Dissolve", kSwfSlideDissolve, 0, 0, true},
        CoverPixelCase{"RandomBarsHorizontal", kSwfSlideRandomBarsHorizontal, 0.5f, 8, true, 1, 8},
        CoverPixelCase{"RandomBarsVertical", kSwfSlideRandomBarsVertical, 0.5f, 8, true, 8, 1},
        CoverPixelCase{"SplitHorizontalIn", kSwfSlideSplitHorizontalIn, 0.5f, 8, true},
        CoverPixelCase{"SplitHorizontalOut", kSwfSlideSplitHorizontalOut, 0.5f, 8, true},
        CoverPixelCase{"SplitVerticalIn", kSwfSlideSplitVerticalIn, 0.25f, 4, true},
        CoverPixelCase{"SplitVerticalOut", kSwfSlideSplitVerticalOut, 0.25f, 4, true},
        CoverPixelCase{"StripsLeftDown", kSwfSlideStripsLeftDown, 0.5f, 8, true},
        CoverPixelCase{"StripsLeftUp", kSwfSlideStripsLeftUp, 0, 0, true},
        CoverPixelCase{"StripsRightDown", kSwfSlideStripsRightDown, 0.5f, 8, true},
        CoverPixelCase{"StripsRightUp", kSwfSlideStripsRightUp, 0.5f, 8, true},
        CoverPixelCase{"Wedge", kSwfSlideWedge, 0.5f, 8, true},
        CoverPixelCase{"Wheel1Spoke", kSwfSlideWheel1Spoke, 0.25f, 4, true},
        CoverPixelCase{"Wheel4Spoke", kSwfSlideWheel4Spoke, 0.25f, 4, true},
        CoverPixelCase{"FadeInCoversNothing", kSwfSlideFadeIn, 0.5f, 8, false},
        CoverPixelCase{"SplitVerticalOutStartCoversNothing", kSwfSlideSplitVerticalOut, 0, 0, false}),
    [](const ::testing::TestParamInfo<CoverPixelCase>& info) { return std::string(info.param.name); });

// Probes that pin the direction of a few families on screen.
TEST_F(EffectPixels, CoverLeftLeavesTheRightPartOfThePageAndTheDissolveHalfOfIt)
{
    // These probes use fixed pixels and not the recorded geometry, so geometry that is wrong but
    // drawn as recorded would still fail here.
    ASSERT_TRUE(Load(GreenPage()));
    CSwfGlEffectCanvas gl(*m_movie);
    RecordingCanvas canvas(&gl);
    SwfSlideTransitionState slide;
    slide.running = true;
    slide.type = kSwfSlideCoverLeft;
    slide.progress = 0.25f;
    slide.tick = 4;
    slide.red = kCoverPx.r;
    slide.green = kCoverPx.g;
    slide.blue = kCoverPx.b;
    auto pixels = Draw(canvas, {}, slide);
    // At 0.25 the cover keeps 160 * 0.75 = 120 pixels from the left, so x = 115 is covered and x =
    // 125 shows the page.
    EXPECT_TRUE(NearRgba(PixelAt(pixels, kWidth, 5, 60), kCoverPx));
    EXPECT_TRUE(NearRgba(PixelAt(pixels, kWidth, 115, 60), kCoverPx));
    EXPECT_TRUE(NearRgba(PixelAt(pixels, kWidth, 125, 60), kPagePx));

    // At progress 0 the dissolve covers half of the cells, each 160 / 32 = 5 pixels wide and 120 /
    // 32 = 3.75 high. The count is therefore expected near 9600, give or take 960.
    slide.type = kSwfSlideDissolve;
    slide.progress = 0;
    pixels = Draw(canvas, {}, slide);
    int covered = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            covered += Near(PixelAt(pixels, kWidth, x, y), kCoverPx) ? 1 : 0;
    }
    // 512 of the 1024 cells; the cells' rows of pixels are 3 or 4 high.
    EXPECT_NEAR(covered, kWidth * kHeight / 2, kWidth * kHeight / 20);
}

// showsSome and hidesSome are set apart because a mask may do both, hide the whole clip, or leave
// it whole.
struct MaskPixelCase {
    const char* name;
    int kind;
    float p;
    bool showsSome;
    bool hidesSome;
};

void PrintTo(const MaskPixelCase& c, std::ostream* os)
{
    *os << c.name;
}

class MaskPixels : public EffectPixels, public ::testing::WithParamInterface<MaskPixelCase> {};

// Draws one mask kind over the red clip and expects red inside both the clip and its polygons, and
// white elsewhere.
TEST_P(MaskPixels, TheClipShowsOnlyInsideItsPolygons)
{
    const MaskPixelCase& c = GetParam();
    ASSERT_TRUE(Load(ClipPage()));
    CSwfGlEffectCanvas gl(*m_movie);
    RecordingCanvas canvas(&gl);
    SwfClipEffectState effect;
    effect.active = true;
    effect.kind = c.kind;
    effect.clip = "m1";
    effect.progress = c.p;
    const auto pixels = Draw(canvas, effect, {});
    // Without any polygon the whole clip is expected to show. A polygon without area is another
    // matter: Box at p = 1 records one, so masked is true and nothing of the clip may show.
    const bool masked = !canvas.masks.empty();
    auto shows = [&](float x, float y) {
        const bool inClip = x > 20 * kTwips && x < 140 * kTwips && y > 15 * kTwips && y < 105 * kTwips;
        return inClip && (!masked || canvas.InMask("m1", x, y));
    };
    const Comparison result = Compare(pixels, shows, kClipPx, kWhitePx);
    EXPECT_EQ(result.mismatched, 0) << result.firstMismatch;
    EXPECT_GT(result.matched, kWidth * kHeight / 2);
    // Compared as two booleans, so a clip that shows when it should be hidden fails just as the
    // opposite does.
    EXPECT_EQ(result.expectedInside > 0, c.showsSome);
    // Inside the clip's rectangle, something is hidden.
    int hidden = 0;
    // The range stays one pixel inside the clip's rectangle of 20..140 x 15..105, so anything
    // hidden here is due to the mask. It counts what the recorded polygons predict; the drawn
    // pixels were compared above.
    for (int y = 16; y < 104; ++y) {
        for (int x = 21; x < 139; ++x)
            hidden += shows((x + 0.5f) * kTwips, (y + 0.5f) * kTwips) ? 0 : 1;
    }
    EXPECT_EQ(hidden > 0, c.hidesSome);
}

// At 0.05 the dissolve has 16 * 0.05 = 0.8, so no batch and no polygon, and the clip shows whole;
// at 0.5 it has 8 batches. The fade adds no polygons at all.
INSTANTIATE_TEST_SUITE_P(Kinds, MaskPixels,
    ::testing::Values(MaskPixelCase{"Blinds", kSwfClipMaskBlinds, 0.5f, true, true},
        MaskPixelCase{"BlindsVertical", kSwfClipMaskBlindsVertical, 0.5f, true, true},
        MaskPixelCase{"BoxIn", kSwfClipMaskBoxIn, 0.5f, true, true},
        MaskPixelCase{"Box", kSwfClipMaskBox, 0.5f, true, true},
        MaskPixelCase{"BoxEndHidesTheClip", kSwfClipMaskBox, 1, false, true},
        MaskPixelCase{"Checkerboard", kSwfClipMaskCheckerboard, 0.5f, true, true},
        MaskPixelCase{"Strips", kSwfClipMaskStrips, 0.5f, true, true},
        MaskPixelCase{"Split", kSwfClipMaskSplit, 0.5f, true, true},
        MaskPixelCase{"SplitOut", kSwfClipMaskSplitOut, 0.5f, true, true},
        MaskPixelCase{"Dissolve", kSwfClipMaskDissolve, 0.5f, true, true},
        MaskPixelCase{"DissolveBeforeTheFirstBatchShowsWhole", kSwfClipMaskDissolve, 0.05f, true, false},
        MaskPixelCase{"Wedge", kSwfClipMaskWedge, 0.5f, true, true},
        MaskPixelCase{"Plus", kSwfClipMaskPlus, 0.5f, true, true},
        MaskPixelCase{"RandomBars", kSwfClipMaskRandomBars, 0.5f, true, true},
        MaskPixelCase{"FadeLeavesTheClipWhole", kSwfClipMaskFade, 0.5f, true, false}),
    [](const ::testing::TestParamInfo<MaskPixelCase>& info) { return std::string(info.param.name); });

} // namespace
