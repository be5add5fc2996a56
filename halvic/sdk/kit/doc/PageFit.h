#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace hvkit {

// How a document page is fitted into its view.
enum PageFitMode : long long {
    PageFitFill = 1,        // stretched to the view
    PageFitAspectFit = 2,   // all of the page, centred, proportions kept
    PageFitAspectFill = 3,  // the view covered, proportions kept, the overflow cut equally
};

// A page laid out in a view: a page point (x, y) shows at
// (x * scaleX + offX, y * scaleY + offY) in the view (points). The page is
// rendered into each rectangle of `renders` in turn (points; the aspect fit
// renders a second time when rounding pushed its first rectangle out of
// the view); the last one holds.
struct PageLayout {
    double scaleX = 0;
    double scaleY = 0;
    double offX = 0;
    double offY = 0;
    double scale = 0;  // the uniform scale of the aspect fit, 0 otherwise
    QList<QRectF> renders;
};

// Where the live and the recorded renderers lay out differently: the live
// fill centres the bounds in the frame, the recorded one puts the page at
// the view's origin.
struct PageFitTrait {
    bool fillAtOrigin = false;
};

// The layout of a page of `pageWidth` x `pageHeight` units in a view whose
// frame and bounds have the given sizes (they differ only for a transformed
// view). None (nothing to lay out or render) for a mode other than the three
// above, and for a page with a side of 0 or less (no page at all included),
// which no scale maps. Pure: the live and the recorded renderers share it.
std::optional<PageLayout> layoutPage(long long mode, QSizeF frame, QSizeF bounds, double pageWidth, double pageHeight,
                                     PageFitTrait trait = {});

// A layout rectangle in points as the page player's render rectangle in
// pixels, each side in single precision.
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
};
PixelRect toPixels(const QRectF& points, double ratio);

}  // namespace hvkit
