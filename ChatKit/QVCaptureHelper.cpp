/*
 * Runs a camera session, shows its preview in a view and passes frames to a handler on a serial
 * queue. Session and preview are made when first asked for, and showCaptureOnView brings both into
 * being. Each frame enters through frameArrived, which admits one at a time by the m_busy flag;
 * the queued block clears it when the handler returns.
 */
#include "ChatKit/QVCaptureHelper.h"

#include "os/camera/CameraCapture.h"
#include "os/camera/CameraPreviewView.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Screen.h"

QVCaptureHelper::QVCaptureHelper() : m_captureSessionQueue(os::makeSerialQueue(kQueueLabel)) {}

QVCaptureHelper::~QVCaptureHelper() {
    // The preview lets go of the session before the session is destroyed. The frame handler holds
    // a bare `this`, so it is removed before the session stops.
    if (m_captureVideoPreviewLayer) {
        m_captureVideoPreviewLayer->setCapture(nullptr);
        m_captureVideoPreviewLayer->removeFromSuperview();
        delete m_captureVideoPreviewLayer.data();
    }
    if (m_captureSession) {
        m_captureSession->setFrameHandler(nullptr);
        m_captureSession->stop();
    }
    m_captureSession.reset();
    m_captureSessionQueue.reset();
}

os::CameraCapture* QVCaptureHelper::captureSession() {
    if (!m_captureSession) {
        m_captureSession = os::CameraDevices::current().makeCapture();
        // Nothing is kept on failure, so the next call tries for a camera again.
        if (!m_captureSession)
            return nullptr;
        // The preset is tried only when the scale is above 1; a scale of 1 or a refusal leads to
        // Medium.
        const bool iframe =
            os::Screen::main().scale() > 1 && m_captureSession->setPreset(os::CapturePreset::IFrame960x540);
        if (!iframe)
            m_captureSession->setPreset(os::CapturePreset::Medium);
        m_captureSession->setFrameHandler([this](const QImage& frame) { frameArrived(frame); });
    }
    return m_captureSession.get();
}

os::CameraPreviewView* QVCaptureHelper::captureVideoPreviewLayer() {
    // The QPointer turns null if the view is deleted elsewhere, and a new one is then made.
    if (!m_captureVideoPreviewLayer) {
        m_captureVideoPreviewLayer = new os::CameraPreviewView();
        m_captureVideoPreviewLayer->setContentMode(os::ContentMode::ScaleAspectFill);
        m_captureVideoPreviewLayer->setCapture(captureSession());
    }
    return m_captureVideoPreviewLayer;
}

void QVCaptureHelper::showCaptureOnView(os::View* view) {
    if (!view)
        return;
    if (os::CameraCapture* session = captureSession())
        session->start();
    os::CameraPreviewView* preview = captureVideoPreviewLayer();
    preview->setFrame(view->bounds());
    view->addSubview(preview);
}

void QVCaptureHelper::frameArrived(const QImage& frame) {
    // The handler is tested first: setting the flag with no block to clear it would drop every
    // later frame. If frame 2 comes while frame 1 is being handled, exchange returns true and
    // frame 2 is dropped.
    if (!m_didOutputSampleBuffer || m_busy->exchange(true))
        return;
    // The picture is shared, not copied, until the queue converts it.
    m_captureSessionQueue->async([handler = m_didOutputSampleBuffer, busy = m_busy, frame] {
        handler(frame.convertToFormat(QImage::Format_ARGB32));
        busy->store(false);
    });
}

os::Image QVVideoOutputSampleBufferFactory::imageFromSampleBuffer(const QImage& frame) {
    if (frame.isNull())
        return {};
    QImage copy = frame.convertToFormat(QImage::Format_RGB32);
    // The conversion may share pixels with a frame already in RGB32; this separates them.
    copy.detach();
    return os::Image(copy.copy());
}
