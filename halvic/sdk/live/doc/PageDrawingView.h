#pragma once

#include "halvic/sdk/live/doc/HVDocSwfEvent.h"
#include "halvic/sdk/live/doc/HVPDocAnnoDrawingView.h"
#include "halvic/sdk/live/doc/HVPDocPage.h"
#include "halvic/sdk/live/doc/HVPDocPageLabelView.h"
#include "halvic/sdk/live/doc/PacedChanges.h"

#include "halvic/sdk/kit/WeakDelegate.h"
#include "halvic/sdk/kit/doc/PageFit.h"
#include "os/ui/View.h"

#include <functional>
#include <memory>

namespace hvkit {
class GLView;
}
namespace os {
class Timer;
}

// Told when a page file opened (optional).
class PageDrawingViewDelegate {
public:
    virtual ~PageDrawingViewDelegate() = default;
    virtual void docOpenFinishSuccess(const std::shared_ptr<HVPDocPage>& page, quint32 docID) = 0;
};

// Where the page player comes from: the core's by default; tests wrap it.
struct SwfPlayerFactory {
    std::function<SwfPlayerBase*()> create = [] { return CreateSwfPlayer(); };
    std::function<void(SwfPlayerBase*)> destroy = [](SwfPlayerBase* player) { DestroySwfPlayer(player); };
};

// Where the live and the recorded page renderers differ.
struct PageDrawingTrait {
    // Live: single changes are paced, and strokes in steps, points and the
    // pointer go to the overlay. Recorded: single changes apply at once and
    // every kind is filed into the page, drawn by the label view (a pointer
    // replaces the one before); there is no overlay.
    bool recorded = false;
};

// Shows the live class's current document page: the page player renders
// the page into a GL view, fitted by the fit mode, with the annotation
// layers over it (the page's annotations, then the stroke in progress and
// the pointer). It steps slide animations on the player's request, files
// the annotation lists the document view parsed into the page, and paces
// single live changes (see PacedChanges). Main thread only.
class PageDrawingView : public os::View, public DocSwfDelegate, public HVDocFreePenExDelegate {
    Q_OBJECT
public:
    static constexpr double kAnimationInterval = 0.066;

    explicit PageDrawingView(const os::Rect& frame = {}, SwfPlayerFactory factory = {}, PageDrawingTrait trait = {});
    ~PageDrawingView() override;

    void setFrame(const os::Rect& frame) override;
    // 1 fill, 2 aspect fit, 3 aspect fill; another value lays out and renders nothing.
    void setDocModeType(qint64 mode) { m_docModeType = mode; }
    qint64 docModeType() const { return m_docModeType; }

    // Opens a page: from its file with the slide description beside it, or,
    // without a file path, from the page's bytes in memory. Either way the
    // page's annotations start empty and what waits to be drawn is dropped.
    // A page from memory takes its animation description's bytes.
    void drawPage(std::shared_ptr<HVPDocPage> page, const QString& strFullName, const QString& strSlideInfo,
                  const QByteArray& animations = {});
    void goToAnimationStep(qint32 step);
    // A parsed annotation list: two or more are the page's whole set; one
    // (or none) is a live change, paced.
    void drawAnnos(const hvkit::AnnoList& annos);
    // The document changed or closed: the annotations go.
    void switchDoc(bool closed);
    void setGlkBackColor(qint32 red, qint32 green, qint32 blue);
    // Tears the player, its sink, the timer and the layers down; afterwards
    // the view renders nothing.
    void clearLastPageAndAnno();

    void setPageDrawingViewDelegate(QObject* delegate) { m_pageDrawingViewDelegate.reset(delegate); }

    // The GL view's draw callback: lays the page out, renders it, and
    // redraws the label view.
    void drawAllAnnos();

    // DocSwfDelegate
    void OnBeginDraw(SwfPlayerBase* player) override;
    void OnEndDraw(SwfPlayerBase* player) override;
    void OnSetTimer(SwfPlayerBase* player) override;
    void OnKillTimer(SwfPlayerBase* player) override;
    void NeedDraw(SwfPlayerBase* player) override;
    void OnOpenComplete(SwfPlayerBase* player, int userID) override;
    // HVDocFreePenExDelegate
    void docAnnoDrawingViewDidFinishDrawingFreePenEXAnno(HVPDocAnnoDrawingView* view,
                                                         const std::shared_ptr<HVPAnnoFreePenEx>& anno) override;

    // Read access for the document view, tests and the gallery.
    double currentRatio() const { return m_currentRatio; }
    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }
    double offX() const { return m_offX; }
    double offY() const { return m_offY; }
    double scale() const { return m_scale; }
    const std::shared_ptr<HVPDocPage>& docPage() const { return m_docPage; }
    const std::shared_ptr<HVPAnnoBase>& anno() const { return m_anno; }
    SwfPlayerBase* player() const { return m_player; }
    bool animationTimerRunning() const { return m_animationTimer != nullptr; }
    int pacedWaiting() const { return m_paced.waiting(); }
    hvkit::GLView* glkView() const { return m_glkView; }
    HVPDocPageLabelView* annoLabelView() const { return m_annoLabelView; }
    HVPDocAnnoDrawingView* annoDrawingView() const { return m_annoDrawingView; }

protected:
    void drawSingleAnno(const std::shared_ptr<HVPAnnoBase>& anno);
    // Takes every pointer (kind 9) off the page.
    void removePointers();

private:
    void applyLayout(const hvkit::PageLayout& layout);
    void render(const QRectF& rect);
    void giveLabelViewLayout();
    void redrawWholePage();
    void fileAnno(const std::shared_ptr<HVPAnnoBase>& anno);

    SwfPlayerFactory m_factory;
    PageDrawingTrait m_trait;
    std::unique_ptr<HVDocSwfEvent> m_docSwfSink;
    std::shared_ptr<os::Timer> m_animationTimer;
    double m_currentRatio = 1;
    SwfPlayerBase* m_player = nullptr;
    hvkit::WeakDelegate<PageDrawingViewDelegate> m_pageDrawingViewDelegate;
    qint64 m_docModeType = 0;
    std::shared_ptr<HVPAnnoBase> m_anno;
    double m_scaleX = 0, m_scaleY = 0, m_offX = 0, m_offY = 0, m_scale = 0;
    HVPDocAnnoDrawingView* m_annoDrawingView = nullptr;
    hvkit::GLView* m_glkView = nullptr;
    HVPDocPageLabelView* m_annoLabelView = nullptr;
    std::shared_ptr<HVPDocPage> m_docPage;
    PacedChanges m_paced;
};
