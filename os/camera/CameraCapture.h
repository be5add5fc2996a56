#pragma once

#include "os/foundation/CurrentInstance.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

namespace os {

// The capture sizes a camera session asks for, best first. The medium
// preset (480 x 360 where the camera has it) is accepted by every camera,
// like the photo preset.
enum class CapturePreset { Hd1920x1080, Hd1280x720, IFrame960x540, Photo, Medium };

// One camera capture session: a preset, start and stop, and the frames it
// takes, handed to the frame handler on the main thread while it runs.
//
// Sessions come from the installed CameraDevices (CameraDevices::current()):
// the desktop's cameras through Qt Multimedia, or FakeCameraDevices in tests.
// Main thread only.
class CameraCapture : public QObject {
    Q_OBJECT
public:
    using FrameHandler = std::function<void(const QImage& frame)>;

    ~CameraCapture() override = default;

    // Whether the session accepts the preset (the camera has a format of
    // at least that size; the photo preset is accepted by every camera).
    virtual bool canSetPreset(CapturePreset preset) const = 0;
    CapturePreset preset() const { return m_preset; }
    // Takes the preset when accepted; answers whether it did.
    bool setPreset(CapturePreset preset);

    // Starts taking frames; false when there is no camera to start.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }
    // The last frame taken (null before the first).
    const QImage& lastFrame() const { return m_lastFrame; }

signals:
    // After each frame (the preview redraws on it).
    void frameArrived();

protected:
    CameraCapture() = default;
    // Called on the main thread by the implementations.
    void deliverFrame(const QImage& frame);
    virtual void presetChanged() {}

private:
    CapturePreset m_preset = CapturePreset::Photo;
    FrameHandler m_frameHandler;
    QImage m_lastFrame;
};

// The machine's cameras: whether there is one, and a session on the default one.
class CameraDevices {
public:
    virtual ~CameraDevices() = default;
    // The installed instance, else the desktop's (Qt Multimedia).
    static CameraDevices& current();

    virtual bool hasCamera() const = 0;
    // A session on the default camera, or null when there is none.
    virtual std::unique_ptr<CameraCapture> makeCapture() = 0;
};

using CameraDevicesOverride = ScopedCurrentInstance<CameraDevices>;

// The desktop's cameras through Qt Multimedia.
class QtCameraDevices : public CameraDevices {
public:
    bool hasCamera() const override;
    std::unique_ptr<CameraCapture> makeCapture() override;
};

}  // namespace os
