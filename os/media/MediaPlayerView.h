#pragma once

#include "os/ui/View.h"

#include <QImage>
#include <QSize>

namespace os {

// The view of a media player (MediaPlayer::view()): shows the player's
// current video frame on black. The libmpv player renders each frame at the
// view's pixel size, bars included, so the picture fills the bounds; a
// picture of another size is fitted in, keeping its aspect ratio.
class MediaPlayerView : public View {
    Q_OBJECT
public:
    explicit MediaPlayerView(const Rect& frame = {});

    QImage frameImage() const { return m_frameImage; }
    // Shows `image` (a null image: black).
    void setFrameImage(const QImage& image);
    // How many pictures were shown so far.
    int framesShown() const { return m_framesShown; }

    // The size in device pixels the bounds cover on the screen.
    QSize pixelSize() const;

    void setFrame(const Rect& frame) override;

signals:
    // The bounds changed size: a new picture should be made for them.
    void pixelSizeChanged(QSize size);

protected:
    void draw(QPainter& painter, const Rect& rect) override;

private:
    QImage m_frameImage;
    int m_framesShown = 0;
};

}  // namespace os
