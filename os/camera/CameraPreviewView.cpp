/*
 * Shows a session's newest frame and maps view rectangles back onto that frame. Each
 * frameArrived() signal makes the view pull lastFrame() from the session, which it watches through
 * a QPointer and does not own.
 */
#include "os/camera/CameraPreviewView.h"

#include "os/camera/CameraCapture.h"
#include "os/ui/Image.h"

namespace os {

CameraPreviewView::CameraPreviewView(const Rect& frame) : ImageView(frame) {
    setContentMode(ContentMode::ScaleAspectFill);
    setMasksToBounds(true);
}

void CameraPreviewView::setCapture(CameraCapture* capture) {
    // Drops the link to the previous session, whose frames would otherwise still be drawn here.
    QObject::disconnect(m_connection);
    m_capture = capture;
    if (!capture)
        return;
    m_connection = connect(capture, &CameraCapture::frameArrived, this, [this] {
        if (m_capture)
            setImage(Image(m_capture->lastFrame()));
    });
}

QRectF CameraPreviewView::frameRectForViewRect(const Rect& rect) const {
    const QImage frame = m_capture ? m_capture->lastFrame() : QImage();
    if (frame.isNull() || bounds().width() <= 0 || bounds().height() <= 0)
        return QRectF(0, 0, 1, 1);
    // Where the aspect-filled frame lies in the view.
    const Rect drawn = rectForContentMode(ContentMode::ScaleAspectFill, Size{double(frame.width()), double(frame.height())},
                                          bounds());
    // Shifts and scales by the drawn rectangle, which overhangs the view on one axis when the
    // proportions differ. If the frame is drawn at x -50 with width 200, a view rectangle at x 0
    // with width 100 maps to x 0.25 and width 0.5.
    const QRectF unit((rect.x() - drawn.x()) / drawn.width(), (rect.y() - drawn.y()) / drawn.height(),
                      rect.width() / drawn.width(), rect.height() / drawn.height());
    return unit.intersected(QRectF(0, 0, 1, 1));
}

}  // namespace os
