#pragma once

#include "os/ui/ImageView.h"

#include <QPointer>
#include <QRectF>

namespace os {

class CameraCapture;

// What a camera session sees, drawn aspect-filled into the view; it
// redraws on each frame. It also converts a rectangle of the view into the
// frame's unit coordinates (what the frame shows under that rectangle), for
// reading codes only inside a part of the preview.
class CameraPreviewView : public ImageView {
    Q_OBJECT
public:
    explicit CameraPreviewView(const Rect& frame = {});

    void setCapture(CameraCapture* capture);
    CameraCapture* capture() const { return m_capture.data(); }

    // `rect` in this view's coordinates -> the frame's unit rectangle
    // (clipped to 0..1); the whole frame until a frame came.
    QRectF frameRectForViewRect(const Rect& rect) const;

private:
    QPointer<CameraCapture> m_capture;
    QMetaObject::Connection m_connection;
};

}  // namespace os
