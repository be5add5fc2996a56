/*
 * Renders a page's annotations into an offscreen picture and paints that picture on the view.
 * setNeedsRedraw only sets a flag and asks for a repaint; the rendering happens in draw or in an
 * explicit displayIfNeeded, so several requests in between cost one redraw. In single mode the
 * previous picture is the base of the next, and `anno` holds just one annotation, so each addition
 * needs its own redraw before the next is set.
 */
#include "halvic/sdk/live/doc/HVPDocPageLabelView.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "halvic/sdk/kit/doc/AnnoPainter.h"
#include "os/ui/Screen.h"

#include <QPainter>

#include <cmath>

HVPDocPageLabelView::HVPDocPageLabelView(const os::Rect& frame, DocPageLabelTrait trait)
    : os::View(frame), m_trait(trait)
{
    if (m_trait.drawsPointers) {
        arrowImage = hvkit::bundle::pointImage(QStringLiteral("arrow@2x"));
        crossImage = hvkit::bundle::pointImage(QStringLiteral("cross@2x"));
    }
    setBackgroundColor(Qt::transparent);
    setUserInteractionEnabled(false);
}

void HVPDocPageLabelView::drawPage(std::shared_ptr<HVPDocPage> page)
{
    m_docPage = std::move(page);
    setNeedsRedraw();
}

void HVPDocPageLabelView::setNeedsRedraw()
{
    m_needsRedraw = true;
    update();
}

void HVPDocPageLabelView::displayIfNeeded()
{
    if (m_needsRedraw)
        redraw();
}

void HVPDocPageLabelView::redraw()
{
    m_needsRedraw = false;
    ++m_redraws;
    // The picture is drawn offscreen at the screen's scale and then shown:
    // it is the cached picture a single addition starts from.
    const double scale = os::Screen::main().scale();
    const os::Size size = bounds().size;
    // Bounds of 100.5 x 50 at scale 2 give 201 x 100 pixels; at least 1 x 1, because a painter
    // cannot work on a null image.
    QImage picture(std::max(1, int(std::ceil(size.width * scale))), std::max(1, int(std::ceil(size.height * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in points while the image holds device pixels.
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDrawingSingleAnno)
        drawSingleAnno(painter);
    else
        drawAllAnnos(painter);
    painter.end();
    // Replaced only now, since drawSingleAnno reads the previous picture while the new one is
    // being drawn.
    m_cacheImage = picture;
}

void HVPDocPageLabelView::drawAllAnnos(QPainter& painter)
{
    if (!m_docPage)
        return;
    const hvkit::AnnoMapping mapping{scaleX, scaleY, offX, offY};
    hvkit::AnnoPainter annoPainter(painter, mapping);
    for (const auto& each : std::as_const(m_docPage->annos)) {
        // Without the trait a type 9 annotation goes to the general painter like the others.
        if (m_trait.drawsPointers && each->type == 9) {
            const auto& pointer = static_cast<const HVPAnnoPointEx&>(*each);
            const QImage& image = pointer.pointType != 0 ? arrowImage : crossImage;
            if (!image.isNull())
                painter.drawImage(mapping.map(pointer.point), image);
            continue;
        }
        annoPainter.paint(*each);
    }
}

void HVPDocPageLabelView::drawSingleAnno(QPainter& painter)
{
    // Fitted to the current bounds, in points.
    if (!m_cacheImage.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), bounds().size.toQt()), m_cacheImage);
    // A type 10 stroke is added only when needDrawFreePenEx is set; otherwise the new picture just
    // repeats the previous one.
    if (!anno || (anno->type == 10 && !needDrawFreePenEx))
        return;
    hvkit::AnnoPainter(painter, {scaleX, scaleY, offX, offY}).paint(*anno);
}

void HVPDocPageLabelView::draw(QPainter& painter, const os::Rect& rect)
{
    displayIfNeeded();
    if (!m_cacheImage.isNull())
        painter.drawImage(rect.toQt(), m_cacheImage);
}
