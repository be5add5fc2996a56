#include "halvic/sdk/live/doc/HVPDocPageLabelView.h"

#include "halvic/sdk/kit/doc/AnnoPainter.h"
#include "os/ui/Screen.h"

#include <QPainter>

#include <cmath>

HVPDocPageLabelView::HVPDocPageLabelView(const os::Rect& frame) : os::View(frame)
{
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
    QImage picture(std::max(1, int(std::ceil(size.width * scale))), std::max(1, int(std::ceil(size.height * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDrawingSingleAnno)
        drawSingleAnno(painter);
    else
        drawAllAnnos(painter);
    painter.end();
    m_cacheImage = picture;
}

void HVPDocPageLabelView::drawAllAnnos(QPainter& painter)
{
    if (!m_docPage)
        return;
    hvkit::AnnoPainter annoPainter(painter, {scaleX, scaleY, offX, offY});
    for (const auto& each : std::as_const(m_docPage->annos))
        annoPainter.paint(*each);
}

void HVPDocPageLabelView::drawSingleAnno(QPainter& painter)
{
    if (!m_cacheImage.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), bounds().size.toQt()), m_cacheImage);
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
