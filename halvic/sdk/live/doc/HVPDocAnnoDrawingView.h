#pragma once

#include "halvic/sdk/live/doc/HVPDocPage.h"

#include "halvic/sdk/kit/WeakDelegate.h"
#include "os/ui/View.h"

#include <QImage>
#include <QList>
#include <QPointF>

#include <memory>
#include <optional>

class HVPDocAnnoDrawingView;

// Told when the last step of a pen stroke arrived (optional).
class HVDocFreePenExDelegate {
public:
    virtual ~HVDocFreePenExDelegate() = default;
    virtual void docAnnoDrawingViewDidFinishDrawingFreePenEXAnno(HVPDocAnnoDrawingView*,
                                                                 const std::shared_ptr<HVPAnnoFreePenEx>&) {}
};

// The topmost layer over the page: the pen stroke the teacher is still
// drawing (its steps joined, with the pencil at its end) and the teacher's
// pointer. A stroke's last step hands the whole stroke to the delegate and
// leaves the layer empty.
class HVPDocAnnoDrawingView : public os::View {
    Q_OBJECT
public:
    explicit HVPDocAnnoDrawingView(const os::Rect& frame = {});

    // A point, a pointer or a stroke step; other kinds are ignored.
    void drawSomeSpecialAnnos(const std::shared_ptr<HVPAnnoBase>& anno);

    void setDelegate(QObject* delegate) { m_delegate.reset(delegate); }

    double offX = 0;
    double offY = 0;
    double scaleX = 0;
    double scaleY = 0;

    const std::shared_ptr<HVPAnnoBase>& anno() const { return m_anno; }
    // The stroke in progress (page units); none when the layer holds none.
    const std::optional<QList<QPointF>>& points() const { return m_points; }

    QImage arrowImage;
    QImage crossImage;
    QImage pencilImage;

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    void finishStroke();

    hvkit::WeakDelegate<HVDocFreePenExDelegate> m_delegate;
    std::shared_ptr<HVPAnnoBase> m_anno;
    std::optional<QList<QPointF>> m_points;
};
