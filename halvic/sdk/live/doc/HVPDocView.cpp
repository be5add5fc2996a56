/*
 * Hosts the page view inside a scroll view and adds zooming, a double-tap fit switch and a
 * placeholder image. Pages go straight to the page view after the layout is reset, while
 * annotation XML is first parsed on a background queue. Pinching resizes the page view's frame and
 * keeps the content size in step with it; resetLayout undoes both. The page view reports an opened
 * document back here, and the report is passed on to this view's own delegate.
 */
#include "halvic/sdk/live/doc/HVPDocView.h"

#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/ImageView.h"
#include "os/ui/PinchGestureRecognizer.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QDebug>

namespace {

constexpr double kPlaceholderWidth = 62;
constexpr double kPlaceholderHeight = 58;

os::Rect sizeOnly(os::Size size)
{
    return {0, 0, size.width, size.height};
}

}  // namespace

HVPDocView::HVPDocView(const os::Rect& frame, SwfPlayerFactory factory) : os::ScrollView(frame)
{
    auto* page = new PageDrawingView(sizeOnly(frame.size), std::move(factory));
    page->setBackgroundColor(Qt::transparent);
    addSubview(page);
    page->setPageDrawingViewDelegate(this);
    m_pageDrawingView = page;

    m_imageView = new os::ImageView(os::Rect(0, 0, kPlaceholderWidth, kPlaceholderHeight));
    m_imageView->setImage(os::Image(hvkit::bundle::image(QStringLiteral("doc_default@2x")), 2.0));
    addSubview(m_imageView);
    m_imageView->setCenter({frame.width() / 2, frame.height() / 2});

    setDelegate(this);
    setZoomEnabled(true);
    setContentSize(frame.size);

    m_pinch = new os::PinchGestureRecognizer([this](os::GestureRecognizer& recognizer) {
        docViewPinchActionForScale(static_cast<os::PinchGestureRecognizer&>(recognizer));
    });
    addGestureRecognizer(m_pinch);
    m_lastScale = 1;

    m_doubleTap = new os::TapGestureRecognizer([this](os::GestureRecognizer&) { handleTapGestureEvent(); });
    m_doubleTap->setNumberOfTapsRequired(2);
    m_doubleTap->setNumberOfTouchesRequired(1);
    addGestureRecognizer(m_doubleTap);

    // Two modes are kept: the one chosen by the owner, and the one in use, which a double tap may
    // change.
    m_originDocModeType = hvkit::PageFitAspectFit;
    m_hVDocModeType = hvkit::PageFitAspectFit;
    page->setDocModeType(hvkit::PageFitAspectFit);

    setShowsHorizontalScrollIndicator(true);
    setShowsVerticalScrollIndicator(true);
}

HVPDocView::~HVPDocView()
{
    clearPageAndAnno();
}

void HVPDocView::resetLayout()
{
    // Back to an unzoomed page that fills the view.
    setContentSize(bounds().size);
    setContentOffset({0, 0});
    if (m_pageDrawingView)
        m_pageDrawingView->setFrame(sizeOnly(bounds().size));
}

void HVPDocView::setFrame(const os::Rect& frame)
{
    // The base goes first, because resetLayout reads the new bounds.
    os::ScrollView::setFrame(frame);
    if (m_imageView)
        m_imageView->setCenter({frame.width() / 2, frame.height() / 2});
    resetLayout();
}

void HVPDocView::setHVDocModeType(qint64 mode)
{
    m_hVDocModeType = mode;
    // Also becomes the mode a double tap returns to.
    m_originDocModeType = mode;
    if (m_pageDrawingView)
        m_pageDrawingView->setDocModeType(mode);
    resetLayout();
}

void HVPDocView::setZoomEnabled(bool enabled)
{
    // The flag gates pinching and scrolling; the double tap does not consult it.
    m_zoomEnabled = enabled;
    setScrollEnabled(enabled);
}

void HVPDocView::showPage(std::shared_ptr<HVPDocPage> page, const QString& strFullName, const QString& strSlideInfo)
{
    // Each page starts unzoomed, whatever zoom the one before was left at.
    resetLayout();
    if (m_pageDrawingView)
        m_pageDrawingView->drawPage(std::move(page), strFullName, strSlideInfo);
    // The placeholder stays hidden until switchDoc closes the document.
    m_imageView->setHidden(true);
}

namespace {

std::shared_ptr<HVPDocPage> pageOf(const QByteArray& data, quint32 width, quint32 height)
{
    auto page = std::make_shared<HVPDocPage>();
    page->pageData = data;
    // Sides keep 32 bits: a side beyond 32767 units is still that side.
    page->pageWidth = qint32(width);
    page->pageHeight = qint32(height);
    return page;
}

}  // namespace

void HVPDocView::drawPage(const QByteArray& data, quint32 width, quint32 height, const QString& strFullName,
                          const QString& strSlideInfo)
{
    showPage(pageOf(data, width, height), strFullName, strSlideInfo);
}

void HVPDocView::drawPage(const QByteArray& data, quint32 width, quint32 height)
{
    showPage(pageOf(data, width, height), QString(), QString());
}

void HVPDocView::goToAnimationStep(qint32 step)
{
    if (m_pageDrawingView)
        m_pageDrawingView->goToAnimationStep(step);
}

void HVPDocView::drawAnno(const QString& xml)
{
    // Created on first use and serial, so pieces of XML are parsed one at a time in the order they
    // came.
    if (!m_queue)
        m_queue = os::makeSerialQueue(QStringLiteral("HVPDocView.annotations"));
    auto operation = std::make_shared<AnnoXMLParseOperation>(xml.toUtf8());
    // A parse error is ignored: the page keeps the annotations it has.
    operation->setErrorHandler([](const os::Error&) {});
    QPointer<HVPDocView> self(this);
    hvkit::runInBackground<AnnoXMLParseOperation>(*m_queue, operation, [self](const AnnoXMLParseOperation& parsed) {
        // The view may be gone before the parse ends, hence the guarded pointer; a parse without a
        // result draws nothing.
        if (!self || !self->m_pageDrawingView || !parsed.resultAnnoArray())
            return;
        self->m_pageDrawingView->drawAnnos(*parsed.resultAnnoArray());
    });
}

void HVPDocView::switchDoc(bool closed)
{
    if (m_pageDrawingView)
        m_pageDrawingView->switchDoc(closed);
    // Opening does not hide the placeholder; showPage does that once there is a page.
    if (closed)
        m_imageView->setHidden(false);
}

void HVPDocView::setGlkBackgroundColor(qint32 red, qint32 green, qint32 blue)
{
    if (m_pageDrawingView)
        m_pageDrawingView->setGlkBackColor(red, green, blue);
}

void HVPDocView::clearPageAndAnno()
{
    if (m_pageDrawingView)
        m_pageDrawingView->clearLastPageAndAnno();
}

void HVPDocView::docOpenFinishSuccess(const std::shared_ptr<HVPDocPage>& page, quint32 docID)
{
    if (auto* delegate = m_pdocDelegate.get())
        delegate->docViewPOpenFinishSuccess(page, docID);
}

void HVPDocView::handleTapGestureEvent()
{
    const os::Size size = bounds().size;
    // A view without area has nothing to fit, so the mode stays as it is.
    if (size.width < 0.01 || size.height < 0.01) {
        qDebug() << "docViewPinchActionForScale_pagesize_error";
        return;
    }
    // From aspect fit the first double tap gives fill and the second aspect fit again; when the
    // owner chose fill, it stays fill.
    m_hVDocModeType = m_hVDocModeType == hvkit::PageFitFill ? m_originDocModeType : hvkit::PageFitFill;
    if (m_pageDrawingView)
        m_pageDrawingView->setDocModeType(m_hVDocModeType);
    resetLayout();
}

void HVPDocView::docViewPinchActionForScale(os::PinchGestureRecognizer& recognizer)
{
    if (!m_zoomEnabled || !m_pageDrawingView)
        return;
    using State = os::GestureRecognizer::State;
    const State state = recognizer.state();
    if (state == State::Began) {
        // Every pinch starts from the page as it is: scale 1.
        m_lastScale = 1;
    }
    const double W = bounds().width();
    const double H = bounds().height();
    // The middle of the two fingers (their centroid), in content coordinates.
    const os::Point center = recognizer.locationInView(this);
    qDebug().noquote() << QString::asprintf("recognizer.scale=%f newCenter={%g, %g}", recognizer.scale(), center.x,
                                            center.y);
    // The factor for this step alone: growth since the last step plus 1. With a last scale of 1.1
    // and a reading of 1.15 it is 1.05.
    const double scale = recognizer.scale() - m_lastScale + 1;
    // Written back so that the next reading continues from the same value that m_lastScale keeps;
    // the two must move together.
    recognizer.setScale(scale);
    PageDrawingView& page = *m_pageDrawingView;
    if (state == State::Changed) {
        const os::Size current = page.bounds().size;
        os::Size size{current.width * scale, current.height * scale};
        m_lastScale = scale;
        // The page never gets narrower than the view: 420 wide at factor 0.9 would be 378, so in a
        // view 400 wide it returns to 400 by the view's full height.
        if (size.width < W) {
            size = {W, H};
        } else if (size.width > kMaxPinchWidth * W) {
            // Both sides come from the view, so the largest page keeps the view's proportions.
            size = {kMaxPinchWidth * W, kMaxPinchWidth * H};
            qDebug().noquote() << QString::asprintf("{{0, 0}, {%g, %g}}", size.width, size.height);
        }
        page.setFrame(os::Rect(page.frame().origin, size));
        // A page wider than the view makes the content scrollable and is centered on the fingers;
        // otherwise the content is the view's size and the page sits in its middle.
        if (page.frame().width() > W) {
            setContentSize(page.frame().size);
            page.setCenter(center);
        } else {
            setContentSize(bounds().size);
            page.setCenter({contentSize().width / 2, contentSize().height / 2});
        }
    } else if (state == State::Ended) {
        const os::Size content = contentSize();
        // Once the fingers lift, page and visible part share the content's middle: content 800
        // wide in a view of 400 gives an offset of 200 and a page center at 400.
        setContentOffset({(content.width - W) / 2, (content.height - H) / 2});
        page.setCenter({content.width / 2, content.height / 2});
    }
}
