/*
 * Runs a capture session on one camera through Qt Multimedia. The camera feeds a video sink, whose
 * frames cross to this object's thread and go to deliverFrame() as images. Presets are judged and
 * applied against the formats the device lists.
 */
#include "os/camera/QtCameraCapture.h"

#include <QCamera>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>

namespace os {

namespace {

QSize presetSize(CapturePreset preset) {
    switch (preset) {
    case CapturePreset::Hd1920x1080: return {1920, 1080};
    case CapturePreset::Hd1280x720: return {1280, 720};
    case CapturePreset::IFrame960x540: return {960, 540};
    case CapturePreset::Medium: return {480, 360};
    // An empty size marks the preset that has no fixed dimensions; the callers test for it with
    // isEmpty().
    case CapturePreset::Photo: return {};
    }
    return {};
}

}  // namespace

QtCameraCapture::QtCameraCapture(const QCameraDevice& device)
    : m_device(device), m_camera(std::make_unique<QCamera>(device)),
      m_session(std::make_unique<QMediaCaptureSession>()), m_sink(std::make_unique<QVideoSink>()) {
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    // The sink may report from the camera's thread: the frame crosses to
    // the main thread as a queued call on this object.
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame& frame) {
            // A queued frame can arrive after stop(), so it is dropped unless the camera is still
            // active.
            if (isRunning())
                deliverFrame(frame.toImage());
        },
        Qt::QueuedConnection);
}

QtCameraCapture::~QtCameraCapture() {
    if (m_camera)
        m_camera->stop();
}

bool QtCameraCapture::canSetPreset(CapturePreset preset) const {
    const QSize wanted = presetSize(preset);
    // These two are accepted without looking at the formats, so even a device that lists none
    // takes them.
    if (wanted.isEmpty() || preset == CapturePreset::Medium)
        return true;
    for (const QCameraFormat& format : m_device.videoFormats()) {
        // Both sides must be large enough: 1280 x 960 satisfies 1280 x 720, but 1024 x 768 does
        // not.
        if (format.resolution().width() >= wanted.width() && format.resolution().height() >= wanted.height())
            return true;
    }
    return false;
}

// Runs after the base class has stored the preset. A sized preset picks the first format of
// exactly that size; the photo preset compares pixel counts, so 1920 x 1080 (2073600) wins over
// 1600 x 1200 (1920000).
void QtCameraCapture::presetChanged() {
    const QSize wanted = presetSize(preset());
    QCameraFormat chosen;
    for (const QCameraFormat& format : m_device.videoFormats()) {
        const QSize size = format.resolution();
        if (!wanted.isEmpty() && size == wanted) {
            chosen = format;
            break;
        }
        // The photo preset takes the largest picture the camera has.
        if (wanted.isEmpty() && (chosen.isNull() || size.width() * size.height() >
                                                     chosen.resolution().width() * chosen.resolution().height()))
            chosen = format;
    }
    // Without a match the camera keeps the format it had.
    if (!chosen.isNull())
        m_camera->setCameraFormat(chosen);
}

bool QtCameraCapture::start() {
    if (m_device.isNull())
        return false;
    m_camera->start();
    // Tells only that there was a device to start; isRunning() reports whether the camera is
    // active.
    return true;
}

void QtCameraCapture::stop() { m_camera->stop(); }

bool QtCameraCapture::isRunning() const { return m_camera->isActive(); }

}  // namespace os
