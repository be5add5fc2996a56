#pragma once

#include "os/camera/CameraCapture.h"

#include <QCameraDevice>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace os {

// A session on one of the desktop's cameras: QCamera into a video sink
// whose frames are turned into pictures and handed over on the main thread.
class QtCameraCapture : public CameraCapture {
    Q_OBJECT
public:
    explicit QtCameraCapture(const QCameraDevice& device);
    ~QtCameraCapture() override;

    bool canSetPreset(CapturePreset preset) const override;
    bool start() override;
    void stop() override;
    bool isRunning() const override;

private:
    void presetChanged() override;

    QCameraDevice m_device;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
};

}  // namespace os
