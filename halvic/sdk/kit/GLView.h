#pragma once

#include "os/ui/View.h"

#include <QImage>

#include <functional>
#include <memory>

class CSwfGlSurface;

namespace hvkit {

// A view that OpenGL ES 1.1 draws into: it owns an offscreen surface of its
// size in pixels (points times the screen's scale), makes that surface's
// context current for its draw callback and paints the pixels read back
// after it. It draws only on request: setNeedsRedraw() (or display() at
// once), never at a frame rate. The surface follows the view's size at the
// next draw.
class GLView : public os::View {
    Q_OBJECT
public:
    // Runs with the surface's context current and its whole area cleared to
    // transparent; whatever it renders is the view's new picture.
    using DrawHandler = std::function<void(GLView&)>;

    explicit GLView(const os::Rect& frame = {});
    ~GLView() override;

    void setDrawHandler(DrawHandler handler) { m_drawHandler = std::move(handler); }

    // Asks for a draw before the view is next painted.
    void setNeedsRedraw();
    bool needsRedraw() const { return m_needsRedraw; }
    // Draws now (when a draw is pending or not): the callback, then the read-back.
    void display();

    // Runs `work` with the surface's context current (the page player
    // releases what it built in that context); without a surface (no size
    // yet, no EGL) nothing was built there and `work` runs as it is.
    void runWithContext(const std::function<void()>& work);

    // The last picture read back, in pixels (RGBA, top row first); null
    // before the first draw, or when no surface could be made (the reason
    // is logged once).
    const QImage& picture() const { return m_picture; }
    // The surface's size in pixels for the current frame.
    QSize pixelSize() const;

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    bool prepareSurface();
    void renderPicture();

    std::unique_ptr<CSwfGlSurface> m_surface;
    DrawHandler m_drawHandler;
    QImage m_picture;
    bool m_needsRedraw = true;
    bool m_surfaceFailed = false;
};

}  // namespace hvkit
