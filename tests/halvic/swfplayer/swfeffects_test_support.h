// What the effect tests share: a canvas that records every call (and, given
// an inner canvas, passes them on), and the area its geometry covers.
#pragma once

#include "swfeffects.h"

#include <array>
#include <string>
#include <vector>

using Floats = std::vector<float>;

class RecordingCanvas : public SwfEffectCanvas {
public:
    struct Mask {
        std::string clip;
        Floats points;
    };

    // Without an inner canvas the frame and the clip region are these.
    explicit RecordingCanvas(SwfEffectCanvas* inner = nullptr) : m_inner(inner) {}
    std::array<float, 4> frame{200, 100, 6600, 4900};
    std::array<float, 4> region{800, 480, 5600, 4320};
    bool clipFound = true;

    int frameQueries = 0;
    std::vector<std::array<int, 3>> covers;
    std::vector<std::array<float, 4>> rects;
    std::vector<Floats> fans;
    std::vector<std::string> regionQueries;
    std::vector<std::string> clears;
    std::vector<Mask> masks;

    void GetFrameRect(float out[4]) override;
    void BeginCover(int red, int green, int blue) override;
    void FillRect(float x0, float y0, float x1, float y1) override;
    void DrawFan(const float* xy, int vertexCount) override;
    bool GetClipRegion(const std::string& clip, float out[4]) override;
    void ClearClipMask(const std::string& clip) override;
    void AddClipMask(const std::string& clip, const float* points, int floatCount) override;

    // Whether the point lies strictly inside a rectangle or fan drawn.
    bool Covers(float x, float y) const;
    // Whether it lies strictly inside a mask polygon of the clip.
    bool InMask(const std::string& clip, float x, float y) const;

private:
    SwfEffectCanvas* m_inner;
};

// Strictly inside one of the triangles of a strip (x, y pairs).
bool InStrip(const Floats& strip, float x, float y);
