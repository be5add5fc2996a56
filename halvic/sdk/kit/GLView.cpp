/*
 * Renders through a callback into an offscreen surface and keeps the result as an image, which is
 * all that painting needs. A redraw request only sets a flag, and the next paint renders first;
 * display renders at once and then asks for a repaint.
 */
#include "halvic/sdk/kit/GLView.h"

#include "glsurface.h"

#include "halvic/sdk/kit/ForeignGlContext.h"

#include "os/ui/Screen.h"

#include <GLES/gl.h>
#include <QDebug>
#include <QPainter>

#include <cmath>

namespace hvkit {

GLView::GLView(const os::Rect& frame) : os::View(frame) {}

GLView::~GLView() = default;

QSize GLView::pixelSize() const
{
    const double scale = os::Screen::main().scale();
    const os::Size size = frame().size;
    return {int(std::lround(size.width * scale)), int(std::lround(size.height * scale))};
}

void GLView::setNeedsRedraw()
{
    m_needsRedraw = true;
    update();
}

bool GLView::prepareSurface()
{
    const QSize pixels = pixelSize();
    // A view without size is no failure: a later draw tries again, whereas m_surfaceFailed ends
    // all attempts.
    if (pixels.width() < 1 || pixels.height() < 1 || m_surfaceFailed)
        return false;
    std::string error;
    if (!m_surface) {
        m_surface = CSwfGlSurface::Create(pixels.width(), pixels.height(), &error);
    } else if (m_surface->Width() != pixels.width() || m_surface->Height() != pixels.height()) {
        // A failed resize drops the surface and so ends in the failure branch below.
        if (!m_surface->Resize(pixels.width(), pixels.height(), &error))
            m_surface.reset();
    }
    if (!m_surface) {
        // Without EGL nothing can draw; say so once, not at every redraw.
        m_surfaceFailed = true;
        qWarning().noquote() << "GLView: no OpenGL surface:" << QString::fromStdString(error);
        return false;
    }
    return true;
}

void GLView::display()
{
    renderPicture();
    update();
}

void GLView::renderPicture()
{
    // Cleared before the callback runs, so a redraw requested from inside it stays pending.
    m_needsRedraw = false;
    if (!prepareSurface())
        return;
    {
        // Declared before the scope so that it is destroyed after it: the surface's context is let
        // go before the foreign one returns.
        const ForeignGlContextAside aside;
        CSwfGlSurface::Scope current(*m_surface);
        if (!current)
            return;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (m_drawHandler)
            m_drawHandler(*this);
        const std::vector<uint8_t> pixels = m_surface->ReadPixels();
        // The image only wraps the local buffer; the copy gives it pixels that outlive this block.
        m_picture = QImage(pixels.data(), m_surface->Width(), m_surface->Height(), m_surface->Width() * 4,
                           QImage::Format_RGBA8888)
                        .copy();
    }
}

void GLView::runWithContext(const std::function<void()>& work)
{
    if (m_surface) {
        const ForeignGlContextAside aside;
        CSwfGlSurface::Scope current(*m_surface);
        work();
        return;
    }
    work();
}

void GLView::draw(QPainter& painter, const os::Rect& rect)
{
    if (m_needsRedraw)
        renderPicture();
    // After a failed render this is still the previous picture, if there was one.
    if (!m_picture.isNull())
        painter.drawImage(rect.toQt(), m_picture);
}

}  // namespace hvkit
