// The GL side of a movie instance: meshes and textures made on first use
// in the current context, and the drawing of display lists with clip
// layers and mask polygons in the stencil.
#pragma once

#include <map>
#include <memory>

#include "swfdisplayobject.h"
#include "swftessellate.h"

class CSwfMovieGl {
public:
    explicit CSwfMovieGl(const CSwfMovieDef& def) : m_def(def) {}
    ~CSwfMovieGl();

    void DrawList(const std::map<int, std::unique_ptr<CSwfMovie::Object>>& list, const SwfCxform& cx, int nesting);
    void FillRect(float x0, float y0, float x1, float y1);

private:
    void DrawObject(const CSwfMovie::Object& object, const SwfCxform& parentCx, int nesting);
    void DrawCharacter(const SwfCharacter& character, const CSwfMovie::Object& object, const SwfCxform& cx, int nesting);
    void DrawShape(const SwfShape& shape, const SwfCxform& cx, const SwfColor* glyphColor);
    void DrawGeometryOnly(const CSwfMovie::Object& object, int nesting);
    void DrawTriangles(const std::vector<float>& xy, const std::vector<float>* uv = nullptr);
    void StencilStep(const std::vector<std::vector<float>>& triangles, bool up);
    void StencilObject(const CSwfMovie::Object& object, bool up, int nesting);
    unsigned BitmapTexture(uint16_t id, float& uScale, float& vScale, int& width, int& height);
    unsigned GradientTexture(const SwfFillStyle& fill);
    const SwfMesh& Mesh(const SwfShape& shape);

    const CSwfMovieDef& m_def;
    int m_level = 0;  // stencil value inside the masks entered
    bool m_geometryOnly = false;
    std::map<const SwfShape*, SwfMesh> m_meshes;
    struct Texture {
        unsigned name = 0;
        float uScale = 1, vScale = 1;
        int width = 0, height = 0;
    };
    std::map<uint16_t, Texture> m_bitmaps;
    std::map<const SwfFillStyle*, unsigned> m_gradients;
};
