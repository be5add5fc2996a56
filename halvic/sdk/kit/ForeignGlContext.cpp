/*
 * Remembers the display, both drawables and the context of the current GLX binding, unbinds it,
 * and binds the same four again on destruction.
 */
#include "halvic/sdk/kit/ForeignGlContext.h"

#include <GL/glx.h>

namespace hvkit {

struct ForeignGlContextAside::Current {
    Display* display = nullptr;
    GLXDrawable draw = 0;
    GLXDrawable read = 0;
    GLXContext context = nullptr;
};

ForeignGlContextAside::ForeignGlContextAside()
{
    GLXContext context = glXGetCurrentContext();
    Display* display = context ? glXGetCurrentDisplay() : nullptr;
    if (!context || !display)
        return;
    m_current = std::make_unique<Current>(
        Current{display, glXGetCurrentDrawable(), glXGetCurrentReadDrawable(), context});
    // Released only after the values are saved, as the GLX queries return nothing once no context
    // is current.
    glXMakeContextCurrent(display, 0, 0, nullptr);
}

ForeignGlContextAside::~ForeignGlContextAside()
{
    if (m_current)
        glXMakeContextCurrent(m_current->display, m_current->draw, m_current->read, m_current->context);
}

}  // namespace hvkit
