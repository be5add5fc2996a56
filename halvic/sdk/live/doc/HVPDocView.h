#pragma once

#include "halvic/sdk/live/doc/HVPDocPage.h"
#include "halvic/sdk/live/doc/PageDrawingView.h"

#include "halvic/sdk/kit/WeakDelegate.h"
#include "os/ui/ScrollView.h"

#include <QPointer>

#include <memory>

namespace os {
class ImageView;
class PinchGestureRecognizer;
class Queue;
class TapGestureRecognizer;
}

// Told when a page file opened (optional).
class HVPDocViewDelegate {
public:
    virtual ~HVPDocViewDelegate() = default;
    virtual void docViewPOpenFinishSuccess(const std::shared_ptr<HVPDocPage>& page, quint32 docID) = 0;
};

// The live class's document view: the current page with its annotations
// (PageDrawingView), a placeholder picture while no page shows, a pinch
// that zooms the page between the view's size and 1.5 times it, and a
// double tap that switches between the page stretched to the view and the
// chosen fit mode. Annotation XML is parsed off the main thread, one text
// after another in arrival order. Main thread only.
class HVPDocView : public os::ScrollView, public PageDrawingViewDelegate, private os::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr double kMaxPinchWidth = 1.5;  // times the view

    explicit HVPDocView(const os::Rect& frame = {}, SwfPlayerFactory factory = {});
    ~HVPDocView() override;

    void setFrame(const os::Rect& frame) override;
    void setHVDocModeType(qint64 mode);
    qint64 hVDocModeType() const { return m_hVDocModeType; }
    qint64 originDocModeType() const { return m_originDocModeType; }
    void setZoomEnabled(bool enabled);
    bool zoomEnabled() const { return m_zoomEnabled; }

    // A page with its file and slide description (how pages arrive in a class).
    void drawPage(const QByteArray& data, quint32 width, quint32 height, const QString& strFullName,
                  const QString& strSlideInfo);
    // A page given only as its bytes: opened from memory.
    void drawPage(const QByteArray& data, quint32 width, quint32 height);
    void goToAnimationStep(qint32 step);
    // Annotation XML of the current page.
    void drawAnno(const QString& xml);
    // The document changed; `closed`: it was closed, the placeholder shows.
    void switchDoc(bool closed);
    void setGlkBackgroundColor(qint32 red, qint32 green, qint32 blue);
    void clearPageAndAnno();

    void setPdocDelegate(QObject* delegate) { m_pdocDelegate.reset(delegate); }

    // PageDrawingViewDelegate
    void docOpenFinishSuccess(const std::shared_ptr<HVPDocPage>& page, quint32 docID) override;

    PageDrawingView* pageDrawingView() const { return m_pageDrawingView; }
    os::ImageView* placeholder() const { return m_imageView; }
    double lastScale() const { return m_lastScale; }
    os::PinchGestureRecognizer* pinchRecognizer() const { return m_pinch; }
    os::TapGestureRecognizer* doubleTapRecognizer() const { return m_doubleTap; }

    // The gesture handlers: the pinch's zoom, the double tap's mode switch.
    void docViewPinchActionForScale(os::PinchGestureRecognizer& recognizer);
    void handleTapGestureEvent();

private:
    void showPage(std::shared_ptr<HVPDocPage> page, const QString& strFullName, const QString& strSlideInfo);
    void resetLayout();

    bool m_zoomEnabled = true;
    hvkit::WeakDelegate<HVPDocViewDelegate> m_pdocDelegate;
    qint64 m_hVDocModeType = hvkit::PageFitAspectFit;
    QPointer<PageDrawingView> m_pageDrawingView;
    std::shared_ptr<os::Queue> m_queue;
    os::ImageView* m_imageView = nullptr;
    double m_lastScale = 1;
    qint64 m_originDocModeType = hvkit::PageFitAspectFit;
    os::PinchGestureRecognizer* m_pinch = nullptr;
    os::TapGestureRecognizer* m_doubleTap = nullptr;
};
