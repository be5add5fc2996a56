/*
 * Turns a shape into flat lists of x, y triangle corners, one list for each fill and line style.
 * Every path is flattened once, and its polyline is handed to the fills it borders and to Stroke.
 * When all paths are gathered, Chain links each fill's pieces into contours and the GLU
 * tessellator cuts them into triangles. Path style indexes are used unchecked, so they must be 0
 * or lie within the shape's lists, as the shape parser ensures.
 */
#include "swftessellate.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

namespace {

using Point = std::pair<float, float>;
using Polyline = std::vector<Point>;

// Quadratic curves become runs of straight pieces about a pixel long.
void Flatten(const SwfPath& path, Polyline& out)
{
    float x = path.startX, y = path.startY;
    out.push_back({x, y});
    for (const SwfEdge& edge : path.edges) {
        if (edge.curve) {
            // The way through the control point is never shorter than the curve, so the piece
            // count errs towards more. A length of 200 gives 10 pieces.
            const float length = std::hypot(edge.controlX - x, edge.controlY - y) + std::hypot(edge.x - edge.controlX, edge.y - edge.controlY);
            const int pieces = std::clamp(static_cast<int>(length / 20.0f), 2, 64);
            // The start point is already in the list, so i begins at 1. At the last piece u is 0
            // and the point is exactly the edge's end, which Chain relies on when it compares
            // ends.
            for (int i = 1; i <= pieces; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(pieces);
                const float u = 1 - t;
                out.push_back({u * u * x + 2 * u * t * edge.controlX + t * t * edge.x,
                    u * u * y + 2 * u * t * edge.controlY + t * t * edge.y});
            }
        } else {
            out.push_back({edge.x, edge.y});
        }
        x = edge.x;
        y = edge.y;
    }
}

// Joins the pieces of one fill end to end into closed contours (direction
// does not matter under the even-odd rule). A piece left open is closed
// by the tessellator.
std::vector<Polyline> Chain(std::vector<Polyline> pieces)
{
    // Ends are looked up by exact float equality, so two pieces join only where their coordinates
    // are identical.
    std::multimap<Point, size_t> byEnd;  // both ends of every piece
    for (size_t i = 0; i < pieces.size(); ++i) {
        byEnd.emplace(pieces[i].front(), i);
        byEnd.emplace(pieces[i].back(), i);
    }
    std::vector<bool> used(pieces.size(), false);
    std::vector<Polyline> contours;
    for (size_t start = 0; start < pieces.size(); ++start) {
        if (used[start])
            continue;
        used[start] = true;
        Polyline contour = pieces[start];
        // A piece that closes on itself skips this loop and becomes a contour alone.
        while (contour.front() != contour.back()) {
            auto [from, to] = byEnd.equal_range(contour.back());
            size_t next = pieces.size();
            // The range also holds the contour's own pieces, since both ends of each are listed,
            // so used ones are passed over.
            for (auto it = from; it != to; ++it) {
                if (!used[it->second]) {
                    next = it->second;
                    break;
                }
            }
            if (next == pieces.size())
                break;
            used[next] = true;
            Polyline piece = pieces[next];
            // The piece may have matched by its far end. For a contour ending at B, a piece
            // running C to B is turned round, and then only C is added because B is already there.
            if (piece.front() != contour.back())
                std::reverse(piece.begin(), piece.end());
            contour.insert(contour.end(), piece.begin() + 1, piece.end());
        }
        contours.push_back(std::move(contour));
    }
    return contours;
}

// Passed to GLU as the polygon data, so the callbacks can reach the output list and the vertices
// without globals. GLU keeps pointers to the vertices until the polygon ends; push_back on a deque
// leaves those valid, where a vector could move its elements.
struct TessState {
    std::vector<float>* out = nullptr;
    std::deque<std::array<GLdouble, 3>> vertices;  // stable storage for the tessellator
};

// The primitive type can be ignored, because with an edge flag callback set GLU emits only
// separate triangles, never fans or strips.
void APIENTRY OnBegin(GLenum, void*) {}
void APIENTRY OnEdgeFlag(GLboolean, void*) {}  // asks for plain triangles
void APIENTRY OnEnd(void*) {}
void APIENTRY OnError(GLenum, void*) {}

void APIENTRY OnVertex(void* vertex, void* data)
{
    auto* state = static_cast<TessState*>(data);
    const auto* v = static_cast<const GLdouble*>(vertex);
    state->out->push_back(static_cast<float>(v[0]));
    state->out->push_back(static_cast<float>(v[1]));
}

// Called where contours cross or points coincide and a new vertex is needed. It is stored with the
// others because GLU hands it back to OnVertex later.
void APIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** result, void* data)
{
    auto* state = static_cast<TessState*>(data);
    state->vertices.push_back({coords[0], coords[1], coords[2]});
    *result = state->vertices.back().data();
}

void Tessellate(GLUtesselator* tess, const std::vector<Polyline>& contours, std::vector<float>& out)
{
    TessState state;
    state.out = &out;
    for (const Polyline& contour : contours) {
        for (const Point& p : contour) {
            state.vertices.push_back({p.first, p.second, 0});
        }
    }
    gluTessBeginPolygon(tess, &state);
    size_t at = 0;
    for (const Polyline& contour : contours) {
        gluTessBeginContour(tess);
        // GLU closes contours itself, so a repeated last point is left out. A, B, C, A submits
        // three points, but at still moves on by four to stay in step with the stored vertices.
        const size_t count = contour.size() > 1 && contour.front() == contour.back() ? contour.size() - 1 : contour.size();
        for (size_t i = 0; i < count; ++i)
            gluTessVertex(tess, state.vertices[at + i].data(), state.vertices[at + i].data());
        gluTessEndContour(tess);
        at += contour.size();
    }
    gluTessEndPolygon(tess);
    // A triangle is three x, y pairs, or six floats.
    if (out.size() % 6 != 0)
        out.clear();  // a tessellator error left half a triangle
}

// Draws every segment as its own rectangle of two triangles, lengthened by half the width at both
// ends so that neighbours overlap at corners. Width 40 from (0, 0) to (100, 0) covers x from -20
// to 120 and y from -20 to 20.
void Stroke(const Polyline& line, float width, std::vector<float>& out)
{
    const float half = std::max(width, 20.0f) / 2;  // at least a pixel wide
    for (size_t i = 1; i < line.size(); ++i) {
        const auto [x0, y0] = line[i - 1];
        const auto [x1, y1] = line[i];
        const float length = std::hypot(x1 - x0, y1 - y0);
        // A segment without length has no direction, and the divisions below would be by zero.
        if (length == 0)
            continue;
        const float nx = -(y1 - y0) / length * half, ny = (x1 - x0) / length * half;
        const float ex = (x1 - x0) / length * half, ey = (y1 - y0) / length * half;  // square caps join the pieces
        const float ax = x0 - ex, ay = y0 - ey, bx = x1 + ex, by = y1 + ey;
        out.insert(out.end(), {ax + nx, ay + ny, bx + nx, by + ny, ax - nx, ay - ny,
                                 bx + nx, by + ny, bx - nx, by - ny, ax - nx, ay - ny});
    }
}

} // namespace

SwfMesh SwfTessellate(const SwfShape& shape)
{
    SwfMesh mesh;
    // Sized to match the shape's lists so that a style's index also finds its triangles; an unused
    // style keeps an empty list.
    mesh.fills.resize(shape.fills.size());
    mesh.lines.resize(shape.lines.size());
    std::vector<std::vector<Polyline>> pieces(shape.fills.size());
    for (const SwfPath& path : shape.paths) {
        if (path.edges.empty())
            continue;
        Polyline line;
        Flatten(path, line);
        if (path.fill0 > 0)
            pieces[path.fill0 - 1].push_back(line);
        if (path.fill1 > 0 && path.fill1 != path.fill0)
            pieces[path.fill1 - 1].push_back(line);
        if (path.line > 0)
            Stroke(line, shape.lines[path.line - 1].width, mesh.lines[path.line - 1]);
    }
    GLUtesselator* tess = gluNewTess();
    // The strokes need no tessellator, so the mesh still carries them when GLU can't supply one.
    if (!tess)
        return mesh;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(OnEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(OnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(OnError));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(OnEdgeFlag));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // All points lie in the z = 0 plane, so the normal is given instead of being worked out from
    // the points.
    gluTessNormal(tess, 0, 0, 1);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].empty())
            Tessellate(tess, Chain(std::move(pieces[i])), mesh.fills[i]);
    }
    gluDeleteTess(tess);
    return mesh;
}
