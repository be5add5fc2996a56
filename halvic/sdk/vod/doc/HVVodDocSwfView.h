#pragma once

#include "halvic/sdk/live/doc/PageDrawingView.h"
#include "halvic/sdk/vod/doc/HVVodDocPage.h"

#include "halvic/sdk/kit/WeakDelegate.h"

// Told when a page opened (optional).
class HVVodDocSwfViewDelegate {
public:
    virtual ~HVVodDocSwfViewDelegate() = default;
    virtual void docVodOpenFinishSuccess(const std::shared_ptr<HVVodDocPage>& page) = 0;
};

// The page player's callbacks, forwarded to the renderer.
using VodDocSwfDelegate = DocSwfDelegate;
using HVVodDocSwfEvent = HVDocSwfEvent;

// Shows one document page of a recorded lecture (an SWF movie or a JPEG
// image, opened from memory with its animation description) and the
// annotations on it: the page renderer the live class uses, with the
// recorded side's trait (single annotations apply at once, the pointer is
// drawn by the layer, one at a time). It tears its page player, sink,
// timer and surface down when it goes. Main thread only.
class HVVodDocSwfView : public PageDrawingView, public PageDrawingViewDelegate {
    Q_OBJECT
public:
    explicit HVVodDocSwfView(const os::Rect& frame = {}, SwfPlayerFactory factory = {});
    ~HVVodDocSwfView() override;

    // A new page: its bytes, its size in page units (kept in 32 bits) and
    // the path of its animation description (none when it cannot be read).
    // The page's annotations start empty; after it opened, the delegate is
    // told and the first animation step is shown.
    void drawPage(quint32 pageID, const QByteArray& data, quint32 dwLen, quint32 dwPageW, quint32 dwPageH,
                  const QString& strAnimations);
    void vodGoToAnimationStep(qint32 step) { goToAnimationStep(step); }
    // Two or more replace the page's set; one is merged into it.
    void vodDrawAnnos(const hvkit::AnnoList& annos);
    void drawSingleAnno(const std::shared_ptr<HVVodAnnoBase>& anno) { PageDrawingView::drawSingleAnno(anno); }
    // A pointer takes every pointer off the page.
    void removeAnnoPointEx(const std::shared_ptr<HVVodAnnoBase>& anno);
    void clearVodLastPageAndAnno() { clearLastPageAndAnno(); }

    void setVodDelegate(QObject* delegate) { m_vodDelegate.reset(delegate); }
    // The one page object of the view's life.
    const std::shared_ptr<HVVodDocPage>& vodDocPage() const { return m_page; }

    // PageDrawingViewDelegate: the open is told on, then the first step shown.
    void docOpenFinishSuccess(const std::shared_ptr<HVPDocPage>& page, quint32 docID) override;

private:

    std::shared_ptr<HVVodDocPage> m_page = std::make_shared<HVVodDocPage>();
    hvkit::WeakDelegate<HVVodDocSwfViewDelegate> m_vodDelegate;
};
