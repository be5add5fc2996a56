#pragma once

#include "os/ui/Image.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace os {
class CameraCapture;
class CameraPreviewView;
class Queue;
class View;
}  // namespace os

// A live camera preview whose frames, as 32-bit BGRA pictures, go to a
// block on the helper's serial queue. A frame that comes while the block
// still runs on the previous one is dropped (late frames are discarded).
// The session asks for 960 x 540 on a high-resolution screen when the
// camera has it, else the medium preset. The session itself runs on the
// main thread (the platform's camera is main-thread only); only the frames
// cross to the queue. Main thread only, but for the block.
class QVCaptureHelper {
public:
    using SampleBufferHandler = std::function<void(const QImage& frame)>;

    static inline const QString kQueueLabel = QStringLiteral("com.NOVRIK.captureSessionQueue");

    QVCaptureHelper();
    ~QVCaptureHelper();
    QVCaptureHelper(const QVCaptureHelper&) = delete;
    QVCaptureHelper& operator=(const QVCaptureHelper&) = delete;

    // Made on first use on the default camera; null without one.
    os::CameraCapture* captureSession();
    // Made on first use: the session's preview, aspect-filled.
    os::CameraPreviewView* captureVideoPreviewLayer();
    os::Queue& captureSessionQueue() const { return *m_captureSessionQueue; }

    // Starts the session and shows the preview over `view`'s bounds.
    void showCaptureOnView(os::View* view);
    void setDidOutputSampleBufferHandle(SampleBufferHandler handler) { m_didOutputSampleBuffer = std::move(handler); }

private:
    void frameArrived(const QImage& frame);

    std::shared_ptr<os::Queue> m_captureSessionQueue;
    std::unique_ptr<os::CameraCapture> m_captureSession;
    QPointer<os::CameraPreviewView> m_captureVideoPreviewLayer;
    SampleBufferHandler m_didOutputSampleBuffer;
    // True while the block runs on a frame.
    std::shared_ptr<std::atomic<bool>> m_busy = std::make_shared<std::atomic<bool>>(false);
};

// Pictures of camera frames.
class QVVideoOutputSampleBufferFactory {
public:
    // The frame as an image holding its own copy of the pixels (32 bits per
    // pixel, the fourth byte unused); null for a null frame.
    static os::Image imageFromSampleBuffer(const QImage& frame);
};
