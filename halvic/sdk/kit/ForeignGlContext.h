#pragma once

#include <memory>

namespace hvkit {

// While it lives, a GLX context that another part of the process left
// current on this thread (Qt's contexts on X: the web views', the scene
// graph's) is released, and it is made current again when this goes. A
// thread holds one window-system binding at a time: with a GLX context
// current, EGL refuses to make the page surface's context current
// (EGL_BAD_ACCESS), so nothing would draw after a web view drew once.
// Without a GLX context current it does nothing.
class ForeignGlContextAside {
public:
    ForeignGlContextAside();
    ~ForeignGlContextAside();
    ForeignGlContextAside(const ForeignGlContextAside&) = delete;
    ForeignGlContextAside& operator=(const ForeignGlContextAside&) = delete;

    // Whether a context was current and stepped aside.
    bool released() const { return m_current != nullptr; }

private:
    struct Current;
    std::unique_ptr<Current> m_current;
};

}  // namespace hvkit
