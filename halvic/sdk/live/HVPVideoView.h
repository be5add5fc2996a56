#pragma once

#include "os/ui/ImageView.h"
#include "os/ui/View.h"

#include <QImage>

#include <cstdint>

// The live class's video: each picture the core delivers (raw RGB24 pixels
// through the player sink) replaces the previous one in an image view that
// fills the view; a placeholder (62 x 58, centred) shows while no video runs.
// Main thread only.
class HVPVideoView : public os::View {
public:
    explicit HVPVideoView(const os::Rect& frame = {});

    void setFrame(const os::Rect& frame) override;
    // Applied to the picture view (scale to fill unless set).
    void setContentMode(os::ContentMode mode);

    // Hides the placeholder.
    virtual void videoStart();
    // Shows the placeholder and clears the picture.
    virtual void videoEnd();
    // One picture of `width` x `height` RGB24 pixels in `size` bytes. A short
    // delivery or a zero side makes no picture: the previous one stays.
    virtual void renderVideo(const uint8_t* data, uint32_t width, uint32_t height, uint32_t size, bool isAs);

    // The picture of the delivery, or a null image (the reason is logged).
    QImage convertBitmapRGBA8ToUIImage(const uint8_t* data, uint32_t size, int32_t width, int32_t height);

    os::ImageView* imageView() const { return imageView_; }
    os::ImageView* movieASImageView() const { return movieASImageView_; }

private:
    // Shows imageFrame_ and clears it.
    void renderAsVideoByImage();
    void centrePlaceholder();

    os::ImageView* imageView_ = nullptr;
    QImage imageFrame_;
    os::ImageView* movieASImageView_ = nullptr;
};
