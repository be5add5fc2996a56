// What the gallery's document pages share: pages written with the tests'
// SWF writer, a sample slide picture, and drawing a page on the kit's
// offscreen surface into an image view.
#pragma once

#include "tools/gallery/Gallery.h"

#include "swf_writer.h"

#include <QImage>

#include <functional>
#include <string>

class CSwfMovie;

namespace swfgallery {

using Bytes = swfw::Bytes;
constexpr int kTwips = 20;

swfw::Place placeAt(unsigned id, unsigned depth, int x = 0, int y = 0, const std::string& name = {});
swfw::Shape pixelRect(int x0, int y0, int x1, int y1, const swfw::Fill& fill);
// A movie of width x height pixels with the tags, a frame and the end.
Bytes page(std::vector<Bytes> tags, int width, int height);
Bytes jpegOf(const QImage& image);
// A landscape: sky, sun and hill.
QImage sampleSlide(int width, int height);

// Steps run inside the frame: after the kit has begun it and before the
// movie is displayed, and after the display before the frame ends.
struct FrameSteps {
    std::function<void(CSwfMovie&)> beforeDisplay;
    std::function<void(CSwfMovie&)> afterDisplay;
};

// Draws the movie on a surface of its size; setup runs after the first frame.
gallery::Built render(const Bytes& bytes, int width, int height, const std::function<void(CSwfMovie&)>& setup = {},
    const FrameSteps& steps = {});

} // namespace swfgallery
