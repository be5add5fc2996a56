/*
 * Shows decoded pictures by turning each delivery into a QImage and setting it on an image view
 * that lies under a centred placeholder. renderVideo passes the picture to renderAsVideoByImage
 * through imageFrame_, which is empty again once the call ends. The placeholder follows videoStart
 * and videoEnd alone, so a picture rendered before videoStart is drawn beneath it.
 */
#include "halvic/sdk/live/HVPVideoView.h"

#include "halvic/sdk/kit/FrameImage.h"
#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/Screen.h"

#include <QDebug>

HVPVideoView::HVPVideoView(const os::Rect& frame) : os::View(frame)
{
    setBackgroundColor(Qt::black);
    // Added before the placeholder, so the placeholder stays on top.
    movieASImageView_ = new os::ImageView(bounds());
    addSubview(movieASImageView_);
    imageView_ = new os::ImageView(os::Rect{0, 0, 62, 58});
    imageView_->setImage(os::Image(hvkit::bundle::image(QStringLiteral("video_default@2x")), 2.0));
    addSubview(imageView_);
    centrePlaceholder();
}

void HVPVideoView::setFrame(const os::Rect& frame)
{
    os::View::setFrame(frame);
    if (movieASImageView_)
        movieASImageView_->setFrame(bounds());
    if (imageView_)
        centrePlaceholder();
}

void HVPVideoView::setContentMode(os::ContentMode mode)
{
    if (movieASImageView_)
        movieASImageView_->setContentMode(mode);
}

void HVPVideoView::centrePlaceholder()
{
    // The centre is in this view's own coordinates, so the frame's origin plays no part: a 320 x
    // 180 view gives (160, 90), and the 62 x 58 placeholder spans 129 to 191 across and 61 to 119
    // down.
    imageView_->setCenter(os::Point{frame().width() / 2, frame().height() / 2});
}

void HVPVideoView::videoStart()
{
    imageView_->setHidden(true);
}

void HVPVideoView::videoEnd()
{
    imageView_->setHidden(false);
    if (movieASImageView_)
        movieASImageView_->setImage({});
}

void HVPVideoView::renderVideo(const uint8_t* data, uint32_t width, uint32_t height, uint32_t size, bool isAs)
{
    (void)isAs;  // every delivery, pass-through or not, is converted alike
    imageFrame_ = convertBitmapRGBA8ToUIImage(data, size, static_cast<int32_t>(width), static_cast<int32_t>(height));
    renderAsVideoByImage();
    imageFrame_ = {};
}

QImage HVPVideoView::convertBitmapRGBA8ToUIImage(const uint8_t* data, uint32_t size, int32_t width, int32_t height)
{
    hvkit::FrameImage frame = hvkit::imageFromRgb24(data, size, width, height);
    if (!frame.error.isEmpty())
        qInfo().noquote() << frame.error;
    return frame.image;
}

void HVPVideoView::renderAsVideoByImage()
{
    // A failed conversion leaves a null image; returning here keeps the last good picture on
    // screen.
    if (imageFrame_.isNull() || imageFrame_.height() == 0)
        return;
    if (!movieASImageView_) {
        movieASImageView_ = new os::ImageView(bounds());
        addSubview(movieASImageView_);
        // A newly added view lies on top and would cover the placeholder.
        sendSubviewToBack(movieASImageView_);
    }
    movieASImageView_->setHidden(false);
    movieASImageView_->setImage({});
    movieASImageView_->setImage(os::Image(imageFrame_, os::Screen::main().scale()));
    imageFrame_ = {};
}
