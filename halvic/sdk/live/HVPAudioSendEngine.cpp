/*
 * Captures microphone samples through OpenAL on its own thread and passes them to the publisher in
 * fixed-size buffers. A sender has to be set before start, which opens the device and launches the
 * loop; pause and a further start halt and resume capture on the same device and thread. The mutex
 * guards the pause flag and the loop's device calls, but is released while a buffer is being sent.
 */
#include "halvic/sdk/live/HVPAudioSendEngine.h"

#include "hvrtmppublish.h"

#include <QDebug>

#include <chrono>
#include <vector>

HVPAudioSendEngine& HVPAudioSendEngine::shareAuidoSendEngine()
{
    static HVPAudioSendEngine engine;
    return engine;
}

HVPAudioSendEngine::~HVPAudioSendEngine() { cleanUp(); }

bool HVPAudioSendEngine::start()
{
    if (thread_.joinable()) {  // paused: resume
        std::lock_guard lock(mutex_);
        if (paused_ && device_)
            alcCaptureStart(device_);
        paused_ = false;
        return true;
    }
    if (!audioDataSender_) {
        qInfo().noquote() << QStringLiteral("HVPAudioSendEngine: no publisher, nothing to capture for");
        return false;
    }
    // The device holds a second; the loop takes it out a buffer at a time.
    const ALCsizei samplesHeld = static_cast<ALCsizei>(kSampleRate);
    device_ = alcCaptureOpenDevice(nullptr, kSampleRate, AL_FORMAT_MONO16, samplesHeld);
    if (!device_) {
        qInfo().noquote() << QStringLiteral("HVPAudioSendEngine: no capture device");
        return false;
    }
    alcCaptureStart(device_);
    paused_ = false;
    aqc_.run = 1;
    thread_ = std::thread([this] { captureLoop(); });
    return true;
}

void HVPAudioSendEngine::pause()
{
    std::lock_guard lock(mutex_);
    if (device_ && !paused_)
        alcCaptureStop(device_);
    paused_ = true;
}

void HVPAudioSendEngine::captureLoop()
{
    // 2048 bytes at 2 bytes per frame make 1024 samples.
    const ALCint samplesPerBuffer = static_cast<ALCint>(aqc_.frameSize / aqc_.bytesPerFrame);
    std::vector<uint8_t> buffer(aqc_.frameSize);
    std::unique_lock lock(mutex_);
    while (aqc_.run) {
        ALCint available = 0;
        if (!paused_)
            alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &available);
        if (available >= samplesPerBuffer) {
            alcCaptureSamples(device_, buffer.data(), samplesPerBuffer);
            // Sending happens without the lock, so a slow publisher does not hold up pause.
            lock.unlock();
            processAudioBuffer(buffer.data(), aqc_.frameSize);
            lock.lock();
            continue;
        }
        // A buffer takes 64 ms to fill: look again well within that, or at once when stopped.
        wake_.wait_for(lock, std::chrono::milliseconds(8), [this] { return !aqc_.run; });
    }
}

void HVPAudioSendEngine::processAudioBuffer(const uint8_t* data, uint32_t length)
{
    if (audioDataSender_ && length > 0)
        audioDataSender_->SendAudio(data, length);
}

void HVPAudioSendEngine::stop()
{
    cleanUp();
    audioDataSender_ = nullptr;
}

void HVPAudioSendEngine::cleanUp()
{
    {
        std::lock_guard lock(mutex_);
        // Cleared under the mutex so that the loop cannot miss the wake-up between testing run and
        // starting to wait.
        aqc_.run = 0;
    }
    wake_.notify_all();
    // The loop reads from the device, so it must have ended before the device is closed. The
    // capture thread itself must not call this, as it would be joining itself.
    if (thread_.joinable())
        thread_.join();
    if (device_) {
        alcCaptureStop(device_);
        alcCaptureCloseDevice(device_);
        device_ = nullptr;
    }
    paused_ = false;
}
