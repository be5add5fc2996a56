#pragma once

#include "os/camera/CameraCapture.h"

#include <QList>
#include <QPointer>
#include <QSet>

namespace os {

// Test double of a camera session: it plays the pictures it was given, one
// per playNextFrame() (the last one again once they are used up), on the
// main thread's next turn, and only while it runs.
class FakeCameraCapture : public CameraCapture {
    Q_OBJECT
public:
    explicit FakeCameraCapture(QList<QImage> frames = {}, QSet<CapturePreset> presets = {});

    bool canSetPreset(CapturePreset preset) const override;
    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    void setFrames(QList<QImage> frames) { m_frames = std::move(frames); m_next = 0; }
    // Queues the next frame for delivery; false when stopped or without frames.
    bool playNextFrame();
    int startCount() const { return m_startCount; }
    int stopCount() const { return m_stopCount; }

private:
    QList<QImage> m_frames;
    QSet<CapturePreset> m_presets;
    int m_next = 0;
    bool m_running = false;
    int m_startCount = 0;
    int m_stopCount = 0;
};

// Test double of the machine's cameras: with a camera or without one; the
// sessions it makes play its frames and accept its presets (all by default;
// the medium preset always).
// The last session made stays reachable for the test.
class FakeCameraDevices : public CameraDevices {
public:
    bool hasCamera() const override { return m_hasCamera; }
    std::unique_ptr<CameraCapture> makeCapture() override;

    void setHasCamera(bool hasCamera) { m_hasCamera = hasCamera; }
    void setFrames(QList<QImage> frames) { m_frames = std::move(frames); }
    void setPresets(QSet<CapturePreset> presets) { m_presets = std::move(presets); }
    FakeCameraCapture* lastCapture() const { return m_last.data(); }

private:
    bool m_hasCamera = true;
    QList<QImage> m_frames;
    QSet<CapturePreset> m_presets;
    QPointer<FakeCameraCapture> m_last;
};

}  // namespace os
