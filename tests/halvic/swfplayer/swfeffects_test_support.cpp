#include "swfeffects_test_support.h"

#include <algorithm>
#include <cmath>

void RecordingCanvas::GetFrameRect(float out[4])
{
    ++frameQueries;
    if (m_inner)
        m_inner->GetFrameRect(out);
    else
        std::copy(frame.begin(), frame.end(), out);
}

void RecordingCanvas::BeginCover(int red, int green, int blue)
{
    covers.push_back({red, green, blue});
    if (m_inner)
        m_inner->BeginCover(red, green, blue);
}

void RecordingCanvas::FillRect(float x0, float y0, float x1, float y1)
{
    rects.push_back({x0, y0, x1, y1});
    if (m_inner)
        m_inner->FillRect(x0, y0, x1, y1);
}

void RecordingCanvas::DrawFan(const float* xy, int vertexCount)
{
    fans.emplace_back(xy, xy + 2 * vertexCount);
    if (m_inner)
        m_inner->DrawFan(xy, vertexCount);
}

bool RecordingCanvas::GetClipRegion(const std::string& clip, float out[4])
{
    regionQueries.push_back(clip);
    if (m_inner)
        return m_inner->GetClipRegion(clip, out);
    if (clipFound)
        std::copy(region.begin(), region.end(), out);
    return clipFound;
}

void RecordingCanvas::ClearClipMask(const std::string& clip)
{
    clears.push_back(clip);
    if (m_inner)
        m_inner->ClearClipMask(clip);
}

void RecordingCanvas::AddClipMask(const std::string& clip, const float* points, int floatCount)
{
    masks.push_back({clip, Floats(points, points + floatCount)});
    if (m_inner)
        m_inner->AddClipMask(clip, points, floatCount);
}

namespace {
constexpr float kOffsets[SampleGrid::kSamples][2] = {{0.5f, 0.5f}, {0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}};

double Edge(const float* a, const float* b, float x, float y)
{
    return (double(b[0]) - a[0]) * (double(y) - a[1]) - (double(b[1]) - a[1]) * (double(x) - a[0]);
}
} // namespace

SampleGrid::SampleGrid(int width, int height, float twipsX, float twipsY)
    : m_width(width), m_height(height), m_twipsX(twipsX), m_twipsY(twipsY),
      m_inside(static_cast<size_t>(width) * static_cast<size_t>(height) * kSamples, false)
{
}

void SampleGrid::Point(int x, int y, int sample, float& px, float& py) const
{
    px = (static_cast<float>(x) + kOffsets[sample][0]) * m_twipsX;
    py = (static_cast<float>(y) + kOffsets[sample][1]) * m_twipsY;
}

bool SampleGrid::Inside(int x, int y, int sample) const
{
    return m_inside[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * kSamples +
        static_cast<size_t>(sample)];
}

void SampleGrid::AddBox(float x0, float y0, float x1, float y1)
{
    const float a[2] = {x0, y0}, b[2] = {x1, y0}, c[2] = {x0, y1}, d[2] = {x1, y1};
    AddTriangle(a, b, c);
    AddTriangle(b, c, d);
}

void SampleGrid::AddStrip(const Floats& strip)
{
    for (size_t i = 0; i + 5 < strip.size(); i += 2)
        AddTriangle(&strip[i], &strip[i + 2], &strip[i + 4]);
}

// Only the pixels under the triangle's bounds are visited.
void SampleGrid::AddTriangle(const float* a, const float* b, const float* c)
{
    const auto range = [](float v0, float v1, float v2, float scale, int limit, int& from, int& to) {
        from = std::max(0, static_cast<int>(std::floor(std::min({v0, v1, v2}) / scale)));
        to = std::min(limit - 1, static_cast<int>(std::ceil(std::max({v0, v1, v2}) / scale)));
    };
    int x0, x1, y0, y1;
    range(a[0], b[0], c[0], m_twipsX, m_width, x0, x1);
    range(a[1], b[1], c[1], m_twipsY, m_height, y0, y1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            for (int s = 0; s < kSamples; ++s) {
                float px, py;
                Point(x, y, s, px, py);
                const double e0 = Edge(a, b, px, py), e1 = Edge(b, c, px, py), e2 = Edge(c, a, px, py);
                if ((e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0))
                    m_inside[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * kSamples +
                        static_cast<size_t>(s)] = true;
            }
        }
    }
}

void SampleGrid::AddCovers(const RecordingCanvas& canvas)
{
    for (const auto& r : canvas.rects)
        AddBox(r[0], r[1], r[2], r[3]);
    for (const Floats& fan : canvas.fans)
        AddStrip(fan);
}

void SampleGrid::AddMasks(const RecordingCanvas& canvas, const std::string& clip)
{
    for (const auto& mask : canvas.masks) {
        if (mask.clip == clip)
            AddStrip(mask.points);
    }
}
