/*
 * Draws a download's progress ring and stacks four sibling elements, one per look, of which
 * setLook() leaves one unhidden. The constructor builds the elements, wires each one's
 * touch-up-inside to tapped() with its own look, and the handler set by the owner hears of it from
 * there. layoutSubviews() gives each element the full bounds, and the ring centres its drawing in
 * the rect it is handed.
 */
#include "os/ui/DownloadButton.h"

#include "os/ui/ActivityIndicator.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace os {

DownloadProgressRing::DownloadProgressRing(const Rect& frame) : Control(frame), m_tint(rgb(0, 122, 255)) {}

void DownloadProgressRing::setProgress(double progress) {
    // draw() turns this fraction straight into an angle, so the clamp keeps the arc within one
    // full turn: 1.3 is stored as 1.
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void DownloadProgressRing::setRadius(double radius) {
    m_radius = radius;
    update();
}

void DownloadProgressRing::setLineWidth(double width) {
    m_lineWidth = width;
    update();
}

void DownloadProgressRing::setStopSize(double side) {
    m_stopSize = side;
    update();
}

void DownloadProgressRing::setTintColor(const QColor& color) {
    m_tint = color;
    update();
}

void DownloadProgressRing::draw(QPainter& painter, const Rect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(rect.midX(), rect.midY());
    // The pen straddles this circle, so the ring reaches m_radius + m_lineWidth / 2 from the
    // centre: 11 points with the defaults of 10 and 2.
    const QRectF circle(centre.x() - m_radius, centre.y() - m_radius, 2 * m_radius, 2 * m_radius);
    QColor track = m_tint;
    track.setAlphaF(0.25f);
    painter.setPen(QPen(track, m_lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    if (m_progress > 0) {
        // The flat cap ends the arc exactly at its angle, where Qt's default square cap would run
        // on by half the line width. Progress 0.25 gives a span of -1440, a quarter turn clockwise
        // from the top.
        painter.setPen(QPen(m_tint, m_lineWidth, Qt::SolidLine, Qt::FlatCap));
        // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
        painter.drawArc(circle, 90 * 16, -int(m_progress * 360 * 16));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tint);
    painter.drawRect(QRectF(centre.x() - m_stopSize / 2, centre.y() - m_stopSize / 2, m_stopSize, m_stopSize));
    painter.restore();
}

DownloadButton::DownloadButton(const Rect& frame) : View(frame) {
    m_start = new Button(bounds());
    m_start->addTarget([this](Control&) { tapped(Look::Start); }, ControlEventTouchUpInside);
    addSubview(m_start);

    m_pending = new Control(bounds());
    m_pending->addTarget([this](Control&) { tapped(Look::Pending); }, ControlEventTouchUpInside);
    m_spinner = new ActivityIndicator(ActivityIndicatorStyle::Gray);
    // A stopped spinner must not blank the pending look, so whether it shows is left to m_pending
    // around it.
    m_spinner->setHidesWhenStopped(false);
    m_spinner->setHidden(false);
    m_pending->addSubview(m_spinner);
    addSubview(m_pending);

    m_ring = new DownloadProgressRing(bounds());
    m_ring->addTarget([this](Control&) { tapped(Look::Downloading); }, ControlEventTouchUpInside);
    addSubview(m_ring);

    m_downloaded = new Button(bounds());
    m_downloaded->addTarget([this](Control&) { tapped(Look::Downloaded); }, ControlEventTouchUpInside);
    addSubview(m_downloaded);

    // Has to come last, as setLook() dereferences all four elements.
    setLook(Look::Start);
}

// setLook() and layoutSubviews() use the result unchecked, so a new look needs a case here as well
// as a place in their lists.
View* DownloadButton::viewForLook(Look look) const {
    switch (look) {
    case Look::Start: return m_start;
    case Look::Pending: return m_pending;
    case Look::Downloading: return m_ring;
    case Look::Downloaded: return m_downloaded;
    }
    return nullptr;
}

void DownloadButton::setLook(Look look) {
    m_look = look;
    for (Look each : {Look::Start, Look::Pending, Look::Downloading, Look::Downloaded})
        viewForLook(each)->setHidden(each != look);
}

void DownloadButton::setSpinnerRadius(double radius) {
    // The origin is provisional: layoutSubviews() keeps the size and centres it. Radius 10 gives
    // 20 by 20, placed at (20, 10) in a 60 by 40 button.
    m_spinner->setFrame(Rect(0, 0, 2 * radius, 2 * radius));
    setNeedsLayout();
}

void DownloadButton::setSpinnerColor(const QColor& color) { m_spinner->setColor(color); }

void DownloadButton::layoutSubviews() {
    View::layoutSubviews();
    for (Look each : {Look::Start, Look::Pending, Look::Downloading, Look::Downloaded})
        viewForLook(each)->setFrame(bounds());
    const Rect spin = m_spinner->frame();
    m_spinner->setFrame(Rect(bounds().midX() - spin.width() / 2, bounds().midY() - spin.height() / 2, spin.width(),
                             spin.height()));
}

void DownloadButton::tapped(Look look) {
    if (m_onTap)
        m_onTap(look);
}

}  // namespace os
