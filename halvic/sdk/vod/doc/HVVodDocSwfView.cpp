/*
 * Feeds recorded pages to the shared page renderer. One page object is refilled for each new page
 * and handed over with its animation description; when the renderer reports it open, the owner is
 * told and step 0 is shown. Annotations pass straight through to the renderer.
 */
#include "halvic/sdk/vod/doc/HVVodDocSwfView.h"

#include "halvic/sdk/kit/HalvicKitLog.h"

#include <QDebug>
#include <QFile>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An empty or unreadable path gives empty bytes, so the page is still drawn, without a
    // description.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace

HVVodDocSwfView::HVVodDocSwfView(const os::Rect& frame, SwfPlayerFactory factory)
    : PageDrawingView(frame, std::move(factory), PageDrawingTrait{.recorded = true})
{
    // The view is its own delegate; this is how docOpenFinishSuccess() gets called.
    setPageDrawingViewDelegate(this);
}

HVVodDocSwfView::~HVVodDocSwfView()
{
    hvkit::log(__func__, __LINE__, QStringLiteral("********HVVodDocSwfView****"));
}

void HVVodDocSwfView::drawPage(quint32, const QByteArray& data, quint32 dwLen, quint32 dwPageW, quint32 dwPageH,
                               const QString& strAnimations)
{
    // The length given never reaches past the bytes there are.
    m_page->pageData = data.left(qsizetype(std::min<quint64>(dwLen, quint64(data.size()))));
    // Pages wider or taller than 32767 units exist: 32 bits, as given.
    m_page->pageWidth = qint32(dwPageW);
    m_page->pageHeight = qint32(dwPageH);
    PageDrawingView::drawPage(m_page, QString(), QString(), readAll(strAnimations));
}

void HVVodDocSwfView::docOpenFinishSuccess(const std::shared_ptr<HVPDocPage>& page, quint32)
{
    // The owner is optional, and is told before the first step is shown.
    if (auto* delegate = m_vodDelegate.get())
        delegate->docVodOpenFinishSuccess(page);
    goToAnimationStep(0);
}

void HVVodDocSwfView::vodDrawAnnos(const hvkit::AnnoList& annos)
{
    qDebug().noquote() << "annos=" << annos.size();
    drawAnnos(annos);
}

void HVVodDocSwfView::removeAnnoPointEx(const std::shared_ptr<HVVodAnnoBase>& anno)
{
    if (anno && anno->type == 9)
        removePointers();
}
