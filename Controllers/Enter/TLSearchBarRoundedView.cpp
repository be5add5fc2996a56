/*
 * Paints a white rounded plate over a clear background, so whatever lies behind the view shows at
 * its corners.
 */
#include "Controllers/Enter/TLSearchBarRoundedView.h"

#include "os/ui/Color.h"

#include <QPainter>
#include <QPainterPath>

TLSearchBarRoundedView::TLSearchBarRoundedView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::clearColor());
}

void TLSearchBarRoundedView::draw(QPainter& painter, const os::Rect&) {
    const os::Rect area = bounds();
    QPainterPath path;
    path.addRoundedRect(area.toQt(), kCornerRadius, kCornerRadius);
    // Saving and restoring keeps the antialiasing hint from leaking into later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, os::white());
    painter.restore();
}
