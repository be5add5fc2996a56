#pragma once

#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/View.h"

#include <QPointer>

// The recorded lecture's video: each decoded frame, as an image, in an
// image view that fills the view (a frame is stretched to it). A view that
// was built without its image view (an interface file's) makes it at the
// first frame, at its bounds then. Main thread.
class VodGLView : public os::View {
    Q_OBJECT
public:
    // `withImageView`: false as when loaded from an interface file.
    explicit VodGLView(const os::Rect& frame = {}, bool withImageView = true);

    void setFrame(const os::Rect& frame) override;
    // No image, or one of height 0, leaves the last frame on screen.
    void renderAsVideoByImage(const os::Image& image);

    os::ImageView* movieASImageView() const { return m_movieASImageView; }

private:
    void makeImageView();

    QPointer<os::ImageView> m_movieASImageView;
};

// A container of one video view filling it; nothing creates one.
class VodVideoView : public os::View {
    Q_OBJECT
public:
    explicit VodVideoView(const os::Rect& frame = {});

    void renderVideo(const QByteArray&, quint32) {}
    VodGLView* glView() const { return m_glView; }

private:
    VodGLView* m_glView = nullptr;
};
