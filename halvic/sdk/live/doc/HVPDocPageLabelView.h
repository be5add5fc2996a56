#pragma once

#include "halvic/sdk/live/doc/HVPDocPage.h"

#include "os/ui/View.h"

#include <QImage>

#include <memory>

// What the two sides' layers differ in: the recorded layer draws the
// page's pointer among its annotations (the live overlay shows it there).
struct DocPageLabelTrait {
    bool drawsPointers = false;
};

// The layer over the page that draws every annotation of the current page
// (transparent elsewhere) and keeps the picture it drew last. In single
// mode it draws that picture plus one annotation instead of the whole page:
// a finished stroke is added without drawing the page again.
class HVPDocPageLabelView : public os::View {
    Q_OBJECT
public:
    explicit HVPDocPageLabelView(const os::Rect& frame = {}, DocPageLabelTrait trait = {});

    // Stores the page and redraws.
    void drawPage(std::shared_ptr<HVPDocPage> page);
    const std::shared_ptr<HVPDocPage>& docPage() const { return m_docPage; }
    void setDocPage(std::shared_ptr<HVPDocPage> page) { m_docPage = std::move(page); }

    // The pointer images (loaded when the layer draws pointers): an arrow
    // (point type non-zero) or a cross, top left on the point, unscaled.
    QImage arrowImage;
    QImage crossImage;
    bool needDrawFreePenEx = false;
    bool isDrawingSingleAnno = false;
    std::shared_ptr<HVPAnnoBase> anno;
    double offX = 0;
    double offY = 0;
    double scaleX = 0;
    double scaleY = 0;

    // Asks for a redraw before the view is next painted.
    void setNeedsRedraw();
    bool needsRedraw() const { return m_needsRedraw; }
    // Redraws now when a redraw is pending.
    void displayIfNeeded();
    // What the last redraw drew, the size of the bounds at the screen's
    // scale; null before the first.
    const QImage& cacheImage() const { return m_cacheImage; }
    // Redraws done so far (each whole page or single addition counts one).
    int redrawCount() const { return m_redraws; }

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    void redraw();
    void drawAllAnnos(QPainter& painter);
    void drawSingleAnno(QPainter& painter);

    DocPageLabelTrait m_trait;
    std::shared_ptr<HVPDocPage> m_docPage;
    QImage m_cacheImage;
    bool m_needsRedraw = true;
    int m_redraws = 0;
};
