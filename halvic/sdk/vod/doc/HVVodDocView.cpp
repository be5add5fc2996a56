/*
 * Wraps the page renderer in a scroll view that can be zoomed by pinching. Pages, steps,
 * annotations and colours are passed down to the renderer, and its report of an opened page is
 * passed up to the delegate. Zooming resizes the renderer's frame and the scroll content together.
 * A new page, frame or mode goes through resetZoom(), which makes both as large as the view again.
 */
#include "halvic/sdk/vod/doc/HVVodDocView.h"

#include "halvic/sdk/kit/HalvicKitLog.h"
#include "os/ui/PinchGestureRecognizer.h"

#include <QDebug>

namespace {

os::Rect sizeOnly(const os::Size& size)
{
    return {0, 0, size.width, size.height};
}

}  // namespace

HVVodDocView::HVVodDocView(const os::Rect& frame, SwfPlayerFactory factory) : os::ScrollView(frame)
{
    auto* page = new HVVodDocSwfView(sizeOnly(frame.size), std::move(factory));
    addSubview(page);
    page->setVodDelegate(this);
    // Kept as a guarded reference: the methods below test it before they use the renderer.
    m_vodDocSwfView = page;

    setDelegate(this);
    setZoomEnabled(true);
    setContentSize(frame.size);

    m_pinch = new os::PinchGestureRecognizer([this](os::GestureRecognizer& recognizer) {
        docViewPinchActionForScale(static_cast<os::PinchGestureRecognizer&>(recognizer));
    });
    addGestureRecognizer(m_pinch);
    m_lastScale = 1;
    page->setDocModeType(hvkit::PageFitAspectFit);
}

HVVodDocView::~HVVodDocView()
{
    // The renderer goes with the view: its page player and surface too.
    if (m_vodDocSwfView)
        m_vodDocSwfView->clearVodLastPageAndAnno();
    hvkit::log(__func__, __LINE__, QStringLiteral("********HVVodDocView****"));
}

void HVVodDocView::resetZoom()
{
    // With the content as large as the view, there is nothing left to scroll.
    setContentSize(bounds().size);
    if (m_vodDocSwfView)
        m_vodDocSwfView->setFrame(sizeOnly(bounds().size));
}

void HVVodDocView::setFrame(const os::Rect& frame)
{
    // The base class goes first, because resetZoom() reads the new bounds.
    os::ScrollView::setFrame(frame);
    resetZoom();
}

void HVVodDocView::drawPage(quint32 pageID, const QByteArray& data, quint32 dwLen, quint32 dwPageW, quint32 dwPageH,
                            const QString& strAnimations)
{
    resetZoom();
    if (m_vodDocSwfView)
        m_vodDocSwfView->drawPage(pageID, data, dwLen, dwPageW, dwPageH, strAnimations);
}

void HVVodDocView::vodGoToAnimationStep(qint32 step)
{
    if (m_vodDocSwfView)
        m_vodDocSwfView->vodGoToAnimationStep(step);
}

void HVVodDocView::vodDrawAnnos(const hvkit::AnnoList& annos)
{
    if (m_vodDocSwfView)
        m_vodDocSwfView->vodDrawAnnos(annos);
}

void HVVodDocView::setGlkBackgroundColor(qint32 red, qint32 green, qint32 blue)
{
    if (m_vodDocSwfView)
        m_vodDocSwfView->setGlkBackColor(red, green, blue);
}

void HVVodDocView::setHVDocModeType(qint64 mode)
{
    m_hVDocModeType = mode;
    if (m_vodDocSwfView)
        m_vodDocSwfView->setDocModeType(mode);
    resetZoom();
}

void HVVodDocView::setZoomEnabled(bool enabled)
{
    // One switch for both: the pinch handler checks this flag, and scrolling follows it.
    m_zoomEnabled = enabled;
    setScrollEnabled(enabled);
}

void HVVodDocView::docVodOpenFinishSuccess(const std::shared_ptr<HVVodDocPage>& page)
{
    if (auto* delegate = m_vodDocDelegate.get())
        delegate->docVodViewOpenFinishSuccess(page);
}

void HVVodDocView::docViewPinchActionForScale(os::PinchGestureRecognizer& recognizer)
{
    if (!m_zoomEnabled || !m_vodDocSwfView)
        return;
    qDebug().noquote() << QString::asprintf("pinch %f", recognizer.scale());
    const double W = bounds().width();
    const double H = bounds().height();
    // The pinch centre: between the two fingers, else the content's middle.
    os::Point center{contentSize().width / 2, contentSize().height / 2};
    if (recognizer.numberOfTouches() == 2) {
        center = recognizer.locationInView(this);
        qDebug().noquote() << QString::asprintf("recognizer.scale=%f newCenter={%g, %g}", recognizer.scale(), center.x,
                                                center.y);
    }
    // The page grows by the change since the last step, not by the whole gesture. With 1.1 stored
    // and 1.15 read, the factor is 1.05, so a page 400 wide becomes 420. The factor is written
    // back to the recognizer and to m_lastScale, so the next step is measured from it.
    const double scale = recognizer.scale() - m_lastScale + 1;
    recognizer.setScale(scale);
    HVVodDocSwfView& page = *m_vodDocSwfView;
    const os::Size current = page.bounds().size;
    const os::Size grown{current.width * scale, current.height * scale};
    m_lastScale = scale;
    os::Size size = grown;
    // The width alone is tested, but both sides are then set from the view's size, so a page at
    // the limit has the view's proportions.
    if (grown.width > kMaxPinchWidth * W) {
        size = {kMaxPinchWidth * W, kMaxPinchWidth * H};
        qDebug().noquote() << QString::asprintf("{{0, 0}, {%g, %g}}", size.width, size.height);
    }
    if (grown.width < kMinPinchWidth * W)
        size = {kMinPinchWidth * W, kMinPinchWidth * H};
    page.setFrame(sizeOnly(size));
    // A page wider than the view makes the content scrollable and sits around the pinch centre;
    // otherwise the content shrinks to the view and the page is centred in it.
    if (page.frame().width() > W) {
        setContentSize(page.bounds().size);
        page.setCenter(center);
    } else {
        setContentSize({W, H});
        page.setCenter({W / 2, H / 2});
    }
    // Once the fingers lift, page and view are both centred on the content. With content 600 wide
    // in a view of 400, the offset is 100 and the page centre 300, so the page covers the content
    // from edge to edge.
    if (recognizer.state() == os::GestureRecognizer::State::Ended) {
        const os::Size content = contentSize();
        setContentOffset({(content.width - W) / 2, (content.height - H) / 2});
        page.setCenter({content.width / 2, content.height / 2});
    }
}
