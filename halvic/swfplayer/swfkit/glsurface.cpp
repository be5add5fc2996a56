/*
 * Creates an offscreen pbuffer with its own ES 1.1 context on a display shared by the whole
 * process, and lends that context to the calling thread for drawing. BeginDraw saves what was
 * current and EndDraw puts it back; nested pairs only count, so just the outermost pair switches
 * contexts. Reading pixels and querying the context go through the same pair by way of Scope, so
 * they work both inside and outside a draw. Failures come back as null, false or an empty result,
 * with a text where the caller passed a string for it.
 */
#include "glsurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <cstring>
#include <mutex>

namespace {

struct DisplayState {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string error;
};

// eglGetError also resets the error it returns, so this must run before another EGL call replaces
// the code of the one that failed.
std::string EglError(const char* what)
{
    char code[16];
    snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// One display for the process, initialised on first use and kept to the end.
const DisplayState& Display()
{
    static DisplayState state;
    static std::once_flag once;
    // Runs once even when several threads ask together. A failure is kept too: later callers get
    // the same error text and the opening is not tried again.
    std::call_once(once, [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            state.error = "eglGetPlatformDisplayEXT is not offered";
            return;
        }
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            state.error = EglError("eglGetPlatformDisplayEXT(surfaceless)");
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            state.error = EglError("eglInitialize");
            return;
        }
        // Stored only after eglInitialize succeeded, so a test against EGL_NO_DISPLAY covers each
        // way the opening can fail.
        state.display = display;
    });
    return state;
}

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

// What was current on the thread before the outermost BeginDraw, kept for the matching EndDraw.
struct CSwfGlSurface::Previous {
    EGLenum api = EGL_OPENGL_ES_API;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface draw = EGL_NO_SURFACE;
    EGLSurface read = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

std::unique_ptr<CSwfGlSurface> CSwfGlSurface::Create(int width, int height, std::string* error)
{
    const DisplayState& state = Display();
    if (state.display == EGL_NO_DISPLAY) {
        SetError(error, state.error);
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        SetError(error, "surface size must be positive");
        return nullptr;
    }
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_STENCIL_SIZE, 8,
        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed and still match nothing, so the count is tested as well.
    if (!eglChooseConfig(state.display, configAttributes, &config, 1, &count) || count < 1) {
        SetError(error, EglError("eglChooseConfig(RGBA 8888, stencil 8, ES 1)"));
        return nullptr;
    }
    // The bound API is state of the thread and decides which kind of context eglCreateContext
    // makes, so it is switched for that one call and then put back.
    const EGLenum previousApi = eglQueryAPI();
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(state.display, config, EGL_NO_CONTEXT, contextAttributes);
    eglBindAPI(previousApi);
    if (context == EGL_NO_CONTEXT) {
        SetError(error, EglError("eglCreateContext(ES 1.1)"));
        return nullptr;
    }
    std::unique_ptr<CSwfGlSurface> surface(new CSwfGlSurface);
    surface->m_config = config;
    // The surface owns the context before the pbuffer is made, so if MakePbuffer fails, the
    // destructor releases the context.
    surface->m_context = context;
    surface->m_previous = std::make_unique<Previous>();
    if (!surface->MakePbuffer(width, height, error))
        return nullptr;
    return surface;
}

CSwfGlSurface::~CSwfGlSurface()
{
    EGLDisplay display = Display().display;
    // EGL puts off destroying a context or surface that is still current, so this one is released
    // from the thread first.
    if (m_context && eglGetCurrentContext() == static_cast<EGLContext>(m_context))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_pbuffer)
        eglDestroySurface(display, static_cast<EGLSurface>(m_pbuffer));
    if (m_context)
        eglDestroyContext(display, static_cast<EGLContext>(m_context));
}

// The new pbuffer is made before the old one is destroyed. If that fails, the old pbuffer and the
// recorded size stay as they were and the surface can still be used.
bool CSwfGlSurface::MakePbuffer(int width, int height, std::string* error)
{
    EGLDisplay display = Display().display;
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface pbuffer = eglCreatePbufferSurface(display, static_cast<EGLConfig>(m_config), attributes);
    if (pbuffer == EGL_NO_SURFACE) {
        SetError(error, EglError("eglCreatePbufferSurface"));
        return false;
    }
    if (m_pbuffer)
        eglDestroySurface(display, static_cast<EGLSurface>(m_pbuffer));
    m_pbuffer = pbuffer;
    m_width = width;
    m_height = height;
    return true;
}

bool CSwfGlSurface::Resize(int width, int height, std::string* error)
{
    if (width <= 0 || height <= 0) {
        SetError(error, "surface size must be positive");
        return false;
    }
    // An unchanged size succeeds even during a draw. A real change is refused then, because it
    // would destroy the pbuffer that is current.
    if (width == m_width && height == m_height)
        return true;
    if (m_depth > 0) {
        SetError(error, "a surface is not resized while it draws");
        return false;
    }
    return MakePbuffer(width, height, error);
}

bool CSwfGlSurface::BeginDraw()
{
    // A nested call must not save the state again: it would record this surface's own context as
    // the previous one, and the outermost EndDraw would restore that.
    if (m_depth > 0) {
        ++m_depth;
        return true;
    }
    EGLDisplay display = Display().display;
    Previous& previous = *m_previous;
    previous.api = eglQueryAPI();
    previous.display = eglGetCurrentDisplay();
    previous.context = eglGetCurrentContext();
    previous.draw = eglGetCurrentSurface(EGL_DRAW);
    previous.read = eglGetCurrentSurface(EGL_READ);
    eglBindAPI(EGL_OPENGL_ES_API);
    auto pbuffer = static_cast<EGLSurface>(m_pbuffer);
    // On failure the depth stays 0 and the API is put back here, so the caller must not call
    // EndDraw, which is why Scope remembers the result.
    if (!eglMakeCurrent(display, pbuffer, pbuffer, static_cast<EGLContext>(m_context))) {
        eglBindAPI(previous.api);
        return false;
    }
    // GL sets the viewport by itself only when a context is first made current, so after a Resize
    // it would still have the old size.
    glViewport(0, 0, m_width, m_height);
    m_depth = 1;
    return true;
}

void CSwfGlSurface::EndDraw()
{
    // A call without a matching BeginDraw does nothing, and an inner one only lowers the count.
    if (m_depth == 0 || --m_depth > 0)
        return;
    glFinish();
    const Previous& previous = *m_previous;
    // With nothing to go back to, this context is released instead. That acts on the bound API's
    // context, so the earlier API is bound again only afterwards.
    if (previous.context != EGL_NO_CONTEXT && previous.display != EGL_NO_DISPLAY)
        eglMakeCurrent(previous.display, previous.draw, previous.read, previous.context);
    else
        eglMakeCurrent(Display().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglBindAPI(previous.api);
}

// Returns an empty vector when the context cannot be made current.
std::vector<uint8_t> CSwfGlSurface::ReadPixels()
{
    std::vector<uint8_t> pixels;
    Scope scope(*this);
    if (!scope)
        return pixels;
    const size_t row = static_cast<size_t>(m_width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(m_height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    pixels.resize(bottomUp.size());
    // GL delivers the bottom row first, so the rows are copied in reverse: with a height of 3,
    // output row 0 comes from row 2.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * row], &bottomUp[static_cast<size_t>(m_height - 1 - y) * row], row);
    return pixels;
}

// Gives 0 when the context cannot be made current.
int CSwfGlSurface::StencilBits()
{
    Scope scope(*this);
    GLint bits = 0;
    if (scope)
        glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits;
}

namespace {
std::string GlString(GLenum name)
{
    // glGetString can return null, from which a std::string must not be built.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}
} // namespace

std::string CSwfGlSurface::Renderer()
{
    Scope scope(*this);
    // The text is copied into a string while the context is still current, before Scope ends the
    // draw.
    return scope ? GlString(GL_RENDERER) : std::string();
}

std::string CSwfGlSurface::Version()
{
    Scope scope(*this);
    return scope ? GlString(GL_VERSION) : std::string();
}
