/*
 * Joins incoming stroke steps into one growing stroke, or holds a single pointer, and paints
 * whichever is current. drawSomeSpecialAnnos updates the state and asks for a repaint; draw only
 * reads it. The latest annotation supplies kind, color and line size, while the joined points are
 * kept apart from it.
 */
#include "halvic/sdk/live/doc/HVPDocAnnoDrawingView.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "halvic/sdk/kit/doc/AnnoPainter.h"

#include <QPainter>

using hvkit::bundle::pointImage;

HVPDocAnnoDrawingView::HVPDocAnnoDrawingView(const os::Rect& frame)
    : os::View(frame),
      arrowImage(pointImage(QStringLiteral("arrow@2x"))),
      crossImage(pointImage(QStringLiteral("cross@2x"))),
      pencilImage(pointImage(QStringLiteral("pencil@2x")))
{
    setBackgroundColor(Qt::transparent);
    setUserInteractionEnabled(false);
}

void HVPDocAnnoDrawingView::drawSomeSpecialAnnos(const std::shared_ptr<HVPAnnoBase>& anno)
{
    if (!anno || (anno->type != 10 && anno->type != 1 && anno->type != 9))
        return;
    if (anno->type == 10) {
        const auto& step = static_cast<const HVPAnnoFreePenEx&>(*anno);
        const qint64 currentID = m_anno ? m_anno->annoID : 0;
        // Steps belong together by ID: 3 points with ID 7, then 2 more with ID 7, make 5; a step
        // with ID 8 then starts over.
        if (step.annoID != currentID)
            m_points = step.points;  // a new stroke
        else if (m_points)
            *m_points += step.points;
    } else {
        m_points.reset();  // a pointer replaces a stroke in progress
    }
    // Stored only after the comparison above, which needs the previous annotation's ID.
    m_anno = anno;
    // Without a delegate nobody would take the stroke over, so it stays in this layer.
    if (anno->type == 10 && static_cast<const HVPAnnoFreePenEx&>(*anno).stepType == 3 && m_delegate)
        finishStroke();
    update();
}

void HVPDocAnnoDrawingView::finishStroke()
{
    // The ended stroke leaves this layer at once: it shows in the label view.
    auto stroke = std::static_pointer_cast<HVPAnnoFreePenEx>(m_anno);
    // Writes the joined points into the last step's own object, which the caller of
    // drawSomeSpecialAnnos shares.
    stroke->points = m_points.value_or(QList<QPointF>());
    m_points.reset();
    // Cleared before the callback, so the delegate already finds the layer empty; `stroke` keeps
    // the object alive.
    m_anno.reset();
    if (auto* delegate = m_delegate.get())
        delegate->docAnnoDrawingViewDidFinishDrawingFreePenEXAnno(this, stroke);
}

void HVPDocAnnoDrawingView::draw(QPainter& painter, const os::Rect&)
{
    if (!m_anno)
        return;
    const hvkit::AnnoMapping mapping{scaleX, scaleY, offX, offY};
    switch (m_anno->type) {
    case 1:
        painter.drawImage(mapping.map(static_cast<const HVPAnnoPoint&>(*m_anno).point), crossImage);
        break;
    case 9: {
        const auto& pointer = static_cast<const HVPAnnoPointEx&>(*m_anno);
        painter.drawImage(mapping.map(pointer.point), pointer.pointType != 0 ? arrowImage : crossImage);
        break;
    }
    case 10: {
        const auto& step = static_cast<const HVPAnnoFreePenEx&>(*m_anno);
        if (!m_points || m_points->isEmpty())
            break;
        hvkit::AnnoPainter(painter, mapping).paintStroke(*m_points, step.lineSize, step.lineColor);
        // A finished stroke that stayed here is painted without the pencil.
        if (step.stepType != 3)
            painter.drawImage(mapping.map(m_points->last()), pencilImage);
        break;
    }
    default:
        break;
    }
}
