// An offscreen OpenGL ES 1.1 surface: the page player draws into it and the
// views paint the pixels read back from it.
//
// Mesa's surfaceless EGL platform gives a pbuffer without a window system,
// so drawing works the same with a window and headless. The EGL display is
// opened once per process and never terminated: terminating it unloads
// Mesa's driver, whose blocks LeakSanitizer then reports from an unknown
// module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSwfGlSurface {
public:
    // A surface of width x height pixels (RGBA 8888, 8-bit stencil) with its
    // own ES 1.1 context; null with the reason in *error when EGL refuses.
    static std::unique_ptr<CSwfGlSurface> Create(int width, int height, std::string* error = nullptr);
    ~CSwfGlSurface();
    CSwfGlSurface(const CSwfGlSurface&) = delete;
    CSwfGlSurface& operator=(const CSwfGlSurface&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // A new size makes a new pbuffer; the context (and its textures) stays.
    bool Resize(int width, int height, std::string* error = nullptr);

    // Makes the context current on this thread for one draw; EndDraw puts
    // back whatever context was current before, so other GL users of the
    // thread are not disturbed.
    bool BeginDraw();
    void EndDraw();

    // The pixels as top-down rows of RGBA bytes (width * 4 per row).
    std::vector<uint8_t> ReadPixels();

    // Facts of the context, read while current: stencil bits, GL_RENDERER
    // and GL_VERSION.
    int StencilBits();
    std::string Renderer();
    std::string Version();

    // RAII form of BeginDraw/EndDraw.
    class Scope {
    public:
        explicit Scope(CSwfGlSurface& surface) : m_surface(surface), m_ok(surface.BeginDraw()) {}
        ~Scope() { if (m_ok) m_surface.EndDraw(); }
        explicit operator bool() const { return m_ok; }
    private:
        CSwfGlSurface& m_surface;
        bool m_ok;
    };

private:
    CSwfGlSurface() = default;
    bool MakePbuffer(int width, int height, std::string* error);

    void* m_config = nullptr;
    void* m_context = nullptr;
    void* m_pbuffer = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;  // nested BeginDraw calls
    struct Previous;
    std::unique_ptr<Previous> m_previous;
};
