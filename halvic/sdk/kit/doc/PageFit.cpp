/*
 * Works out where a page lands in a view: its scales, its offset and the rectangles to render
 * into. layoutPage first turns away pages without two positive sides, which lets the helpers
 * divide by the sides unchecked, then picks one helper by mode. The helpers share no state; each
 * fills a fresh PageLayout. toPixels is a separate last step that scales one finished rectangle by
 * the pixel ratio.
 */
#include "halvic/sdk/kit/doc/PageFit.h"

namespace hvkit {

namespace {

PageLayout fill(QSizeF frame, QSizeF bounds, double pw, double ph, PageFitTrait trait)
{
    PageLayout layout;
    // Bounds of 80 x 60 in a frame of 100 x 100 start at (10, 20); with fillAtOrigin both offsets
    // keep their default 0.
    if (!trait.fillAtOrigin) {
        layout.offX = (frame.width() - bounds.width()) / 2;
        layout.offY = (frame.height() - bounds.height()) / 2;
    }
    layout.scaleX = bounds.width() / pw;
    layout.scaleY = bounds.height() / ph;
    layout.renders.append(QRectF(layout.offX, layout.offY, bounds.width(), bounds.height()));
    return layout;
}

PageLayout aspectFit(QSizeF frame, double pw, double ph)
{
    const double W = frame.width(), H = frame.height();
    PageLayout layout;
    const float fittedWidth = float(H * pw / ph);
    double w = 0, h = 0;
    // A page of 400 x 200 in a view of 800 x 600 would be 1200 wide at full height, so the width
    // limits it: 800 x 400, offY 100, scale 2. The test uses a width rounded to float, while w
    // below is a double, so a width barely above W can still take the other branch; the negative
    // offX check further down catches that.
    if (fittedWidth > W) {
        w = W;
        h = W * ph / pw;
    } else {
        w = H * pw / ph;
        h = H;
    }
    layout.offX = (W - w) / 2;
    layout.offY = (H - h) / 2;
    layout.scale = w / pw;
    layout.renders.append(QRectF(layout.offX, layout.offY, w, h));
    if (layout.offX < 0) {
        // The height-limited width came out a rounding wider than the view.
        w = W;
        h = W * ph / pw;
        layout.scale = h / ph;
        layout.offX = 0;
        layout.offY = (H - h) / 2;
        layout.renders.append(QRectF(layout.offX, layout.offY, w, h));
    }
    layout.scaleX = layout.scaleY = layout.scale;
    return layout;
}

PageLayout aspectFill(QSizeF frame, double pw, double ph)
{
    const float W = float(frame.width()), H = float(frame.height());
    PageLayout layout;
    const float fittedHeight = float(ph) / float(pw) * W;
    // A page of 400 x 200 in a view of 800 x 600 would be only 400 high at full width, so the
    // height decides: 1200 x 600 with offX -200, which cuts 200 points on either side.
    if (H < fittedHeight) {
        layout.offX = 0;
        layout.offY = (H - fittedHeight) / 2.0;
        layout.scaleX = layout.scaleY = W / float(pw);
        layout.renders.append(QRectF(0, layout.offY, W, fittedHeight));
    } else {
        const float fittedWidth = float(pw) / float(ph) * H;
        layout.offY = 0;
        layout.offX = (W - fittedWidth) / 2.0;
        layout.scaleY = H / float(ph);
        layout.scaleX = fittedWidth / float(pw);
        layout.renders.append(QRectF(layout.offX, 0, fittedWidth, H));
    }
    return layout;
}

}  // namespace

std::optional<PageLayout> layoutPage(long long mode, QSizeF frame, QSizeF bounds, double pageWidth, double pageHeight,
                                     PageFitTrait trait)
{
    // Written as a negated comparison so that a NaN side is refused too.
    if (!(pageWidth > 0) || !(pageHeight > 0))
        return std::nullopt;
    switch (mode) {
    case PageFitFill:
        return fill(frame, bounds, pageWidth, pageHeight, trait);
    case PageFitAspectFit:
        return aspectFit(frame, pageWidth, pageHeight);
    case PageFitAspectFill:
        return aspectFill(frame, pageWidth, pageHeight);
    default:
        return std::nullopt;
    }
}

PixelRect toPixels(const QRectF& points, double ratio)
{
    return {float(ratio * points.x()), float(ratio * points.y()), float(ratio * points.width()),
            float(ratio * points.height())};
}

}  // namespace hvkit
