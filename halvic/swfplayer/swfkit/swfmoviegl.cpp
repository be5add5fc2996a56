/*
 * Draws a display list with fixed-function OpenGL ES, turning shapes into triangles and bitmaps
 * and gradients into textures, and keeping both for later frames. DrawList walks the objects by
 * depth, DrawObject applies matrix and colour, and DrawCharacter draws by kind, going back to
 * DrawList for a sprite. Clip layers and masks are drawn into the stencil, and m_level is the
 * value the stencil must have for colour to pass. While m_geometryOnly is set, the same path draws
 * bare coverage without textures. The GL context must be current for each call that draws, and the
 * stencil test must be on for clipping.
 */
#include "swfmoviegl.h"

#include "swflimits.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

namespace {

void MultMatrix(const SwfMatrix& m)
{
    // GL reads the array column by column, so x becomes a * x + c * y + tx and y becomes b * x + d
    // * y + ty.
    const GLfloat gl[16] = {m.a, m.b, 0, 0, m.c, m.d, 0, 0, 0, 0, 1, 0, m.tx, m.ty, 0, 1};
    glMultMatrixf(gl);
}

// Gives one transform that applies the child's and then the parent's, which is why the child's add
// is scaled as well. A child add of 100 under a parent with multiply 0.5 and add 10 becomes 60.
SwfCxform Compose(const SwfCxform& parent, const SwfCxform& child)
{
    SwfCxform out;
    out.rMul = child.rMul * parent.rMul;
    out.gMul = child.gMul * parent.gMul;
    out.bMul = child.bMul * parent.bMul;
    out.aMul = child.aMul * parent.aMul;
    out.rAdd = child.rAdd * parent.rMul + parent.rAdd;
    out.gAdd = child.gAdd * parent.gMul + parent.gAdd;
    out.bAdd = child.bAdd * parent.bMul + parent.bAdd;
    out.aAdd = child.aAdd * parent.aMul + parent.aAdd;
    return out;
}

float Channel(uint8_t value, float mul, float add)
{
    // Adds are on the 0 to 255 scale, so the division comes last: 200 with multiply 0.5 and add 30
    // is 130 / 255, about 0.51. Clamping follows the whole sum, so an add can bring back what a
    // multiply pushed too far.
    return std::clamp((static_cast<float>(value) * mul + add) / 255.0f, 0.0f, 1.0f);
}

void SetColor(const SwfColor& c, const SwfCxform& cx)
{
    glColor4f(Channel(c.r, cx.rMul, cx.rAdd), Channel(c.g, cx.gMul, cx.gAdd), Channel(c.b, cx.bMul, cx.bAdd),
        Channel(c.a, cx.aMul, cx.aAdd));
}

bool Invert(const SwfMatrix& m, SwfMatrix& out)
{
    const float det = m.a * m.d - m.b * m.c;
    // A matrix that flattens the plane has no inverse. DrawShape then leaves the fill out instead
    // of dividing by about zero.
    if (std::fabs(det) < 1e-12f)
        return false;
    out.a = m.d / det;
    out.b = -m.b / det;
    out.c = -m.c / det;
    out.d = m.a / det;
    // Undoes the translation through the inverted linear part, so a, b, c and d of the result must
    // be set first.
    out.tx = -(out.a * m.tx + out.c * m.ty);
    out.ty = -(out.b * m.tx + out.d * m.ty);
    return true;
}

// Gives the smallest power of two that is not below value: 100 gives 128, and 128 stays 128.
unsigned NextPowerOfTwo(int value)
{
    unsigned p = 1;
    while (p < static_cast<unsigned>(value))
        p <<= 1;
    return p;
}

// Needs at least one stop and expects them in rising order. Ratios outside the stops take the
// nearest end colour.
SwfColor GradientAt(const std::vector<SwfGradientStop>& stops, float ratio)
{
    if (ratio <= stops.front().ratio)
        return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (ratio <= stops[i].ratio) {
            const float span = static_cast<float>(stops[i].ratio - stops[i - 1].ratio);
            // With stops at 0 and 200, a ratio of 50 gives t = 0.25, so a channel going from 0 to
            // 80 becomes 20.
            const float t = span > 0 ? (ratio - stops[i - 1].ratio) / span : 1;
            auto mix = [t](uint8_t a, uint8_t b) {
                return static_cast<uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
            };
            const SwfColor& a = stops[i - 1].color;
            const SwfColor& b = stops[i].color;
            return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
        }
    }
    return stops.back().color;
}

void UploadTexture(GLuint name, int width, int height, const uint8_t* rgba, bool smooth)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The default minifying filter expects mipmaps. As none are uploaded, the texture would count
    // as incomplete and not be applied without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

// Needs the context that made the textures to be current. A cached name of 0 does no harm, because
// glDeleteTextures ignores it.
CSwfMovieGl::~CSwfMovieGl()
{
    for (const auto& [id, texture] : m_bitmaps)
        glDeleteTextures(1, &texture.name);
    for (const auto& [fill, name] : m_gradients)
        glDeleteTextures(1, &name);
}

// Tessellates a shape on first use and keeps the mesh under the shape's address. This holds as
// long as the definition keeps its shapes in place, which the movie's reference is there to
// ensure.
const SwfMesh& CSwfMovieGl::Mesh(const SwfShape& shape)
{
    auto found = m_meshes.find(&shape);
    if (found == m_meshes.end())
        found = m_meshes.emplace(&shape, SwfTessellate(shape)).first;
    return found->second;
}

// Draws separate triangles from x, y pairs in the current colour. When uv is given it must hold
// one pair for each vertex.
void CSwfMovieGl::DrawTriangles(const std::vector<float>& xy, const std::vector<float>* uv)
{
    if (xy.empty())
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    // GL keeps just the address and reads the vertices in glDrawArrays, so the vector must stay
    // unchanged until then.
    glVertexPointer(2, GL_FLOAT, 0, xy.data());
    if (uv) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, uv->data());
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(xy.size() / 2));
    // Left enabled, the array would make a later untextured draw read coordinates from memory that
    // may be gone.
    if (uv)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Uses the current colour and matrix, so the caller sets both. The four corners form a strip of
// two triangles.
void CSwfMovieGl::FillRect(float x0, float y0, float x1, float y1)
{
    const GLfloat strip[] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, strip);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Uploads a bitmap on first use and returns its name with the factors that turn bitmap pixels into
// texture coordinates. An id that is no bitmap is remembered too, so the search is not repeated on
// each draw.
unsigned CSwfMovieGl::BitmapTexture(uint16_t id, float& uScale, float& vScale, int& width, int& height)
{
    auto found = m_bitmaps.find(id);
    if (found == m_bitmaps.end()) {
        Texture texture;
        const SwfCharacter* character = m_def.Find(id);
        const auto* bitmap = character ? std::get_if<SwfBitmap>(character) : nullptr;
        if (bitmap && bitmap->width > 0) {
            // Power-of-two storage: ES 1.1 does not promise other sizes.
            const unsigned w = NextPowerOfTwo(bitmap->width), h = NextPowerOfTwo(bitmap->height);
            // A 100 by 60 bitmap is stored as 128 by 64. Column 100 repeats column 99 and row 60
            // repeats row 59, and the rest stays transparent.
            std::vector<uint8_t> padded(static_cast<size_t>(w) * h * 4, 0);
            for (int y = 0; y < bitmap->height; ++y) {
                const size_t row = static_cast<size_t>(bitmap->width) * 4;
                std::copy_n(&bitmap->rgba[static_cast<size_t>(y) * row], row, &padded[static_cast<size_t>(y) * w * 4]);
                // Repeat the last column and row so smoothing at the edge keeps the picture's colour.
                if (w > static_cast<unsigned>(bitmap->width))
                    std::copy_n(&bitmap->rgba[static_cast<size_t>(y) * row + row - 4], 4, &padded[(static_cast<size_t>(y) * w + static_cast<size_t>(bitmap->width)) * 4]);
            }
            // Copies from the padded rows, so the corner texel beside the repeated column is
            // filled as well.
            if (h > static_cast<unsigned>(bitmap->height))
                std::copy_n(&padded[static_cast<size_t>(bitmap->height - 1) * w * 4], static_cast<size_t>(w) * 4, &padded[static_cast<size_t>(bitmap->height) * w * 4]);
            glGenTextures(1, &texture.name);
            UploadTexture(texture.name, static_cast<int>(w), static_cast<int>(h), padded.data(), true);
            // The factor is per stored texel, not per bitmap width: the right edge of a bitmap 100
            // wide is 100 / 128 = 0.78125.
            texture.uScale = 1.0f / static_cast<float>(w);
            texture.vScale = 1.0f / static_cast<float>(h);
            texture.width = bitmap->width;
            texture.height = bitmap->height;
        }
        found = m_bitmaps.emplace(id, texture).first;
    }
    uScale = found->second.uScale;
    vScale = found->second.vScale;
    width = found->second.width;
    height = found->second.height;
    return found->second.name;
}

// Builds a gradient's texture once and finds it again by the address of the fill style, which
// therefore must not move while the cache lives.
unsigned CSwfMovieGl::GradientTexture(const SwfFillStyle& fill)
{
    auto found = m_gradients.find(&fill);
    if (found != m_gradients.end())
        return found->second;
    GLuint name = 0;
    glGenTextures(1, &name);
    constexpr int kSize = 128;
    std::vector<uint8_t> texels;
    if (fill.kind == SwfFillStyle::Kind::LinearGradient) {
        // One texel for each ratio from 0 to 255, so the horizontal coordinate alone picks the
        // colour.
        for (int i = 0; i < 256; ++i) {
            const SwfColor c = GradientAt(fill.stops, static_cast<float>(i));
            texels.insert(texels.end(), {c.r, c.g, c.b, c.a});
        }
        UploadTexture(name, 256, 1, texels.data(), true);
    } else {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Measures from texel centres on a square from -1 to 1, and the distance from the
                // middle becomes the ratio. Texel (127, 64) lies about 0.99 out and gets ratio
                // 253; corners beyond 1 take the last colour.
                const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
                const SwfColor c = GradientAt(fill.stops, std::min(1.0f, std::hypot(dx, dy)) * 255);
                texels.insert(texels.end(), {c.r, c.g, c.b, c.a});
            }
        }
        UploadTexture(name, kSize, kSize, texels.data(), true);
    }
    m_gradients.emplace(&fill, name);
    return name;
}

// Draws the fills in order and then the lines, so the lines lie on top. A glyph colour replaces
// the style of each fill, which is how text gets the colour of its record. The mesh lists run
// parallel to the shape's fills and lines.
void CSwfMovieGl::DrawShape(const SwfShape& shape, const SwfCxform& cx, const SwfColor* glyphColor)
{
    const SwfMesh& mesh = Mesh(shape);
    for (size_t i = 0; i < shape.fills.size(); ++i) {
        const std::vector<float>& xy = mesh.fills[i];
        if (xy.empty())
            continue;
        const SwfFillStyle& fill = shape.fills[i];
        // Mask geometry needs coverage alone, so gradient and bitmap fills are drawn flat and
        // cover their whole area, transparent parts included.
        if (m_geometryOnly || glyphColor || fill.kind == SwfFillStyle::Kind::Solid) {
            SetColor(glyphColor ? *glyphColor : fill.color, cx);
            DrawTriangles(xy);
            continue;
        }
        // The fill matrix leads from texture space to the shape, while the loop below goes from a
        // vertex back to its texture position.
        SwfMatrix inverse;
        if (!Invert(fill.matrix, inverse))
            continue;
        float uScale = 1, vScale = 1, offset = 0;
        GLuint texture = 0;
        if (fill.kind == SwfFillStyle::Kind::Bitmap) {
            int width = 0, height = 0;
            texture = BitmapTexture(fill.bitmapId, uScale, vScale, width, height);
            if (!texture)
                continue;  // a fill of a bitmap the page does not define shows nothing
        } else {
            texture = GradientTexture(fill);
            // Gradient space runs from -16384 to 16384, which this factor and the offset map to 0
            // to 1: 16384 / 32768 + 0.5 = 1. Positions beyond are clamped to the edge colour.
            uScale = vScale = 1.0f / 32768.0f;
            offset = 0.5f;
        }
        std::vector<float> uv(xy.size());
        for (size_t k = 0; k + 1 < xy.size(); k += 2) {
            const float x = xy[k], y = xy[k + 1];
            uv[k] = (inverse.a * x + inverse.c * y + inverse.tx) * uScale + offset;
            uv[k + 1] = (inverse.b * x + inverse.d * y + inverse.ty) * vScale + offset;
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Set again on each draw, because fills with different smoothing can share one bitmap
        // texture.
        const GLint filter = fill.smooth ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Multiply terms act through the vertex colour; add terms are not applied to textured fills.
        glColor4f(std::clamp(cx.rMul, 0.0f, 1.0f), std::clamp(cx.gMul, 0.0f, 1.0f), std::clamp(cx.bMul, 0.0f, 1.0f),
            std::clamp(cx.aMul, 0.0f, 1.0f));
        DrawTriangles(xy, &uv);
        // Texturing is off between draws; the flat colour paths rely on that.
        glDisable(GL_TEXTURE_2D);
    }
    for (size_t i = 0; i < shape.lines.size(); ++i) {
        if (mesh.lines[i].empty())
            continue;
        SetColor(shape.lines[i].color, cx);
        DrawTriangles(mesh.lines[i]);
    }
}

void CSwfMovieGl::DrawCharacter(const SwfCharacter& character, const CSwfMovie::Object& object, const SwfCxform& cx,
    int nesting)
{
    if (const auto* shape = std::get_if<SwfShape>(&character)) {
        DrawShape(*shape, cx, nullptr);
    } else if (const auto* sprite = std::get_if<SwfSprite>(&character)) {
        (void)sprite;
        // Keeps to the limit BuildChildren uses, so drawing goes as deep as the display list was
        // built.
        if (nesting < swflimits::kMaxDisplayNesting)
            DrawList(object.children, cx, nesting + 1);
    } else if (const auto* text = std::get_if<SwfText>(&character)) {
        glPushMatrix();
        MultMatrix(text->matrix);
        for (const SwfTextRecord& record : text->records) {
            const SwfCharacter* fontCharacter = m_def.Find(record.fontId);
            const auto* font = fontCharacter ? std::get_if<SwfFont>(fontCharacter) : nullptr;
            if (!font)
                continue;
            // Glyph outlines are in font units: a height of 240 with 1024 units per em scales them
            // by about 0.234.
            const float scale = static_cast<float>(record.height) / font->unitsPerEm;
            float pen = record.x;
            for (const SwfGlyphEntry& glyph : record.glyphs) {
                if (glyph.index < font->glyphs.size()) {
                    glPushMatrix();
                    glTranslatef(pen, record.y, 0);
                    glScalef(scale, scale, 1);
                    DrawShape(font->glyphs[glyph.index], cx, &record.color);
                    glPopMatrix();
                }
                // Advances even when the glyph index is out of range, so the characters after it
                // keep their places. The advance is outside the glyph scale and is added as it
                // stands.
                pen += static_cast<float>(glyph.advance);
            }
        }
        glPopMatrix();
    } else if (const auto* bitmap = std::get_if<SwfBitmap>(&character)) {
        float uScale = 1, vScale = 1;
        int width = 0, height = 0;
        const GLuint texture = BitmapTexture(object.characterId, uScale, vScale, width, height);
        const float w = static_cast<float>(bitmap->width) * 20, h = static_cast<float>(bitmap->height) * 20;
        // Two triangles spanning the bitmap at 20 twips per pixel; uv below lists its corners in
        // the same order.
        const std::vector<float> xy = {0, 0, w, 0, 0, h, w, 0, w, h, 0, h};
        // Stops at the bitmap's own edge, which leaves the padding of the stored texture out of
        // the picture.
        const float u = static_cast<float>(width) * uScale, v = static_cast<float>(height) * vScale;
        const std::vector<float> uv = {0, 0, u, 0, 0, v, u, 0, u, v, 0, v};
        if (m_geometryOnly || !texture) {
            DrawTriangles(xy);
            return;
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(std::clamp(cx.rMul, 0.0f, 1.0f), std::clamp(cx.gMul, 0.0f, 1.0f), std::clamp(cx.bMul, 0.0f, 1.0f),
            std::clamp(cx.aMul, 0.0f, 1.0f));
        DrawTriangles(xy, &uv);
        glDisable(GL_TEXTURE_2D);
    }
}

// Moves the stencil one level up (or back down) inside the triangles,
// where it stands at the current level (or one above).
void CSwfMovieGl::StencilStep(const std::vector<std::vector<float>>& triangles, bool up)
{
    // Colour is off, so these triangles change nothing but the stencil.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // On the way up a pixel must stand at the current level, so overlapping triangles raise it
    // once: the first takes 0 to 1, and the second no longer finds 0. It also confines a nested
    // mask to the area of the one around it.
    glStencilFunc(GL_EQUAL, up ? m_level : m_level + 1, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, up ? GL_INCR : GL_DECR);
    for (const auto& xy : triangles)
        DrawTriangles(xy);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // Alpha stays masked, as Display set it, so the page remains opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    m_level += up ? 1 : -1;
    // Drawing that follows passes only where the stencil equals m_level.
    glStencilFunc(GL_EQUAL, m_level, 0xff);
}

// Does for a clip layer what StencilStep does for mask triangles, with the object's own drawing as
// the shape. A sprite, text or bitmap can therefore serve as a clip layer.
void CSwfMovieGl::StencilObject(const CSwfMovie::Object& object, bool up, int nesting)
{
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_EQUAL, up ? m_level : m_level + 1, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, up ? GL_INCR : GL_DECR);
    const bool outer = m_geometryOnly;
    // Makes the calls below skip textures, masks and nested clip layers, which would otherwise set
    // the stencil and colour mask themselves in the middle of this pass.
    m_geometryOnly = true;
    DrawGeometryOnly(object, nesting);
    m_geometryOnly = outer;
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    m_level += up ? 1 : -1;
    glStencilFunc(GL_EQUAL, m_level, 0xff);
}

void CSwfMovieGl::DrawGeometryOnly(const CSwfMovie::Object& object, int nesting)
{
    if (!object.character)
        return;
    glPushMatrix();
    MultMatrix(object.matrix);
    // The colour transform is left neutral because no colour is written in this pass.
    DrawCharacter(*object.character, object, {}, nesting);
    glPopMatrix();
}

void CSwfMovieGl::DrawObject(const CSwfMovie::Object& object, const SwfCxform& parentCx, int nesting)
{
    if (!object.character)
        return;
    // Worked out once, so the two StencilStep calls stay paired and m_level comes back to its
    // value. The limit keeps the level within an eight-bit stencil; at that depth a mask is left
    // out.
    const bool masked = !object.maskTriangles.empty() && m_level < 0xfe;
    // Comes before the object's matrix is applied, so mask points are in the space of the list
    // that holds the object and do not move with it.
    if (masked)
        StencilStep(object.maskTriangles, true);
    glPushMatrix();
    MultMatrix(object.matrix);
    DrawCharacter(*object.character, object, Compose(parentCx, object.cxform), nesting);
    glPopMatrix();
    if (masked)
        StencilStep(object.maskTriangles, false);
}

// Draws one list from the lowest depth up, so higher depths cover lower ones. An object with a
// clip depth is not shown itself but limits the objects above it, up to and including that depth.
void CSwfMovieGl::DrawList(const std::map<int, std::unique_ptr<CSwfMovie::Object>>& list, const SwfCxform& cx,
    int nesting)
{
    std::vector<const CSwfMovie::Object*> layers;  // clip layers in force, innermost last
    auto leave = [&](int depth) {
        // A layer with clip depth 10 still holds for depth 10 and is left when depth 11 comes.
        while (!layers.empty() && layers.back()->clipDepth < depth) {
            StencilObject(*layers.back(), false, nesting);
            layers.pop_back();
        }
    };
    for (const auto& [depth, object] : list) {
        // Precedes the visibility test, so a hidden object still ends the layers that stop below
        // it. A hidden clip layer does not clip.
        leave(depth);
        if (!object->visible)
            continue;
        if (object->clipDepth > 0) {
            if (m_geometryOnly || m_level >= 0xfe)
                continue;  // a clip layer inside a mask's geometry adds nothing
            StencilObject(*object, true, nesting);
            layers.push_back(object.get());
            continue;
        }
        if (m_geometryOnly)
            DrawGeometryOnly(*object, nesting);
        else
            DrawObject(*object, cx, nesting);
    }
    // One more than 65535, the highest 16-bit depth, so layers still open at the end of the list
    // are left and m_level is balanced for the caller.
    leave(0x10000);
}
