/*
 * Holds what camera sessions share, namely taking a preset and handing out frames, and picks the
 * source of sessions: an installed instance or a desktop one built on first use.
 */
#include "os/camera/CameraCapture.h"

#include "os/camera/QtCameraCapture.h"

#include <QMediaDevices>

namespace os {

bool CameraCapture::setPreset(CapturePreset preset) {
    if (!canSetPreset(preset))
        return false;
    // Stored before the hook runs, because implementations read preset() inside presetChanged().
    m_preset = preset;
    presetChanged();
    return true;
}

void CameraCapture::deliverFrame(const QImage& frame) {
    // Stored first, so the handler and the slots of frameArrived() already find this frame in
    // lastFrame().
    m_lastFrame = frame;
    if (m_frameHandler)
        m_frameHandler(frame);
    emit frameArrived();
}

CameraDevices& CameraDevices::current() {
    return CurrentInstance<CameraDevices>::get([]() -> CameraDevices& {
        static QtCameraDevices desktop;
        return desktop;
    });
}

bool QtCameraDevices::hasCamera() const { return !QMediaDevices::videoInputs().isEmpty(); }

std::unique_ptr<CameraCapture> QtCameraDevices::makeCapture() {
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<QtCameraCapture>(device);
}

}  // namespace os
