// The two drawing steps of an animating page, run inside every Render:
// DrawClipMasks gives the clip of the effect in progress its mask polygons
// before the movie is displayed (only part of the clip shows), and
// DrawSlideTransition covers the displayed movie with the background colour
// so the page is uncovered progressively. Both read only the state handed
// to them; nothing survives between frames.
//
// They draw through SwfEffectCanvas, so tests can record every rectangle,
// fan and mask polygon; CSwfGlEffectCanvas is the real one over a movie
// instance and the current ES 1.1 context.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CSwfMovie;

// Mask kinds of a clip effect (the page player picks them from the
// effect's type and direction). Fade and None draw no mask.
enum SwfClipMaskKind : int {
    kSwfClipMaskNone = 0,
    kSwfClipMaskFade = 1,
    kSwfClipMaskBlinds = 11,
    kSwfClipMaskBlindsVertical = 12,
    kSwfClipMaskBoxIn = 13,
    kSwfClipMaskBox = 14,
    kSwfClipMaskCheckerboard = 15,
    kSwfClipMaskStrips = 16,
    kSwfClipMaskSplit = 17,
    kSwfClipMaskSplitOut = 18,
    kSwfClipMaskDissolve = 19,
    kSwfClipMaskWedge = 20,
    kSwfClipMaskPlus = 21,
    kSwfClipMaskRandomBars = 22,
};

// Slide transition types, numbered 1 to 38 in the order of their sidecar
// names ("BlindsHorizontal" ... "Randmon"); 0 is none.
enum SwfSlideTransitionType : int {
    kSwfSlideNone = 0,
    kSwfSlideBlindsHorizontal = 1,
    kSwfSlideBlindsVertical,
    kSwfSlideBoxIn,
    kSwfSlideBoxOut,
    kSwfSlideCheckerboardAcross,
    kSwfSlideCheckerboardDown,
    kSwfSlideCombHorizontal,
    kSwfSlideCombVertical,
    kSwfSlideCoverDown,
    kSwfSlideCoverLeft,
    kSwfSlideCoverLeftDown,
    kSwfSlideCoverLeftUp,
    kSwfSlideCoverRight,
    kSwfSlideCoverRightDown,
    kSwfSlideCoverRightUp,
    kSwfSlideCoverUp,
    kSwfSlideDissolve,
    kSwfSlideFadeIn,
    kSwfSlideFadeOut,
    kSwfSlidePlusOut,
    kSwfSlideRandomBarsHorizontal,
    kSwfSlideRandomBarsVertical,
    kSwfSlideSplitHorizontalIn,
    kSwfSlideSplitHorizontalOut,
    kSwfSlideSplitVerticalIn,
    kSwfSlideSplitVerticalOut,
    kSwfSlideStripsLeftDown,
    kSwfSlideStripsLeftUp,
    kSwfSlideStripsRightDown,
    kSwfSlideStripsRightUp,
    kSwfSlideWedge,
    kSwfSlideWheel1Spoke,
    kSwfSlideWheel2Spoke,
    kSwfSlideWheel3Spoke,
    kSwfSlideWheel4Spoke,
    kSwfSlideWheel8Spoke,
    kSwfSlideWipeUp,
    kSwfSlideRandmon,
};

// The clip effect in progress, as the page player holds it.
struct SwfClipEffectState {
    bool active = false;
    int kind = kSwfClipMaskNone;  // SwfClipMaskKind
    std::string clip;             // instance name of the clip under the mask
    float progress = 0;           // 0 to 1
};

// The slide transition in progress, as the page player holds it.
struct SwfSlideTransitionState {
    bool running = false;
    int type = kSwfSlideNone;  // SwfSlideTransitionType
    float progress = 0;        // 0 to 1
    int tick = 0;              // tick of the step transition, 0 to 16
    int red = 0, green = 0, blue = 0;  // background colour, 0-255
};

// Where the effects draw. Cover drawing is in the kit's projection, whose
// units are the movie's twips.
class SwfEffectCanvas {
public:
    // x minimum, y minimum, x maximum, y maximum of the movie's frame (twips).
    virtual void GetFrameRect(float out[4]) = 0;
    // Texturing off, blending with source alpha and one minus source alpha,
    // the colour (0-255 each) with alpha 255.
    virtual void BeginCover(int red, int green, int blue) = 0;
    // The axis-aligned rectangle between the corners, in the current colour:
    // a triangle strip of (x0, y0), (x1, y0), (x0, y1), (x1, y1) at z = 0.
    virtual void FillRect(float x0, float y0, float x1, float y1) = 0;
    // A triangle strip of vertexCount vertices, two floats (x, y) each.
    virtual void DrawFan(const float* xy, int vertexCount) = 0;

    // Clip masks of the movie instance, by clip instance name.
    // Left, top, right, bottom; false when the clip is not found.
    virtual bool GetClipRegion(const std::string& clip, float out[4]) = 0;
    virtual void ClearClipMask(const std::string& clip) = 0;
    // floatCount 6 (a triangle), 8 (a rectangle in FillRect's strip order)
    // or 20 (a ten-point strip).
    virtual void AddClipMask(const std::string& clip, const float* points, int floatCount) = 0;

protected:
    ~SwfEffectCanvas() = default;
};

// The real canvas: the movie instance's frame and named clips, and drawing
// with ES 1.1 into the current context (call between the kit's begin and
// end of a frame).
class CSwfGlEffectCanvas final : public SwfEffectCanvas {
public:
    explicit CSwfGlEffectCanvas(CSwfMovie& movie) : m_movie(movie) {}

    void GetFrameRect(float out[4]) override;
    void BeginCover(int red, int green, int blue) override;
    void FillRect(float x0, float y0, float x1, float y1) override;
    void DrawFan(const float* xy, int vertexCount) override;
    bool GetClipRegion(const std::string& clip, float out[4]) override;
    void ClearClipMask(const std::string& clip) override;
    void AddClipMask(const std::string& clip, const float* points, int floatCount) override;

private:
    CSwfMovie& m_movie;
};

// After the kit has begun its frame, before the movie is displayed.
void DrawClipMasks(const SwfClipEffectState& effect, SwfEffectCanvas& canvas);
// After the movie is displayed, before the kit ends its frame.
void DrawSlideTransition(const SwfSlideTransitionState& slide, SwfEffectCanvas& canvas);

// The same over a movie instance with the real canvas.
void DrawClipMasks(const SwfClipEffectState& effect, CSwfMovie& movie);
void DrawSlideTransition(const SwfSlideTransitionState& slide, CSwfMovie& movie);

// The dissolve order: a fixed permutation of the cells 0 to 1023 of a 32 by
// 32 grid (cell h in column h % 32, row h / 32). Batch r of a dissolve uses
// the 32 entries from position 32 (r + 1).
const std::array<uint16_t, 1024>& SwfDissolveOrder();

// Whole sixteenths of a fraction, truncated: the batches, strips or sectors
// an effect draws at that progress.
inline int SwfSixteenths(float fraction)
{
    return static_cast<int>(16 * fraction);
}
