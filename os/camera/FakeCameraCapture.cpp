/*
 * Plays prepared pictures as if a camera had taken them. Starting and stopping only flip a flag
 * and count; playNextFrame() picks a picture and queues it to the main thread, where
 * deliverFrame() passes it on like a real frame.
 */
#include "os/camera/FakeCameraCapture.h"

#include "os/foundation/Dispatch.h"

#include <QPointer>

namespace os {

FakeCameraCapture::FakeCameraCapture(QList<QImage> frames, QSet<CapturePreset> presets)
    : m_frames(std::move(frames)), m_presets(std::move(presets)) {}

bool FakeCameraCapture::canSetPreset(CapturePreset preset) const {
    // An empty set means no restriction, not that nothing is accepted.
    return m_presets.isEmpty() || m_presets.contains(preset) || preset == CapturePreset::Medium;
}

bool FakeCameraCapture::start() {
    m_running = true;
    ++m_startCount;
    return true;
}

void FakeCameraCapture::stop() {
    // Only a stop that ends a running session counts, while each start() counts.
    if (m_running)
        ++m_stopCount;
    m_running = false;
}

bool FakeCameraCapture::playNextFrame() {
    if (!m_running || m_frames.isEmpty())
        return false;
    // The index is clamped to the last picture: with two frames, calls play 0, 1, 1 and so on.
    const QImage frame = m_frames.at(std::min<int>(m_next, m_frames.size() - 1));
    ++m_next;
    QPointer<FakeCameraCapture> self(this);
    dispatchMain([self, frame] {
        // Checked again on delivery, because the session may have been stopped or destroyed since
        // the frame was queued.
        if (self && self->m_running)
            self->deliverFrame(frame);
    });
    return true;
}

std::unique_ptr<CameraCapture> FakeCameraDevices::makeCapture() {
    if (!m_hasCamera)
        return nullptr;
    auto capture = std::make_unique<FakeCameraCapture>(m_frames, m_presets);
    // The caller owns the session; this guarded pointer turns null when it is destroyed.
    m_last = capture.get();
    return capture;
}

}  // namespace os
