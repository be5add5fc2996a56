/*
 * Builds a movie's display list from the first frame of its definition, lets the caller change
 * named clips in it, and frames its drawing with GL state. Advance fills m_root by running the
 * frame's controls, and a placed sprite gets child objects from its own first frame in the same
 * way. The named-clip methods then work on m_root until it is drawn. BeginFrame, Display and
 * EndFrame belong together in that order, since the first saves state that the last puts back,
 * while CSwfMovieGl does the drawing itself.
 */
#include "swfmovie.h"

#include "swfdisplayobject.h"
#include "swfkit.h"
#include "swflimits.h"
#include "swfmoviegl.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using DisplayList = std::map<int, std::unique_ptr<CSwfMovie::Object>>;

// What building a display list may still place: a sprite that places
// itself several times would otherwise grow without bound.
struct Budget {
    // One budget serves a whole Advance, nested sprites included. An object that is later removed
    // or replaced does not give its share back.
    size_t objects = swflimits::kMaxDisplayObjects;
};

// Declared early because ApplyFrame, ApplyPlace and BuildChildren call each other in a circle.
void ApplyFrame(const CSwfMovieDef& def, const SwfFrame& frame, DisplayList& list, int nesting, SwfColor* background,
    Budget& budget);

// Rebuilds the children from the sprite's first frame; any other character is left without
// children. The nesting limit ends the recursion of a sprite that contains itself, and the budget
// bounds how widely it can branch.
void BuildChildren(const CSwfMovieDef& def, CSwfMovie::Object& object, int nesting, Budget& budget)
{
    object.children.clear();
    const auto* sprite = object.character ? std::get_if<SwfSprite>(object.character) : nullptr;
    if (sprite && !sprite->frames.empty() && nesting < swflimits::kMaxDisplayNesting)
        ApplyFrame(def, sprite->frames.front(), object.children, nesting + 1, nullptr, budget);
}

// Handles one place control. Without the move flag a new object takes the depth, replacing what
// was there; with it the object at that depth is changed, and fields the control does not carry
// keep their values.
void ApplyPlace(const CSwfMovieDef& def, const SwfPlace& place, DisplayList& list, int nesting, Budget& budget)
{
    auto found = list.find(place.depth);
    CSwfMovie::Object* object = found == list.end() ? nullptr : found->second.get();
    if (!place.move || !object) {
        if (!place.hasCharacter || budget.objects == 0)
            return;  // a move of an empty depth, or the movie is full
        --budget.objects;
        auto fresh = std::make_unique<CSwfMovie::Object>();
        object = fresh.get();
        list[place.depth] = std::move(fresh);
    }
    object->depth = place.depth;
    // A move that names the same character keeps the existing children. The second test covers a
    // new object and one whose character was not found before.
    if (place.hasCharacter && (object->characterId != place.characterId || !object->character)) {
        object->characterId = place.characterId;
        // Points into the definition, which is why the movie must hold a reference for as long as
        // its objects live.
        object->character = def.Find(place.characterId);
        BuildChildren(def, *object, nesting, budget);
    }
    if (place.hasMatrix)
        object->matrix = place.matrix;
    if (place.hasCxform)
        object->cxform = place.cxform;
    if (place.hasRatio)
        object->ratio = place.ratio;
    if (place.hasName)
        object->name = place.name;
    if (place.hasClipDepth)
        object->clipDepth = place.clipDepth;
}

void ApplyFrame(const CSwfMovieDef& def, const SwfFrame& frame, DisplayList& list, int nesting, SwfColor* background,
    Budget& budget)
{
    for (const SwfControl& control : frame) {
        switch (control.kind) {
        case SwfControl::Kind::Place:
            ApplyPlace(def, control.place, list, nesting, budget);
            break;
        case SwfControl::Kind::Remove:
            list.erase(control.removeDepth);
            break;
        case SwfControl::Kind::Background:
            // Null for sprites, so a background control inside one cannot change the page's
            // colour.
            if (background)
                *background = control.background;
            break;
        }
    }
}

struct Box {
    // Starts inside out, so the first point added sets all four sides.
    float left = std::numeric_limits<float>::max(), top = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest(), bottom = std::numeric_limits<float>::lowest();
    // Looking at x is enough, because Add updates both axes together.
    bool Empty() const { return left > right; }
    void Add(float x, float y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// Adds all four corners, because a rotation or skew can make any of them the outermost.
void AddTransformed(Box& box, const SwfMatrix& m, float x0, float y0, float x1, float y1)
{
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
        box.Add(m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty);
}

// Gives the matrix that applies inner first and then outer. With an outer scale of 2 and an inner
// translation of 100, the result translates by 200.
SwfMatrix Concat(const SwfMatrix& outer, const SwfMatrix& inner)
{
    SwfMatrix m;
    m.a = outer.a * inner.a + outer.c * inner.b;
    m.b = outer.b * inner.a + outer.d * inner.b;
    m.c = outer.a * inner.c + outer.c * inner.d;
    m.d = outer.b * inner.c + outer.d * inner.d;
    m.tx = outer.a * inner.tx + outer.c * inner.ty + outer.tx;
    m.ty = outer.b * inner.tx + outer.d * inner.ty + outer.ty;
    return m;
}

// The object's bounds under the given matrix (which includes its own).
void Bounds(const CSwfMovie::Object& object, const SwfMatrix& m, Box& box, int nesting)
{
    if (!object.character)
        return;
    auto addRect = [&](const SwfRect& r) {
        AddTransformed(box, m, static_cast<float>(r.xMin), static_cast<float>(r.yMin), static_cast<float>(r.xMax),
            static_cast<float>(r.yMax));
    };
    if (const auto* shape = std::get_if<SwfShape>(object.character)) {
        addRect(shape->bounds);
    } else if (const auto* text = std::get_if<SwfText>(object.character)) {
        AddTransformed(box, Concat(m, text->matrix), static_cast<float>(text->bounds.xMin),
            static_cast<float>(text->bounds.yMin), static_cast<float>(text->bounds.xMax),
            static_cast<float>(text->bounds.yMax));
    } else if (const auto* bitmap = std::get_if<SwfBitmap>(object.character)) {
        // A bitmap placed directly measures 20 twips per pixel, so 50 pixels reach 1000 twips.
        // DrawCharacter uses the same size.
        AddTransformed(box, m, 0, 0, static_cast<float>(bitmap->width) * 20, static_cast<float>(bitmap->height) * 20);
    } else if (std::holds_alternative<SwfSprite>(*object.character) && nesting < swflimits::kMaxDisplayNesting) {
        // Visibility and clip depths are not looked at, so a hidden child still widens the box.
        for (const auto& [depth, child] : object.children)
            Bounds(*child, Concat(m, child->matrix), box, nesting + 1);
    }
}

void ToState(const CSwfMovie::Object& object, SwfClipState& state)
{
    state.depth = object.depth;
    const SwfCxform& c = object.cxform;
    // Pairs multiply and add for each channel, the layout of SwfClipState; SetClipState takes it
    // apart again. The two must change together.
    const float cx[8] = {c.rMul, c.rAdd, c.gMul, c.gAdd, c.bMul, c.bAdd, c.aMul, c.aAdd};
    std::copy(std::begin(cx), std::end(cx), state.cxform);
    const SwfMatrix& m = object.matrix;
    const float matrix[6] = {m.a, m.b, m.tx, m.c, m.d, m.ty};
    std::copy(std::begin(matrix), std::end(matrix), state.matrix);
    state.ratio = object.ratio;
    state.clipDepth = object.clipDepth;
}

} // namespace

CSwfMovie* CSwfMovie::Create(CSwfMovieDef* def)
{
    return def ? new CSwfMovie(def) : nullptr;
}

CSwfMovie::CSwfMovie(CSwfMovieDef* def) : m_def(def), m_gl(std::make_unique<CSwfMovieGl>(*def))
{
    // Keeps the definition alive, since the objects and m_gl refer to data inside it.
    m_def->AddRef();
}

CSwfMovie::~CSwfMovie()
{
    // The order matters: the objects and the GL caches refer to the definition, so both go before
    // the reference that may free it.
    m_root.clear();
    m_gl.reset();  // textures of the current context
    m_def->DropRef();
}

void CSwfMovie::DropRef()
{
    // The movie deletes itself here, so the caller must not touch it after dropping the last
    // reference.
    if (--m_refs == 0)
        delete this;
}

void CSwfMovie::Advance(float)
{
    if (m_advanced)
        return;
    m_advanced = true;
    Budget budget;
    // A background control in the frame overwrites m_background, so a colour from
    // SetBackgroundColor lasts only when it is set after the first Advance.
    if (!m_def->Frames().empty())
        ApplyFrame(*m_def, m_def->Frames().front(), m_root, 0, &m_background, budget);
}

void CSwfMovie::SetDisplayViewport(int x, int y, int width, int height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
}

void CSwfMovie::SetBackgroundColor(SwfColor color)
{
    m_background = color;
}

void CSwfMovie::GetFrameRect(float out[4]) const
{
    const SwfRect& frame = m_def->Frame();
    out[0] = static_cast<float>(frame.xMin);
    out[1] = static_cast<float>(frame.yMin);
    out[2] = static_cast<float>(frame.xMax);
    out[3] = static_cast<float>(frame.yMax);
}

// Each of the three drawing calls does nothing without a render handler. Installing or removing
// one between BeginFrame and EndFrame would leave the matrix stacks unbalanced.
void CSwfMovie::BeginFrame()
{
    if (!SwfGetRenderHandler())
        return;
    glGetIntegerv(GL_VIEWPORT, m_savedViewport);
    int x = m_viewport[0], y = m_viewport[1], w = m_viewport[2], h = m_viewport[3];
    // With no usable viewport set, the size of the GL viewport in force is taken.
    if (w <= 0 || h <= 0) {
        x = y = 0;
        w = m_savedViewport[2];
        h = m_savedViewport[3];
    }
    // The viewport is given from the top of the drawing; GL counts from the bottom.
    const int framebufferHeight = m_savedViewport[1] + m_savedViewport[3];
    // In a framebuffer 800 high, y 100 with height 200 becomes 800 - 100 - 200 = 500.
    glViewport(x, framebufferHeight - y - h, w, h);
    float f[4];
    GetFrameRect(f);
    float left = f[0], top = f[1], right = f[2], bottom = f[3];
    const float fw = right - left, fh = bottom - top;
    if (SwfGetKeepAspect() && fw > 0 && fh > 0 && w > 0 && h > 0) {
        // The smaller scale fits the whole frame, and the other axis shows more than the frame. A
        // 2000 by 1000 twip frame in a 100 by 100 viewport gets scale 0.05 and an extent of 2000
        // by 2000, so top moves to -500 and bottom to 1500.
        const float scale = std::min(static_cast<float>(w) / fw, static_cast<float>(h) / fh);
        const float ew = static_cast<float>(w) / scale, eh = static_cast<float>(h) / scale;
        left -= (ew - fw) / 2;
        right = left + ew;
        top -= (eh - fh) / 2;
        bottom = top + eh;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Equal sides are an error to glOrthof, so a frame without area keeps the identity. Passing
    // bottom before top makes y grow downward, as in the movie.
    if (right > left && bottom > top)
        glOrthof(left, right, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(m_background.r / 255.0f, m_background.g / 255.0f, m_background.b / 255.0f, 1);
    // Fills the frame itself and not the widened range, so the strips beside a frame of another
    // aspect keep what was there. Blending is still off, which writes the colour with full alpha.
    m_gl->FillRect(f[0], f[1], f[2], f[3]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void CSwfMovie::Display()
{
    if (!SwfGetRenderHandler())
        return;
    glClearStencil(0);
    // The clear gives each pixel level 0, and the EQUAL 0 test below lets drawing through until a
    // clip layer or mask changes it.
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // The page stays opaque where its background was painted: blending
    // changes colour only.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    m_gl->DrawList(m_root, {}, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
}

void CSwfMovie::EndFrame()
{
    if (!SwfGetRenderHandler())
        return;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_STENCIL_TEST);
}

CSwfMovie::Object* CSwfMovie::FindNamed(const std::string& name)
{
    // An empty name would otherwise match an object that was never given one.
    if (name.empty())
        return nullptr;
    // Runs in depth order and looks at the root only: of two clips with the same name the lower
    // depth wins, and clips inside sprites are not found.
    for (auto& [depth, object] : m_root) {
        if (object->name == name)
            return object.get();
    }
    return nullptr;
}

const SwfClipState* CSwfMovie::GetClipState(const std::string& name)
{
    const Object* object = FindNamed(name);
    if (!object)
        return nullptr;
    // The result lives in the movie and is overwritten by the next successful call, so a caller
    // that keeps several states must copy them.
    ToState(*object, m_scratch);
    return &m_scratch;
}

void CSwfMovie::SetClipState(const std::string& name, const SwfClipState& state)
{
    Object* object = FindNamed(name);
    if (!object)
        return;
    const float* c = state.cxform;
    // Sorts the pairs into four multiplies and then four adds. The state's depth is not applied,
    // so the object stays where it is in the list.
    object->cxform = {c[0], c[2], c[4], c[6], c[1], c[3], c[5], c[7]};
    const float* m = state.matrix;
    object->matrix = {m[0], m[1], m[3], m[4], m[2], m[5]};
    object->ratio = state.ratio;
    object->clipDepth = state.clipDepth;
}

void CSwfMovie::SetClipVisible(const std::string& name, bool visible)
{
    if (Object* object = FindNamed(name))
        object->visible = visible;
}

bool CSwfMovie::GetClipRegion(const std::string& name, float out[4])
{
    const Object* object = FindNamed(name);
    if (!object)
        return false;
    Box box;
    Bounds(*object, object->matrix, box, 0);
    // A clip that exists but has nothing to measure answers true with a zero rectangle; false is
    // kept for an unknown name.
    if (box.Empty()) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return true;
    }
    out[0] = box.left;
    out[1] = box.top;
    out[2] = box.right;
    out[3] = box.bottom;
    return true;
}

void CSwfMovie::ClearClipMask(const std::string& name)
{
    if (Object* object = FindNamed(name))
        object->maskTriangles.clear();
}

void CSwfMovie::AddClipMask(const std::string& name, const float* points, int count)
{
    Object* object = FindNamed(name);
    // Other counts are ignored without a message, as is a polygon beyond the limit. Several
    // polygons on one clip add up to one mask.
    if (!object || !points || (count != 6 && count != 8 && count != 20) ||
        object->maskTriangles.size() >= swflimits::kMaxMaskPolygons)
        return;
    // Triangles from the strip (a triangle is a strip of three points).
    std::vector<float> triangles;
    // Each point from the third on closes a triangle with the two before it: 8 floats are 4 points
    // and 2 triangles, 20 floats are 10 points and 8 triangles.
    for (int i = 0; i + 2 < count / 2; ++i)
        triangles.insert(triangles.end(), {points[i * 2], points[i * 2 + 1], points[i * 2 + 2], points[i * 2 + 3],
                                              points[i * 2 + 4], points[i * 2 + 5]});
    object->maskTriangles.push_back(std::move(triangles));
}
