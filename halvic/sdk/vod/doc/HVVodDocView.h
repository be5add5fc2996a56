#pragma once

#include "halvic/sdk/vod/doc/HVVodDocSwfView.h"

#include "halvic/sdk/kit/WeakDelegate.h"
#include "os/ui/ScrollView.h"

#include <QPointer>

namespace os {
class PinchGestureRecognizer;
}

// Told when a page opened (optional).
class HVVodDocViewDelegate {
public:
    virtual ~HVVodDocViewDelegate() = default;
    virtual void docVodViewOpenFinishSuccess(const std::shared_ptr<HVVodDocPage>& page) = 0;
};

// The recorded lecture's document view: a scroll view holding the page
// renderer, which a pinch enlarges up to 1.5 times the view and shrinks
// down to half of it, re-laying the page out at every step. It forwards the
// player's pages, steps, annotations, fit mode and background colour to the
// renderer, and its renderer goes with it. Main thread only.
class HVVodDocView : public os::ScrollView, public HVVodDocSwfViewDelegate, private os::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr double kMaxPinchWidth = 1.5;  // times the view
    static constexpr double kMinPinchWidth = 0.5;

    explicit HVVodDocView(const os::Rect& frame = {}, SwfPlayerFactory factory = {});
    ~HVVodDocView() override;

    void setFrame(const os::Rect& frame) override;
    // A new page undoes any pinch.
    void drawPage(quint32 pageID, const QByteArray& data, quint32 dwLen, quint32 dwPageW, quint32 dwPageH,
                  const QString& strAnimations);
    void vodGoToAnimationStep(qint32 step);
    void vodDrawAnnos(const hvkit::AnnoList& annos);
    void setGlkBackgroundColor(qint32 red, qint32 green, qint32 blue);
    // Stores the mode and re-lays the page out in it at once.
    void setHVDocModeType(qint64 mode);
    qint64 hVDocModeType() const { return m_hVDocModeType; }
    void setZoomEnabled(bool enabled);
    bool zoomEnabled() const { return m_zoomEnabled; }

    void setVodDocDelegate(QObject* delegate) { m_vodDocDelegate.reset(delegate); }

    // The pinch handler, run on every pinch callback.
    void docViewPinchActionForScale(os::PinchGestureRecognizer& recognizer);

    HVVodDocSwfView* vodDocSwfView() const { return m_vodDocSwfView; }
    os::PinchGestureRecognizer* pinchRecognizer() const { return m_pinch; }
    double lastScale() const { return m_lastScale; }

    // HVVodDocSwfViewDelegate
    void docVodOpenFinishSuccess(const std::shared_ptr<HVVodDocPage>& page) override;

private:
    void resetZoom();

    bool m_zoomEnabled = true;
    hvkit::WeakDelegate<HVVodDocViewDelegate> m_vodDocDelegate;
    QPointer<HVVodDocSwfView> m_vodDocSwfView;
    qint64 m_hVDocModeType = hvkit::PageFitAspectFit;
    double m_lastScale = 1;
    os::PinchGestureRecognizer* m_pinch = nullptr;
};
