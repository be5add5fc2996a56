/*
 * Records each canvas call and hands it to an inner canvas when there is one, so a test can check
 * the exact geometry and, with a drawing canvas inside, see the same geometry on screen. Covers
 * and InMask then answer point queries from the recorded lists, with InStrip doing the triangle
 * work. Records pile up over the object's life, so a drawing that is to be judged alone needs a
 * fresh canvas.
 */
#include "swfeffects_test_support.h"

#include <algorithm>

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
    // A vertex is two floats, so 3 vertices copy 6 floats.
    fans.emplace_back(xy, xy + 2 * vertexCount);
    if (m_inner)
        m_inner->DrawFan(xy, vertexCount);
}

bool RecordingCanvas::GetClipRegion(const std::string& clip, float out[4])
{
    regionQueries.push_back(clip);
    if (m_inner)
        return m_inner->GetClipRegion(clip, out);
    // When the clip is not found, out stays untouched.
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

bool RecordingCanvas::Covers(float x, float y) const
{
    for (const auto& r : rects) {
        // min and max accept corners in either order; the strict tests make a rectangle of zero
        // width cover nothing.
        if (std::min(r[0], r[2]) < x && x < std::max(r[0], r[2]) && std::min(r[1], r[3]) < y && y < std::max(r[1], r[3]))
            return true;
    }
    return std::any_of(fans.begin(), fans.end(), [&](const Floats& fan) { return InStrip(fan, x, y); });
}

bool RecordingCanvas::InMask(const std::string& clip, float x, float y) const
{
    return std::any_of(masks.begin(), masks.end(),
        [&](const Mask& mask) { return mask.clip == clip && InStrip(mask.points, x, y); });
}

namespace {
// Cross product whose sign tells on which side of the line a-b the point lies.
double Edge(double ax, double ay, double bx, double by, double x, double y)
{
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}
} // namespace

bool InStrip(const Floats& strip, float x, float y)
{
    // Written as i + 5 so that a strip under three vertices cannot wrap the unsigned size.
    for (size_t i = 0; i + 5 < strip.size(); i += 2) {
        const double e0 = Edge(strip[i], strip[i + 1], strip[i + 2], strip[i + 3], x, y);
        const double e1 = Edge(strip[i + 2], strip[i + 3], strip[i + 4], strip[i + 5], x, y);
        const double e2 = Edge(strip[i + 4], strip[i + 5], strip[i], strip[i + 1], x, y);
        // Both windings count, since winding alternates along a strip. The three values sum to
        // twice the triangle's signed area, so a flat triangle cannot match.
        if ((e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0))
            return true;
    }
    return false;
}
