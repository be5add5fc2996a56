// Mask polygons of the clip effect in progress: the clip shows only inside
// their union, which grows with the progress.
#include "swfeffects.h"

#include <algorithm>

namespace {

// The clip's region and the polygons added to its mask.
class MaskBuilder {
public:
    // The region arrives as left, top, right, bottom. The builder borrows the canvas and the clip
    // name, so both must outlive it.
    MaskBuilder(SwfEffectCanvas& canvas, const std::string& clip, const float region[4])
        : m_canvas(canvas), m_clip(clip), L(region[0]), T(region[1]), R(region[2]), B(region[3]),
          W(R - L), H(B - T), cx((L + R) / 2), cy((T + B) / 2)
    {
    }

    // A rectangle in the strip order of FillRect.
    void Rect(float x0, float y0, float x1, float y1)
    {
        const float strip[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        m_canvas.AddClipMask(m_clip, strip, 8);
    }
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2)
    {
        const float triangle[6] = {x0, y0, x1, y1, x2, y2};
        m_canvas.AddClipMask(m_clip, triangle, 6);
    }

    void Blinds(float p);
    void BlindsVertical(float p);
    void BoxIn(float p);
    void Box(float p);
    void Checkerboard(float p);
    void Strips(float p);
    void Split(float p);
    void SplitOut(float p);
    void Dissolve(float p);
    void Wedge(float p);
    void Plus(float p);
    void RandomBars(float p);

private:
    SwfEffectCanvas& m_canvas;
    const std::string& m_clip;
    // Members are initialised in the order declared, and W, H, cx and cy are computed from L, T, R
    // and B, so they must stay after them.
    const float L, T, R, B, W, H, cx, cy;
};

bool SameParity(int column, int row)
{
    return (column % 2) == (row % 2);
}

// Ten horizontal bands, each growing down from its own top edge. With H = 1000 and p = 0.5, band 1
// covers T + 100 to T + 150; at p = 1 the bands touch and fill the region.
void MaskBuilder::Blinds(float p)
{
    for (int i = 0; i < 10; ++i) {
        const float top = T + i * H / 10;
        Rect(L, top, R, top + p * H / 10);
    }
}

// The same ten bands turned on their side, each growing rightwards from its left edge.
void MaskBuilder::BlindsVertical(float p)
{
    for (int i = 0; i < 10; ++i) {
        const float left = L + i * W / 10;
        Rect(left, T, left + p * W / 10, B);
    }
}

// The frame between the region and the region inset by a and b.
void MaskBuilder::BoxIn(float p)
{
    const float a = W * p / 2;
    const float b = H * p / 2;
    // The points alternate between an outer corner and the matching inner one, and the first pair
    // is repeated at the end to close the ring: ten points, 20 floats. At p = 1 the inner corners
    // meet in the centre and the ring covers the region.
    const float strip[20] = {L, T, L + a, T + b, L, B, L + a, B - b, R, B,
        R - a, B - b, R, T, R - a, T + b, L, T, L + a, T + b};
    m_canvas.AddClipMask(m_clip, strip, 20);
}

// The region inset on every side: it shrinks as p grows.
void MaskBuilder::Box(float p)
{
    Rect(L + W * p / 2, T + H * p / 2, R - W * p / 2, B - H * p / 2);
}

void MaskBuilder::Checkerboard(float p)
{
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            // Skipping cells of unequal parity leaves 50 of the 100 cells, each filled from its
            // top down.
            if (!SameParity(column, row))
                continue;
            const float left = L + column * W / 10;
            const float top = T + row * H / 10;
            Rect(left, top, left + W / 10, top + p * H / 10);
        }
    }
}

void MaskBuilder::Strips(float p)
{
    const int n = SwfSixteenths(p);
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            // The revealed area has a stepped diagonal edge that moves towards the top-left
            // corner. At p = 0.5, n is 8 and the cells whose row + column is at least 9 are added.
            if (row + column <= 16 - n)
                continue;
            const float left = L + column * W / 16;
            const float top = T + row * H / 16;
            Rect(left, top, left + W / 16, top + H / 16);
        }
    }
}

// One band grows down from the top and one up from the bottom, each H * p / 2 high, so they meet
// at the centre line at p = 1.
void MaskBuilder::Split(float p)
{
    Rect(L, T, R, T + H * p / 2);
    Rect(L, B - H * p / 2, R, B);
}

// The reverse of Split: both bands start at the centre line and reach the top and bottom edges at
// p = 1.
void MaskBuilder::SplitOut(float p)
{
    Rect(L, cy - H * p / 2, R, cy);
    Rect(L, cy, R, cy + H * p / 2);
}

// Only the cells whose column and row share parity are ever revealed.
void MaskBuilder::Dissolve(float p)
{
    const auto& order = SwfDissolveOrder();
    const int n = SwfSixteenths(p);
    for (int batch = 0; batch < n; ++batch) {
        for (int i = 0; i < 32; ++i) {
            // Batch 0 starts at position 32, so the first 32 entries of the order are not used
            // here. Its first entry, 123, is column 27, row 3: both odd, so it is drawn. The next,
            // 261, is column 5, row 8, and is skipped.
            const int cell = order[32 * (batch + 1) + i];
            const int column = cell % 32;
            const int row = cell / 32;
            if (!SameParity(column, row))
                continue;
            const float left = L + column * W / 32;
            const float top = T + row * H / 32;
            Rect(left, top, left + W / 32, top + H / 32);
        }
    }
}

// From the top centre down both sides: sectors of the path along the top
// to the top-left corner, down the left edge and along the bottom to the
// bottom centre, and of its mirror about x = cx.
void MaskBuilder::Wedge(float p)
{
    // 17 points bound 16 sectors: point 4 is the top-left corner, point 12 the bottom-left one and
    // point 16 the bottom centre.
    float path[17][2];
    path[0][0] = cx;
    path[0][1] = T;
    for (int k = 1; k <= 4; ++k) {
        path[k][0] = cx - k * W / 8;
        path[k][1] = T;
    }
    for (int k = 1; k <= 8; ++k) {
        path[4 + k][0] = L;
        path[4 + k][1] = T + k * H / 8;
    }
    for (int k = 1; k <= 4; ++k) {
        path[12 + k][0] = L + k * W / 8;
        path[12 + k][1] = B;
    }
    // Sector k also reads point k + 1, so the cap at 15 keeps p = 1, which gives 16, inside the
    // path. The loop includes last: p = 0 draws one sector on each side and p = 0.5 draws nine.
    const int last = std::min(SwfSixteenths(p), 15);
    for (int k = 0; k <= last; ++k) {
        Triangle(cx, cy, path[k][0], path[k][1], path[k + 1][0], path[k + 1][1]);
        Triangle(cx, cy, 2 * cx - path[k][0], path[k][1], 2 * cx - path[k + 1][0], path[k + 1][1]);
    }
}

// A vertical and a horizontal bar cross at the centre and may overlap, since the mask is a union.
// Each one alone fills the region at p = 1.
void MaskBuilder::Plus(float p)
{
    Rect(cx - W * p / 2, T, cx + W * p / 2, B);
    Rect(L, cy - H * p / 2, R, cy + H * p / 2);
}

void MaskBuilder::RandomBars(float p)
{
    const float s = W / 48;
    for (int i = 0; i < 48; ++i) {
        // Bars whose index is a multiple of 10 or 7 grow half as fast again and run over their
        // right neighbour once p passes 2/3. The last bar, 47, is not one of them, so the mask
        // stays within R.
        const float e = (i % 10 == 0 || i % 7 == 0) ? p / 2 : 0;
        const float left = L + i * s;
        Rect(left, T, left + s * (p + e), B);
    }
}

} // namespace

void DrawClipMasks(const SwfClipEffectState& effect, SwfEffectCanvas& canvas)
{
    if (!effect.active || effect.clip.empty())
        return;
    // None, Fade and unknown kinds return here, before the clear below, so a mask the clip already
    // has is left alone.
    if (effect.kind < kSwfClipMaskBlinds || effect.kind > kSwfClipMaskRandomBars)
        return;
    float region[4];
    if (!canvas.GetClipRegion(effect.clip, region))
        return;
    // The polygons are rebuilt from the progress at each call, so the previous ones must go first
    // or they would pile up. The region is fetched earlier so that a clip that isn't found is not
    // touched.
    canvas.ClearClipMask(effect.clip);
    MaskBuilder mask(canvas, effect.clip, region);
    const float p = effect.progress;
    switch (effect.kind) {
    case kSwfClipMaskBlinds: mask.Blinds(p); break;
    case kSwfClipMaskBlindsVertical: mask.BlindsVertical(p); break;
    case kSwfClipMaskBoxIn: mask.BoxIn(p); break;
    case kSwfClipMaskBox: mask.Box(p); break;
    case kSwfClipMaskCheckerboard: mask.Checkerboard(p); break;
    case kSwfClipMaskStrips: mask.Strips(p); break;
    case kSwfClipMaskSplit: mask.Split(p); break;
    case kSwfClipMaskSplitOut: mask.SplitOut(p); break;
    case kSwfClipMaskDissolve: mask.Dissolve(p); break;
    case kSwfClipMaskWedge: mask.Wedge(p); break;
    case kSwfClipMaskPlus: mask.Plus(p); break;
    case kSwfClipMaskRandomBars: mask.RandomBars(p); break;
    default: break;
    }
}

void DrawClipMasks(const SwfClipEffectState& effect, CSwfMovie& movie)
{
    CSwfGlEffectCanvas canvas(movie);
    DrawClipMasks(effect, canvas);
}
