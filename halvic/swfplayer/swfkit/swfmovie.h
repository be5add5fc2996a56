// A movie instance: the root display list built from a definition's first
// frame, the named-clip operations on it, and its drawing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swfdefinition.h"
#include "swftypes.h"

// The display state of a placed clip, as the page player saves and sets it.
struct SwfClipState {
    int depth = 0;
    // Red multiply and add, green, blue, alpha: multiply as a fraction, add in 0-255.
    float cxform[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    // a, b, translate x, c, d, translate y (twips).
    float matrix[6] = {1, 0, 0, 0, 1, 0};
    float ratio = 0;
    uint16_t clipDepth = 0;
};

class CSwfMovieGl;

class CSwfMovie {
public:
    static CSwfMovie* Create(CSwfMovieDef* def);  // one reference, the caller's

    void AddRef() { ++m_refs; }
    void DropRef();

    // Runs the first frame's tags once; later calls keep that display list.
    void Advance(float seconds);
    void SetDisplayViewport(int x, int y, int width, int height);
    void SetBackgroundColor(SwfColor color);
    // x minimum, y minimum, x maximum, y maximum in twips.
    void GetFrameRect(float out[4]) const;

    // Frame drawing with the installed render handler: BeginFrame sets the
    // viewport and the projection over the frame rectangle (widened to keep
    // the aspect when that switch is on) and paints the background;
    // EndFrame restores the projection and disables blending, texturing and
    // stencil.
    void BeginFrame();
    void Display();
    void EndFrame();

    // Named clips of the root display list; unknown names do nothing.
    const SwfClipState* GetClipState(const std::string& name);
    void SetClipState(const std::string& name, const SwfClipState& state);
    void SetClipVisible(const std::string& name, bool visible);
    // Left, top, right, bottom in the movie's twips; false when not found.
    bool GetClipRegion(const std::string& name, float out[4]);
    void ClearClipMask(const std::string& name);
    // A triangle (6 floats), a rectangle strip (8) or a ten-point strip (20).
    void AddClipMask(const std::string& name, const float* points, int count);

    int Width() const { return m_def->Width(); }
    int Height() const { return m_def->Height(); }
    const CSwfMovieDef& Definition() const { return *m_def; }

    struct Object;

private:
    explicit CSwfMovie(CSwfMovieDef* def);
    ~CSwfMovie();
    Object* FindNamed(const std::string& name);

    int m_refs = 1;
    CSwfMovieDef* m_def;
    bool m_advanced = false;
    SwfColor m_background{255, 255, 255, 255};
    int m_viewport[4] = {0, 0, 0, 0};
    std::map<int, std::unique_ptr<Object>> m_root;  // by depth
    std::unique_ptr<CSwfMovieGl> m_gl;
    int m_savedViewport[4] = {0, 0, 0, 0};
    SwfClipState m_scratch;
};
