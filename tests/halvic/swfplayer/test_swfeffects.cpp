// The clip masks and slide-transition covers: the exact geometry through a
// recording canvas.
#include "swfeffects_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds a running transition. The three colour channels differ, so a swapped channel would show
// up in the recorded cover.
SwfSlideTransitionState Slide(int type, float p, int tick = 0)
{
    SwfSlideTransitionState slide;
    slide.running = true;
    slide.type = type;
    slide.progress = p;
    slide.tick = tick;
    slide.red = 10;
    slide.green = 20;
    slide.blue = 30;
    return slide;
}

// Builds an active effect on the clip "m1"; tests that need an inactive or unnamed effect change
// the result afterwards.
SwfClipEffectState Effect(int kind, float p)
{
    SwfClipEffectState effect;
    effect.active = true;
    effect.kind = kind;
    effect.clip = "m1";
    effect.progress = p;
    return effect;
}

// A rectangle as the kit's mask strip.
Floats Strip(float x0, float y0, float x1, float y1)
{
    // Corner order is top left, top right, bottom left, bottom right, so the strip's two triangles
    // share a diagonal and fill the rectangle. The masks are compared float by float, which makes
    // this order part of what is tested.
    return {x0, y0, x1, y0, x0, y1, x1, y1};
}

// The fan strip of a path around a centre: four vertices per sector.
Floats FanOf(float cx, float cy, const std::vector<std::pair<float, float>>& path, int sectors)
{
    Floats strip;
    for (int k = 0; k < sectors; ++k) {
        // Sector k uses path points k and k + 1, so the path needs sectors + 1 points. Starting
        // and ending each sector at the centre makes the triangles that join two sectors flat, so
        // they add no area. Eight sectors give 32 vertices, or 64 floats.
        strip.insert(strip.end(), {cx, cy, path[k].first, path[k].second, path[k + 1].first, path[k + 1].second, cx, cy});
    }
    return strip;
}

// ---- slide transitions over the frame 200..6600 x 100..4900 ----

struct SampledRect {
    // The index is the position in drawing order, so a sample pins the order of the rectangles as
    // well as their geometry.
    size_t index;
    std::array<float, 4> rect;
};

// One row of the cover table. rectCount is the exact number of rectangles; samples lists just
// those whose corners are compared, and may be empty when the count says enough.
struct CoverCase {
    const char* name;
    int type;
    float p;
    int tick;
    size_t rectCount;
    std::vector<SampledRect> samples;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const CoverCase& c, std::ostream* os)
{
    *os << c.name;
}

// Progress shrinks the cover: CoverLeft at 0.25 keeps 6400 * 0.75 = 4800 twips, so its right edge
// is 200 + 4800 = 5000. The strips counts follow from a 16 by 16 grid: StripsLeftUp takes the
// cells with row + column below N', which is 78 cells for N' = 12 and 190 for N' = 20.
// BlindsHorizontal has cells 480 high that close on their middle: at 0.25 the first keeps 360
// around 340, so 160 to 520.
class CoverTable : public ::testing::TestWithParam<CoverCase> {};

// Checks one row of the table: a single frame query, a single cover colour, no fans, then the
// rectangle count and the sampled corners.
TEST_P(CoverTable, CoversExactlyTheRectanglesOfItsType)
{
    const CoverCase& c = GetParam();
    RecordingCanvas canvas;
    DrawSlideTransition(Slide(c.type, c.p, c.tick), canvas);
    EXPECT_EQ(canvas.frameQueries, 1);
    ASSERT_EQ(canvas.covers.size(), 1u);
    EXPECT_EQ(canvas.covers[0], (std::array<int, 3>{10, 20, 30}));
    EXPECT_TRUE(canvas.fans.empty());
    // Fatal, because the samples below index into this list.
    ASSERT_EQ(canvas.rects.size(), c.rectCount);
    for (const SampledRect& sample : c.samples) {
        ASSERT_LT(sample.index, canvas.rects.size());
        // Compared without tolerance, so expected values in the table must be exact as floats,
        // such as 137.5.
        EXPECT_EQ(canvas.rects[sample.index], sample.rect) << "rectangle " << sample.index;
    }
}

// Frame: X0 200, Y0 100, X1 6600, Y1 4900 (Wf 6400, Hf 4800).
INSTANTIATE_TEST_SUITE_P(Types, CoverTable,
    ::testing::Values(
        CoverCase{"BlindsHorizontalTick4", kSwfSlideBlindsHorizontal, 0.25f, 4, 100,
            {{0, {200, 160, 840, 520}}, {99, {5960, 4480, 6600, 4840}}}},
        CoverCase{"BlindsHorizontalTick16", kSwfSlideBlindsHorizontal, 1, 16, 100, {{0, {200, 340, 840, 340}}}},
        CoverCase{"BlindsVerticalTick8", kSwfSlideBlindsVertical, 0.5f, 8, 100,
            {{0, {360, 100, 680, 580}}, {11, {1000, 580, 1320, 1060}}}},
        CoverCase{"BoxIn", kSwfSlideBoxIn, 0.5f, 8, 1, {{0, {1800, 1300, 5000, 3700}}}},
        CoverCase{"BoxOut", kSwfSlideBoxOut, 0.5f, 8, 4,
            {{0, {200, 100, 6600, 1300}}, {1, {200, 3700, 6600, 4900}}, {2, {200, 100, 1800, 4900}},
                {3, {5000, 100, 6600, 4900}}}},
        // Only cells whose column and row differ in parity: (1, 0) first.
        CoverCase{"CheckerboardAcross", kSwfSlideCheckerboardAcross, 0.25f, 4, 50,
            {{0, {1000, 100, 1480, 580}}, {5, {360, 580, 840, 1060}}}},
        CoverCase{"CheckerboardDown", kSwfSlideCheckerboardDown, 0.25f, 4, 50, {{0, {840, 220, 1480, 580}}}},
        CoverCase{"CombHorizontal", kSwfSlideCombHorizontal, 0.25f, 4, 20,
            {{0, {200, 100, 5000, 340}}, {1, {1800, 340, 6600, 580}}}},
        CoverCase{"CombVertical", kSwfSlideCombVertical, 0.25f, 4, 20,
            {{0, {200, 100, 520, 3700}}, {1, {520, 1300, 840, 4900}}}},
        CoverCase{"CoverDown", kSwfSlideCoverDown, 0.25f, 4, 1, {{0, {200, 1300, 6600, 4900}}}},
        CoverCase{"CoverLeft", kSwfSlideCoverLeft, 0.25f, 4, 1, {{0, {200, 100, 5000, 4900}}}},
        CoverCase{"CoverLeftDown", kSwfSlideCoverLeftDown, 0.25f, 4, 1, {{0, {200, 1300, 5000, 4900}}}},
        CoverCase{"CoverLeftUp", kSwfSlideCoverLeftUp, 0.25f, 4, 1, {{0, {200, 100, 5000, 3700}}}},
        CoverCase{"CoverRight", kSwfSlideCoverRight, 0.25f, 4, 1, {{0, {1800, 100, 6600, 4900}}}},
        CoverCase{"CoverRightDown", kSwfSlideCoverRightDown, 0.25f, 4, 1, {{0, {1800, 1300, 6600, 4900}}}},
        CoverCase{"CoverRightUp", kSwfSlideCoverRightUp, 0.25f, 4, 1, {{0, {1800, 100, 6600, 3700}}}},
        CoverCase{"CoverUp", kSwfSlideCoverUp, 0.25f, 4, 1, {{0, {200, 100, 6600, 3700}}}},
        // 16 batches of 32 cells at p = 0: half the page. Batch 0 begins with cell 123 (column 27, row 3).
        CoverCase{"DissolveStart", kSwfSlideDissolve, 0, 0, 512, {{0, {5600, 550, 5800, 700}}}},
        CoverCase{"DissolveHalf", kSwfSlideDissolve, 0.5f, 8, 256, {{1, {1200, 1300, 1400, 1450}}}},
        CoverCase{"DissolveLastSixteenth", kSwfSlideDissolve, 0.97f, 16, 0, {}},
        // Bars step by the width over 128 (50 twips); every 7th and 10th is half as long again.
        CoverCase{"RandomBarsHorizontal", kSwfSlideRandomBarsHorizontal, 0.5f, 8, 128,
            {{0, {200, 100, 6600, 137.5f}}, {1, {200, 150, 6600, 175}}, {7, {200, 450, 6600, 487.5f}},
                {127, {200, 6450, 6600, 6475}}}},
        CoverCase{"RandomBarsVertical", kSwfSlideRandomBarsVertical, 0.5f, 8, 128,
            {{1, {250, 100, 275, 4900}}, {10, {700, 100, 737.5f, 4900}}}},
        CoverCase{"SplitHorizontalIn", kSwfSlideSplitHorizontalIn, 0.5f, 8, 1, {{0, {200, 1300, 6600, 3700}}}},
        CoverCase{"SplitHorizontalOut", kSwfSlideSplitHorizontalOut, 0.25f, 4, 1, {{0, {200, 1900, 6600, 3100}}}},
        CoverCase{"SplitHorizontalOutStart", kSwfSlideSplitHorizontalOut, 0, 0, 1, {{0, {200, 2500, 6600, 2500}}}},
        CoverCase{"SplitVerticalIn", kSwfSlideSplitVerticalIn, 0.25f, 4, 1, {{0, {1000, 100, 5800, 4900}}}},
        CoverCase{"SplitVerticalOut", kSwfSlideSplitVerticalOut, 0.25f, 4, 1, {{0, {2600, 100, 4200, 4900}}}},
        CoverCase{"SplitVerticalOutStart", kSwfSlideSplitVerticalOut, 0, 0, 1, {{0, {3400, 100, 3400, 4900}}}},
        // 16 by 16 cells of 400 x 300; N' = 12 at p = 0.5, 20 at p = 0.
        CoverCase{"StripsLeftDown", kSwfSlideStripsLeftDown, 0.5f, 8, 66, {{0, {200, 1600, 600, 1900}}}},
        CoverCase{"StripsLeftUp", kSwfSlideStripsLeftUp, 0.5f, 8, 78, {{0, {200, 100, 600, 400}}}},
        CoverCase{"StripsLeftUpStart", kSwfSlideStripsLeftUp, 0, 0, 190, {{189, {1800, 4600, 2200, 4900}}}},
        CoverCase{"StripsRightDown", kSwfSlideStripsRightDown, 0.5f, 8, 55, {{0, {6200, 1900, 6600, 2200}}}},
        CoverCase{"StripsRightUp", kSwfSlideStripsRightUp, 0.5f, 8, 66, {{0, {2200, 100, 2600, 400}}}}),
    [](const ::testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

// The colour is still set once for these types, so an empty drawing is told apart from a
// transition that is not running, where no cover is begun. The list also holds two bare numbers,
// 39 and -1, to pin what happens to values given without a named constant.
TEST(SlideTransition, TypesWithoutACoverDrawNothingAfterSettingTheColour)
{
    for (int type : std::initializer_list<int>{kSwfSlideNone, kSwfSlideFadeIn, kSwfSlideFadeOut, kSwfSlidePlusOut, kSwfSlideWipeUp,
             kSwfSlideRandmon, 39, -1}) {
        // A new canvas per type, since the recorded lists would otherwise carry over from the type
        // before.
        RecordingCanvas canvas;
        DrawSlideTransition(Slide(type, 0.5f, 8), canvas);
        EXPECT_EQ(canvas.covers.size(), 1u) << type;
        EXPECT_TRUE(canvas.rects.empty()) << type;
        EXPECT_TRUE(canvas.fans.empty()) << type;
    }
}

// The frame is asked for even when the transition is not running, so the query count is 1 here
// too, while no colour is set.
TEST(SlideTransition, NotRunningQueriesTheFrameAndDrawsNothing)
{
    RecordingCanvas canvas;
    SwfSlideTransitionState slide = Slide(kSwfSlideCoverLeft, 0.25f, 4);
    slide.running = false;
    DrawSlideTransition(slide, canvas);
    EXPECT_EQ(canvas.frameQueries, 1);
    EXPECT_TRUE(canvas.covers.empty());
    EXPECT_TRUE(canvas.rects.empty());
}

TEST(SlideTransition, AFrameWithoutWidthDrawsDegenerateRectangles)
{
    RecordingCanvas canvas;
    // Left and right edge are both 200, so the width is 0 and 0 * 0.75 leaves the right edge at
    // 200. The rectangle is still drawn, with its full height.
    canvas.frame = {200, 100, 200, 4900};
    DrawSlideTransition(Slide(kSwfSlideCoverLeft, 0.25f, 4), canvas);
    ASSERT_EQ(canvas.rects.size(), 1u);
    EXPECT_EQ(canvas.rects[0], (std::array<float, 4>{200, 100, 200, 4900}));
}

// The path of Wedge: from the bottom centre to the bottom-left corner, up the
// left edge and along the top to the top centre (frame 200..6600 x 100..4900).
std::vector<std::pair<float, float>> WedgePath()
{
    // 17 points bound 16 sectors: 4 steps of 800 along the bottom, 8 steps of 600 up the left edge
    // and 4 steps of 800 along the top.
    return {{3400, 4900}, {2600, 4900}, {1800, 4900}, {1000, 4900}, {200, 4900}, {200, 4300}, {200, 3700},
        {200, 3100}, {200, 2500}, {200, 1900}, {200, 1300}, {200, 700}, {200, 100}, {1000, 100}, {1800, 100},
        {2600, 100}, {3400, 100}};
}

// Gives the right half of the wedge. 6800 is twice the centre's x of 3400, so 200 becomes 6600 and
// 3400 stays. The path is taken by value, so the caller's points do not change.
std::vector<std::pair<float, float>> MirroredAboutCentreLine(std::vector<std::pair<float, float>> path)
{
    for (auto& point : path)
        point.first = 6800 - point.first;
    return path;
}

// fans holds the complete expected drawing, in order; an empty list means that no fan may be
// drawn.
struct FanCase {
    const char* name;
    int type;
    float p;
    std::vector<Floats> fans;
};

void PrintTo(const FanCase& c, std::ostream* os)
{
    *os << c.name;
}

// The expected sector counts are 16 * (1 - p) cut to a whole number: 16 at p = 0, 12 at 0.25, 8 at
// 0.5, and none at 0.95, where 0.8 is left.
class FanTable : public ::testing::TestWithParam<FanCase> {};

TEST_P(FanTable, DrawsTheFirstSectorsOfEachPath)
{
    const FanCase& c = GetParam();
    RecordingCanvas canvas;
    // The tick stays at 8 for all rows while p varies, so the sector count has to come from the
    // progress.
    DrawSlideTransition(Slide(c.type, c.p, 8), canvas);
    EXPECT_TRUE(canvas.rects.empty());
    ASSERT_EQ(canvas.fans.size(), c.fans.size());
    for (size_t i = 0; i < c.fans.size(); ++i)
        EXPECT_EQ(canvas.fans[i], c.fans[i]) << "fan " << i;
}

// A full turn from the top centre, by way of the left edge, the bottom and the right edge, back to
// the start. Its 16 sectors step 1600 along the horizontal edges and 1200 along the vertical ones.
std::vector<std::pair<float, float>> Wheel1Path()
{
    return {{3400, 100}, {1800, 100}, {200, 100}, {200, 1300}, {200, 2500}, {200, 3700}, {200, 4900}, {1800, 4900},
        {3400, 4900}, {5000, 4900}, {6600, 4900}, {6600, 3700}, {6600, 2500}, {6600, 1300}, {6600, 100},
        {5000, 100}, {3400, 100}};
}

// Half a turn from the top centre over the left edge to the bottom centre. It also has 16 sectors,
// so its steps are half as long as those of the full turn: 800 and 600.
std::vector<std::pair<float, float>> WheelPath()
{
    return {{3400, 100}, {2600, 100}, {1800, 100}, {1000, 100}, {200, 100}, {200, 700}, {200, 1300}, {200, 1900},
        {200, 2500}, {200, 3100}, {200, 3700}, {200, 4300}, {200, 4900}, {1000, 4900}, {1800, 4900}, {2600, 4900},
        {3400, 4900}};
}

// The same path turned half way round the centre (3400, 2500).
std::vector<std::pair<float, float>> ThroughCentre(std::vector<std::pair<float, float>> path)
{
    // Each coordinate is taken from twice the centre's, so the top centre (3400, 100) becomes the
    // bottom centre (3400, 4900).
    for (auto& point : path)
        point = {6800 - point.first, 5000 - point.second};
    return path;
}

// The cases with 2, 3, 4 and 8 spokes expect the same pair of half-turn fans and differ just in
// progress; the one with 1 spoke expects a single full-turn fan.
INSTANTIATE_TEST_SUITE_P(Types, FanTable,
    ::testing::Values(
        FanCase{"WedgeHalf", kSwfSlideWedge, 0.5f,
            {FanOf(3400, 2500, WedgePath(), 8), FanOf(3400, 2500, MirroredAboutCentreLine(WedgePath()), 8)}},
        FanCase{"WedgeStart", kSwfSlideWedge, 0,
            {FanOf(3400, 2500, WedgePath(), 16), FanOf(3400, 2500, MirroredAboutCentreLine(WedgePath()), 16)}},
        FanCase{"WedgeLastSixteenth", kSwfSlideWedge, 0.95f, {}},
        FanCase{"Wheel1Spoke", kSwfSlideWheel1Spoke, 0.25f, {FanOf(3400, 2500, Wheel1Path(), 12)}},
        FanCase{"Wheel2Spoke", kSwfSlideWheel2Spoke, 0.5f,
            {FanOf(3400, 2500, WheelPath(), 8), FanOf(3400, 2500, ThroughCentre(WheelPath()), 8)}},
        FanCase{"Wheel3Spoke", kSwfSlideWheel3Spoke, 0.5f,
            {FanOf(3400, 2500, WheelPath(), 8), FanOf(3400, 2500, ThroughCentre(WheelPath()), 8)}},
        FanCase{"Wheel4Spoke", kSwfSlideWheel4Spoke, 0.25f,
            {FanOf(3400, 2500, WheelPath(), 12), FanOf(3400, 2500, ThroughCentre(WheelPath()), 12)}},
        FanCase{"Wheel8Spoke", kSwfSlideWheel8Spoke, 0,
            {FanOf(3400, 2500, WheelPath(), 16), FanOf(3400, 2500, ThroughCentre(WheelPath()), 16)}}),
    [](const ::testing::TestParamInfo<FanCase>& info) { return std::string(info.param.name); });

// ---- clip masks over the region 800..5600 x 480..4320 ----

struct SampledMask {
    // Position in the order of the AddClipMask calls, with the polygon's full list of coordinates.
    size_t index;
    Floats points;
};

// One row of the mask table. maskCount is exact, and a row without samples, such as StripsHalf,
// checks the count alone.
struct MaskCase {
    const char* name;
    int kind;
    float p;
    size_t maskCount;
    std::vector<SampledMask> samples;
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name;
}

class MaskTable : public ::testing::TestWithParam<MaskCase> {};

// The region is asked for once and the mask cleared once per drawing, however many polygons
// follow.
TEST_P(MaskTable, ClearsTheMaskThenAddsThePolygonsOfItsKind)
{
    const MaskCase& c = GetParam();
    RecordingCanvas canvas;
    DrawClipMasks(Effect(c.kind, c.p), canvas);
    EXPECT_EQ(canvas.regionQueries, std::vector<std::string>{"m1"});
    EXPECT_EQ(canvas.clears, std::vector<std::string>{"m1"});
    ASSERT_EQ(canvas.masks.size(), c.maskCount);
    // Checked for all polygons, not just the sampled ones, so that a polygon added under another
    // clip's name is caught.
    for (const auto& mask : canvas.masks)
        EXPECT_EQ(mask.clip, "m1");
    for (const SampledMask& sample : c.samples) {
        ASSERT_LT(sample.index, canvas.masks.size());
        EXPECT_EQ(canvas.masks[sample.index].points, sample.points) << "polygon " << sample.index;
    }
}

// Region: L 800, T 480, R 5600, B 4320 (W 4800, H 3840, centre 3200, 2400).
INSTANTIATE_TEST_SUITE_P(Kinds, MaskTable,
    ::testing::Values(
        MaskCase{"Blinds", kSwfClipMaskBlinds, 0.5f, 10,
            {{0, Strip(800, 480, 5600, 672)}, {9, Strip(800, 3936, 5600, 4128)}}},
        MaskCase{"BlindsVertical", kSwfClipMaskBlindsVertical, 0.5f, 10, {{1, Strip(1280, 480, 1520, 4320)}}},
        MaskCase{"BoxIn", kSwfClipMaskBoxIn, 0.5f, 1,
            {{0, {800, 480, 2000, 1440, 800, 4320, 2000, 3360, 5600, 4320, 4400, 3360, 5600, 480, 4400, 1440, 800, 480,
                     2000, 1440}}}},
        MaskCase{"Box", kSwfClipMaskBox, 0.5f, 1, {{0, Strip(2000, 1440, 4400, 3360)}}},
        MaskCase{"BoxStartShowsWhole", kSwfClipMaskBox, 0, 1, {{0, Strip(800, 480, 5600, 4320)}}},
        MaskCase{"BoxEndIsEmpty", kSwfClipMaskBox, 1, 1, {{0, Strip(3200, 2400, 3200, 2400)}}},
        MaskCase{"Checkerboard", kSwfClipMaskCheckerboard, 0.5f, 50,
            {{0, Strip(800, 480, 1280, 672)}, {1, Strip(1760, 480, 2240, 672)}, {5, Strip(1280, 864, 1760, 1056)}}},
        // r + c > 16 - N: already the cells from r + c = 17 at p = 0, all but (0, 0) at p = 1.
        MaskCase{"StripsStart", kSwfClipMaskStrips, 0, 105, {{0, Strip(5300, 960, 5600, 1200)}}},
        MaskCase{"StripsHalf", kSwfClipMaskStrips, 0.5f, 211, {}},
        MaskCase{"StripsEnd", kSwfClipMaskStrips, 1, 255, {{0, Strip(1100, 480, 1400, 720)}}},
        MaskCase{"Split", kSwfClipMaskSplit, 0.5f, 2,
            {{0, Strip(800, 480, 5600, 1440)}, {1, Strip(800, 3360, 5600, 4320)}}},
        MaskCase{"SplitOut", kSwfClipMaskSplitOut, 0.5f, 2,
            {{0, Strip(800, 1440, 5600, 2400)}, {1, Strip(800, 2400, 5600, 3360)}}},
        MaskCase{"DissolveBeforeTheFirstBatch", kSwfClipMaskDissolve, 0.05f, 0, {}},
        MaskCase{"Plus", kSwfClipMaskPlus, 0.5f, 2,
            {{0, Strip(2000, 480, 4400, 4320)}, {1, Strip(800, 1440, 5600, 3360)}}},
        MaskCase{"RandomBars", kSwfClipMaskRandomBars, 0.5f, 48,
            {{0, Strip(800, 480, 875, 4320)}, {1, Strip(900, 480, 950, 4320)}, {7, Strip(1500, 480, 1575, 4320)},
                {47, Strip(5500, 480, 5550, 4320)}}},
        // Sectors 0 to the smaller of N and 15 on each side.
        MaskCase{"WedgeStart", kSwfClipMaskWedge, 0, 2,
            {{0, {3200, 2400, 3200, 480, 2600, 480}}, {1, {3200, 2400, 3200, 480, 3800, 480}}}},
        MaskCase{"WedgeHalf", kSwfClipMaskWedge, 0.5f, 18,
            {{8, {3200, 2400, 800, 480, 800, 960}}, {9, {3200, 2400, 5600, 480, 5600, 960}},
                {16, {3200, 2400, 800, 2400, 800, 2880}}}},
        MaskCase{"WedgeEnd", kSwfClipMaskWedge, 1, 32,
            {{30, {3200, 2400, 2600, 4320, 3200, 4320}}, {31, {3200, 2400, 3800, 4320, 3200, 4320}}}}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// Rebuilds the expected polygons from the shared dissolve order, so that the whole list is
// compared and not just samples.
TEST(ClipMasks, DissolveRevealsOnlyTheSameParityCellsOfTheBatchesDrawn)
{
    const auto& order = SwfDissolveOrder();
    for (float p : {0.0625f, 0.5f, 1.0f}) {
        RecordingCanvas canvas;
        DrawClipMasks(Effect(kSwfClipMaskDissolve, p), canvas);
        // The three values of p are exact in binary, so the cut to a whole number gives 1, 8 and
        // 16 batches.
        const int batches = static_cast<int>(16 * p);
        std::vector<Floats> expected;
        // Entries are taken from 32 on, with 32 to a batch: one batch reads entries 32 to 63, and
        // 16 batches end at entry 543.
        for (int i = 32; i < 32 * (batches + 1); ++i) {
            const int column = order[i] % 32, row = order[i] / 32;
            // An entry is row * 32 + column, and a cell measures 4800 / 32 = 150 by 3840 / 32 =
            // 120 twips. Cells of mixed parity are skipped, so a batch adds fewer than 32 polygons
            // when it holds such cells.
            if (column % 2 == row % 2)
                expected.push_back(Strip(800 + column * 150, 480 + row * 120, 950 + column * 150, 600 + row * 120));
        }
        ASSERT_EQ(canvas.masks.size(), expected.size()) << p;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(canvas.masks[i].points, expected[i]) << p << " polygon " << i;
    }
    // Batch 0 leads with cell 123 (column 27, row 3: both odd); 261 (5, 8) is left out.
    RecordingCanvas first;
    // 16 * 0.07 is 1.12, so exactly one batch is drawn. Column 27 starts at 800 + 27 * 150 = 4850
    // and row 3 at 480 + 3 * 120 = 840.
    DrawClipMasks(Effect(kSwfClipMaskDissolve, 0.07f), first);
    ASSERT_FALSE(first.masks.empty());
    EXPECT_EQ(first.masks[0].points, Strip(4850, 840, 5000, 960));
}

// An inactive or unnamed effect stops before the region query. A clip that is not found stops
// after it, but before the clear, so an existing mask is not touched.
TEST(ClipMasks, NothingIsDrawnWithoutAnActiveEffectANameOrAFoundClip)
{
    RecordingCanvas inactive;
    SwfClipEffectState effect = Effect(kSwfClipMaskBlinds, 0.5f);
    effect.active = false;
    DrawClipMasks(effect, inactive);
    EXPECT_TRUE(inactive.regionQueries.empty());

    RecordingCanvas unnamed;
    effect = Effect(kSwfClipMaskBlinds, 0.5f);
    effect.clip.clear();
    DrawClipMasks(effect, unnamed);
    EXPECT_TRUE(unnamed.regionQueries.empty());

    RecordingCanvas missing;
    missing.clipFound = false;
    DrawClipMasks(Effect(kSwfClipMaskBlinds, 0.5f), missing);
    EXPECT_TRUE(missing.clears.empty());
    EXPECT_TRUE(missing.masks.empty());

    // A fade and no kind leave the mask alone.
    for (int kind : std::initializer_list<int>{kSwfClipMaskNone, kSwfClipMaskFade, 10, 23}) {
        // The canvas would report the clip as found, so here it is the kind alone that keeps the
        // mask from being cleared.
        RecordingCanvas canvas;
        DrawClipMasks(Effect(kind, 0.5f), canvas);
        EXPECT_TRUE(canvas.clears.empty()) << kind;
        EXPECT_TRUE(canvas.masks.empty()) << kind;
    }
}

// Pins the table that the dissolve cover and the dissolve mask cases depend on; a changed entry
// would move cells in both.
TEST(DissolveOrder, IsOnePermutationOfTheGridHoldingTheConvertersEntries)
{
    const auto& order = SwfDissolveOrder();
    // 1024 distinct values, all below 1024, mean that each cell of the 32 by 32 grid occurs.
    EXPECT_EQ(std::set<uint16_t>(order.begin(), order.end()).size(), 1024u);
    EXPECT_LT(*std::max_element(order.begin(), order.end()), 1024);
    const std::vector<uint16_t> first(order.begin(), order.begin() + 8);
    EXPECT_EQ(first, (std::vector<uint16_t>{122, 944, 628, 368, 529, 811, 611, 447}));
    // Batch 0 starts at entry 32. Its first two entries, 123 and 261, are the cells that the cover
    // and mask tests above work out by hand.
    const std::vector<uint16_t> batch0(order.begin() + 32, order.begin() + 40);
    EXPECT_EQ(batch0, (std::vector<uint16_t>{123, 261, 293, 163, 507, 107, 226, 762}));
    // Equal addresses show that both calls return the same table and not a new copy.
    EXPECT_EQ(&order, &SwfDissolveOrder());
}

} // namespace
