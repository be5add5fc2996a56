// The slide-transition cover: rectangles and fans of the background colour
// over the displayed movie, uncovering the page as the transition runs.
// Some families step by the tick of the step transition rather than by the
// progress; a few never cover their whole area (checkerboards, dissolve) or
// grow their cover as they run (the "Out" splits): decks rely on how they look.
#include "swfeffects.h"

#include <algorithm>
#include <vector>

namespace {

// Draw() picks a family by type and turns progress p or tick t into rectangles or fans inside the
// frame. It keeps nothing between calls: each frame's cover is worked out afresh from p and t.
class CoverBuilder {
public:
    CoverBuilder(SwfEffectCanvas& canvas, const float frame[4])
        : m_canvas(canvas), X0(frame[0]), Y0(frame[1]), X1(frame[2]), Y1(frame[3]),
          Wf(X1 - X0), Hf(Y1 - Y0), cx((X0 + X1) / 2), cy((Y0 + Y1) / 2)
    {
    }

    void Draw(int type, float p, int t);

private:
    void Rect(float x0, float y0, float x1, float y1) { m_canvas.FillRect(x0, y0, x1, y1); }
    void Blinds(bool vertical, int t);
    void Checkerboard(bool down, int t);
    void Comb(bool vertical, int t);
    void Dissolve(float p);
    void RandomBars(bool vertical, float p);
    void Strips(int type, float p);
    void Wedge(float p);
    void Wheel1Spoke(float p);
    void Wheel(float p);
    // A fan around the centre over the sectors of a path: four vertices per
    // sector (centre, the two path points, centre); the first n sectors drawn.
    void Fan(const std::vector<float>& path, int n);

    SwfEffectCanvas& m_canvas;
    // Members initialise in declaration order, and Wf, Hf, cx and cy are computed from the four
    // edges, so the edges have to stay in front of them.
    const float X0, Y0, X1, Y1, Wf, Hf, cx, cy;
};

// Each of the 100 cells loses t/32 of its size from both sides, so the two edges meet in the
// middle at t = 16. At t = 8 the middle half of a cell is still covered. A t above 16 would swap
// the edges.
void CoverBuilder::Blinds(bool vertical, int t)
{
    const float cw = Wf / 10;
    const float ch = Hf / 10;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            const float left = X0 + column * cw;
            const float top = Y0 + row * ch;
            if (vertical)
                Rect(left + t * cw / 32, top, left + cw - t * cw / 32, top + ch);
            else
                Rect(left, top + t * ch / 32, left + cw, top + ch - t * ch / 32);
        }
    }
}

// Only the cells whose column and row differ in parity are covered.
void CoverBuilder::Checkerboard(bool down, int t)
{
    const float cw = Wf / 10;
    const float ch = Hf / 10;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            if ((column % 2) == (row % 2))
                continue;
            const float left = X0 + column * cw;
            const float top = Y0 + row * ch;
            if (down)
                Rect(left, top + t * ch / 16, left + cw, top + ch);
            else
                Rect(left + t * cw / 16, top, left + cw, top + ch);
        }
    }
}

void CoverBuilder::Comb(bool vertical, int t)
{
    // The sixteenths of the page a tooth still spans: at t = 4, k is 12 and each tooth covers
    // three quarters. Even teeth hang on the top or left edge and odd ones on the opposite edge,
    // so neighbours withdraw in opposite directions.
    const int k = 16 - t;
    for (int i = 0; i < 20; ++i) {
        const bool even = i % 2 == 0;
        if (vertical) {
            const float left = X0 + i * Wf / 20;
            const float right = left + Wf / 20;
            if (even)
                Rect(left, Y0, right, Y0 + Hf * k / 16);
            else
                Rect(left, Y1 - Hf * k / 16, right, Y1);
        } else {
            const float top = Y0 + i * Hf / 20;
            const float bottom = top + Hf / 20;
            if (even)
                Rect(X0, top, X0 + Wf * k / 16, bottom);
            else
                Rect(X1 - Wf * k / 16, top, X1, bottom);
        }
    }
}

// At most 16 batches of 32 cells: half of the page at the start.
void CoverBuilder::Dissolve(float p)
{
    const auto& order = SwfDissolveOrder();
    const int n = SwfSixteenths(1 - p);
    for (int batch = 0; batch < n; ++batch) {
        for (int i = 0; i < 32; ++i) {
            // The first 32 entries of the order are skipped, so 16 batches read entries 32 to 543.
            // When n falls, batches drop off the end of that range and the cells left covered are
            // the same as before. An entry is a cell of a 32 by 32 grid counted row by row: 70 is
            // column 6, row 2.
            const int cell = order[32 * (batch + 1) + i];
            const float left = X0 + (cell % 32) * Wf / 32;
            const float top = Y0 + (cell / 32) * Hf / 32;
            Rect(left, top, left + Wf / 32, top + Hf / 32);
        }
    }
}

// Both directions step by the width over 128 bars.
void CoverBuilder::RandomBars(bool vertical, float p)
{
    const float d = Wf / 128;
    const float q = 1 - p;
    for (int i = 0; i < 128; ++i) {
        // Bars whose index divides by 7 or 10 are half as wide again, which breaks up the even
        // pattern. At p = 0.5 a plain bar is 0.5 d wide and such a bar 0.75 d; at p = 0 it is 1.5
        // d and reaches into the next one. All shrink to nothing at p = 1.
        const float e = (i % 7 == 0 || i % 10 == 0) ? q / 2 : 0;
        const float from = i * d;
        const float to = i * d + d * (q + e);
        if (vertical)
            Rect(X0 + from, Y0, X0 + to, Y1);
        else
            Rect(X0, Y0 + from, X1, Y0 + to);
    }
}

void CoverBuilder::Strips(int type, float p)
{
    // Cells on one diagonal share a rank, and those with a rank below the limit are covered. As
    // the limit falls, the cover draws back in steps towards the corner where the rank is
    // smallest. For LeftUp and a limit of 10, column 3 of row 6 (rank 9) is covered and column 4
    // (rank 10) is not.
    const int limit = SwfSixteenths(1 - p) + 4;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            int rank = 0;
            switch (type) {
            case kSwfSlideStripsLeftDown: rank = column - row + 16; break;
            case kSwfSlideStripsLeftUp: rank = column + row; break;
            case kSwfSlideStripsRightDown: rank = 32 - column - row; break;
            default: rank = row - column + 16; break;
            }
            if (rank >= limit)
                continue;
            const float left = X0 + column * Wf / 16;
            const float top = Y0 + row * Hf / 16;
            Rect(left, top, left + Wf / 16, top + Hf / 16);
        }
    }
}

void CoverBuilder::Fan(const std::vector<float>& path, int n)
{
    if (n <= 0)
        return;
    std::vector<float> strip;
    // A path of N points has N - 1 sectors. The subtraction is unsigned, so an empty path would
    // wrap round; PathBuilder always holds at least its start point.
    const size_t sectors = path.size() / 2 - 1;
    strip.reserve(sectors * 8);
    for (size_t k = 0; k < sectors; ++k) {
        strip.insert(strip.end(), {cx, cy, path[2 * k], path[2 * k + 1], path[2 * k + 2], path[2 * k + 3], cx, cy});
    }
    // Every sector begins and ends at the centre, so cutting the list at a multiple of four
    // vertices leaves whole sectors. The min keeps the count within the strip when n exceeds the
    // sectors.
    const int vertices = 4 * std::min(n, static_cast<int>(sectors));
    // The strip is freed on return, so the canvas has to be done with the pointer when DrawFan
    // returns.
    m_canvas.DrawFan(strip.data(), vertices);
}

// A path as x, y pairs: from a start point, runs of steps along the edges.
class PathBuilder {
public:
    PathBuilder(float x, float y) { Add(x, y); }
    // Each point from the run's start, so a run ends on its corner.
    PathBuilder& Run(int steps, float dx, float dy)
    {
        // Copied first because Add() moves m_x and m_y; reading the members in the loop would add
        // the growing offsets on top of each other.
        const float x = m_x, y = m_y;
        for (int k = 1; k <= steps; ++k)
            Add(x + k * dx, y + k * dy);
        return *this;
    }
    // Returned by value: the callers chain on a temporary builder that is gone at the end of the
    // statement.
    std::vector<float> Points() const { return m_points; }

private:
    void Add(float x, float y)
    {
        m_x = x;
        m_y = y;
        m_points.push_back(x);
        m_points.push_back(y);
    }
    float m_x = 0, m_y = 0;
    std::vector<float> m_points;
};

// The mirror image about x = cx, or through the centre (cx, cy).
std::vector<float> Mirrored(const std::vector<float>& path, float cx, float cy, bool throughCentre)
{
    std::vector<float> out(path);
    for (size_t i = 0; i < out.size(); i += 2) {
        // With cx = 360, x = 90 becomes 630. The order of the points is kept, so sector k of the
        // image matches sector k of the source and both can be cut at the same n.
        out[i] = 2 * cx - out[i];
        if (throughCentre)
            out[i + 1] = 2 * cy - out[i + 1];
    }
    return out;
}

// The path climbs from the bottom centre round the left edge to the top centre in 4 + 8 + 4 = 16
// sectors, and its mirror image does the same on the right. The last sectors go first, so the gap
// opens at the top centre and widens down both sides alike.
void CoverBuilder::Wedge(float p)
{
    const std::vector<float> left =
        PathBuilder(cx, Y1).Run(4, -Wf / 8, 0).Run(8, 0, -Hf / 8).Run(4, Wf / 8, 0).Points();
    const int n = SwfSixteenths(1 - p);
    Fan(left, n);
    Fan(Mirrored(left, cx, cy, false), n);
}

// One path runs round the whole frame from the top centre, leftwards first, in 2 + 4 + 4 + 4 + 2 =
// 16 sectors. Dropping sectors from its end uncovers the page clockwise from the top.
void CoverBuilder::Wheel1Spoke(float p)
{
    const std::vector<float> path = PathBuilder(cx, Y0)
                                        .Run(2, -Wf / 4, 0)
                                        .Run(4, 0, Hf / 4)
                                        .Run(4, Wf / 4, 0)
                                        .Run(4, 0, -Hf / 4)
                                        .Run(2, -Wf / 4, 0)
                                        .Points();
    Fan(path, SwfSixteenths(1 - p));
}

// The first path covers the left half from top to bottom, and its image through the centre covers
// the right half from bottom to top. Both lose sectors from their ends, so two gaps open at once,
// at the bottom and at the top centre, and turn clockwise.
void CoverBuilder::Wheel(float p)
{
    const std::vector<float> first =
        PathBuilder(cx, Y0).Run(4, -Wf / 8, 0).Run(8, 0, Hf / 8).Run(4, Wf / 8, 0).Points();
    const int n = SwfSixteenths(1 - p);
    Fan(first, n);
    Fan(Mirrored(first, cx, cy, true), n);
}

// Blinds, checkerboards and combs take the tick t; the other families take p, or q, the share
// still to run.
void CoverBuilder::Draw(int type, float p, int t)
{
    const float q = 1 - p;
    switch (type) {
    case kSwfSlideBlindsHorizontal: Blinds(false, t); break;
    case kSwfSlideBlindsVertical: Blinds(true, t); break;
    case kSwfSlideBoxIn: Rect(X0 + Wf * p / 2, Y0 + Hf * p / 2, X1 - Wf * p / 2, Y1 - Hf * p / 2); break;
    case kSwfSlideBoxOut:
        // Four bands, each half of q thick, leave a growing hole in the middle. At p = 0 they meet
        // at the centre and cover everything; at p = 0.5 the hole is half the page in each
        // direction.
        Rect(X0, Y0, X1, Y0 + Hf * q / 2);
        Rect(X0, Y1 - Hf * q / 2, X1, Y1);
        Rect(X0, Y0, X0 + Wf * q / 2, Y1);
        Rect(X1 - Wf * q / 2, Y0, X1, Y1);
        break;
    case kSwfSlideCheckerboardAcross: Checkerboard(false, t); break;
    case kSwfSlideCheckerboardDown: Checkerboard(true, t); break;
    case kSwfSlideCombHorizontal: Comb(false, t); break;
    case kSwfSlideCombVertical: Comb(true, t); break;
    case kSwfSlideCoverDown: Rect(X0, Y1 - Hf * q, X1, Y1); break;
    case kSwfSlideCoverLeft: Rect(X0, Y0, X1 - Wf * p, Y1); break;
    case kSwfSlideCoverLeftDown: Rect(X0, Y1 - Hf * q, X1 - Wf * p, Y1); break;
    case kSwfSlideCoverLeftUp: Rect(X0, Y0, X1 - Wf * p, Y0 + Hf * q); break;
    case kSwfSlideCoverRight: Rect(X0 + Wf * p, Y0, X1, Y1); break;
    case kSwfSlideCoverRightDown: Rect(X0 + Wf * p, Y1 - Hf * q, X1, Y1); break;
    case kSwfSlideCoverRightUp: Rect(X0 + Wf * p, Y0, X1, Y0 + Hf * q); break;
    case kSwfSlideCoverUp: Rect(X0, Y0, X1, Y0 + Hf * q); break;
    case kSwfSlideDissolve: Dissolve(p); break;
    case kSwfSlideRandomBarsHorizontal: RandomBars(false, p); break;
    case kSwfSlideRandomBarsVertical: RandomBars(true, p); break;
    case kSwfSlideSplitHorizontalIn: Rect(X0, Y0 + Hf * p / 2, X1, Y1 - Hf * p / 2); break;
    // At p = 0.25, q is 0.75 and the band runs from 0.375 to 0.625 of the height; at p = 1 it is
    // the full page.
    case kSwfSlideSplitHorizontalOut: Rect(X0, Y0 + Hf * q / 2, X1, Y1 - Hf * q / 2); break;
    case kSwfSlideSplitVerticalIn: Rect(X0 + Wf * p / 2, Y0, X1 - Wf * p / 2, Y1); break;
    case kSwfSlideSplitVerticalOut: Rect(X0 + Wf * q / 2, Y0, X1 - Wf * q / 2, Y1); break;
    case kSwfSlideStripsLeftDown:
    case kSwfSlideStripsLeftUp:
    case kSwfSlideStripsRightDown:
    case kSwfSlideStripsRightUp: Strips(type, p); break;
    case kSwfSlideWedge: Wedge(p); break;
    case kSwfSlideWheel1Spoke: Wheel1Spoke(p); break;
    // The four spoke counts share one drawing with two gaps.
    case kSwfSlideWheel2Spoke:
    case kSwfSlideWheel3Spoke:
    case kSwfSlideWheel4Spoke:
    case kSwfSlideWheel8Spoke: Wheel(p); break;
    default: break;  // fades, "PlusOut", "WipeUp", "Randmon" and none cover nothing
    }
}

} // namespace

void DrawSlideTransition(const SwfSlideTransitionState& slide, SwfEffectCanvas& canvas)
{
    float frame[4];
    canvas.GetFrameRect(frame);
    if (!slide.running)
        return;
    // Reached only while the transition runs, so a cover that has grown to the full page goes away
    // once running is false. The colour is handed over before the first shape is drawn.
    canvas.BeginCover(slide.red, slide.green, slide.blue);
    CoverBuilder(canvas, frame).Draw(slide.type, slide.progress, slide.tick);
}

// Wraps the movie in a canvas that lives for this one draw; the inner call picks the overload
// above.
void DrawSlideTransition(const SwfSlideTransitionState& slide, CSwfMovie& movie)
{
    CSwfGlEffectCanvas canvas(movie);
    DrawSlideTransition(slide, canvas);
}
