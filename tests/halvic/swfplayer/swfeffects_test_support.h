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

private:
    SwfEffectCanvas* m_inner;
};

// Which sample points of a picture lie strictly inside the geometry added:
// the picture is width x height pixels and shows twipsX by twipsY twips per
// pixel; each pixel has five points, its centre and four 0.4 pixel away
// diagonally, so a pixel whose points disagree has an edge passing near it.
class SampleGrid {
public:
    static constexpr int kSamples = 5;

    SampleGrid(int width, int height, float twipsX, float twipsY);
    void AddBox(float x0, float y0, float x1, float y1);
    // The triangles of a strip of x, y pairs.
    void AddStrip(const Floats& strip);
    // The rectangles and fans drawn on a canvas.
    void AddCovers(const RecordingCanvas& canvas);
    // The mask polygons a canvas gave a clip.
    void AddMasks(const RecordingCanvas& canvas, const std::string& clip);

    bool Inside(int x, int y, int sample) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    void AddTriangle(const float* a, const float* b, const float* c);
    void Point(int x, int y, int sample, float& px, float& py) const;

    int m_width, m_height;
    float m_twipsX, m_twipsY;
    std::vector<bool> m_inside;  // (y * width + x) * kSamples + sample
};
