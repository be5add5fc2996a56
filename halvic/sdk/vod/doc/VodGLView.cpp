/*
 * Shows decoded video frames by handing each usable one to a child image view that follows the
 * view's bounds and is made by the constructor or by the first frame that needs it.
 */
#include "halvic/sdk/vod/doc/VodGLView.h"

#include "os/ui/ImageView.h"

VodGLView::VodGLView(const os::Rect& frame, bool withImageView) : os::View(frame)
{
    if (withImageView)
        makeImageView();
}

void VodGLView::makeImageView()
{
    m_movieASImageView = new os::ImageView(bounds());
    addSubview(m_movieASImageView);
}

void VodGLView::setFrame(const os::Rect& frame)
{
    os::View::setFrame(frame);
    if (m_movieASImageView)
        m_movieASImageView->setFrame(bounds());
}

void VodGLView::renderAsVideoByImage(const os::Image& image)
{
    // Tested before the image view is made, so an unusable first frame creates nothing.
    if (image.isNull() || image.size().height <= 0)
        return;
    if (!m_movieASImageView)
        makeImageView();
    m_movieASImageView->setHidden(false);
    m_movieASImageView->setImage({});
    m_movieASImageView->setImage(image);
}

VodVideoView::VodVideoView(const os::Rect& frame) : os::View(frame)
{
    m_glView = new VodGLView(bounds());
    addSubview(m_glView);
}
