#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class IHvRtmpPublish;

// The microphone: 16-bit mono PCM at 16000 Hz from OpenAL's default capture
// device, read on a thread of its own in buffers of 2048 bytes (64 ms), each
// handed to the publisher's SendAudio. One engine for the process. The
// sender is exchanged only while the engine is stopped; without one the
// engine captures nothing.
class HVPAudioSendEngine {
public:
    static constexpr ALCuint kSampleRate = 16000;
    static constexpr uint32_t kFrameSize = 2048;  // bytes per capture buffer
    static constexpr int kBuffers = 3;            // capture buffers the device holds

    // What capture runs with; `run` is 1 while capturing.
    struct AQCallbackStruct {
        uint32_t sampleRate = kSampleRate;
        uint32_t bytesPerFrame = 2;
        uint32_t channels = 1;
        uint32_t bitsPerChannel = 16;
        uint32_t frameSize = kFrameSize;
        int64_t recPtr = 0;  // nothing sets it
        std::atomic<int32_t> run{0};
    };

    static HVPAudioSendEngine& shareAuidoSendEngine();

    ~HVPAudioSendEngine();
    HVPAudioSendEngine(const HVPAudioSendEngine&) = delete;
    HVPAudioSendEngine& operator=(const HVPAudioSendEngine&) = delete;

    // Opens the capture device and starts the capture thread; false (and
    // nothing opened) without a sender or a device.
    bool start();
    // Capture halts; start() resumes it.
    void pause();
    // Stops capture and waits for the capture thread, then forgets the sender.
    void stop();
    // Stops capture, waits for the thread and closes the device.
    void cleanUp();
    // One captured buffer to the sender, when one is set.
    void processAudioBuffer(const uint8_t* data, uint32_t length);

    const AQCallbackStruct& aqc() const { return aqc_; }
    IHvRtmpPublish* audioDataSender() const { return audioDataSender_; }
    void setAudioDataSender(IHvRtmpPublish* sender) { audioDataSender_ = sender; }
    bool isCapturing() const { return aqc_.run != 0; }

private:
    HVPAudioSendEngine() = default;
    void captureLoop();

    AQCallbackStruct aqc_;
    IHvRtmpPublish* audioDataSender_ = nullptr;
    ALCdevice* device_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool paused_ = false;
};
