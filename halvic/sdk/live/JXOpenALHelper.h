#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>

namespace os {
class Timer;
}

// Plays the PCM chunks the core hands over (16-bit mono, 16000 Hz) through
// OpenAL's default device: one streaming source, one buffer per chunk,
// played buffers reclaimed every second and before each count. The count is
// the core's flow control for audio output. Main thread; set up once,
// cleaned once, never reused after clean().
class JXOpenALHelper {
public:
    static constexpr ALsizei kSampleRate = 16000;

    JXOpenALHelper() = default;
    ~JXOpenALHelper();
    JXOpenALHelper(const JXOpenALHelper&) = delete;
    JXOpenALHelper& operator=(const JXOpenALHelper&) = delete;

    // Device, context, source and the reclaim timer; false without a device.
    bool initOpenAL();
    // Queues one chunk and makes sure the source plays; a chunk that cannot
    // be queued is logged and dropped.
    void insertPCMDataToQueue(const uint8_t* data, uint32_t size);
    // Reclaims played buffers, then counts the ones still waiting.
    int32_t queueLength();
    void setQueueLength(int32_t value) { storedQueueLength_ = value; }  // kept, never read
    void play();
    void stop();
    // Unqueues and deletes the played buffers.
    void cleanBuffers();
    // Stops the source, then unqueues and deletes every buffer: OpenAL
    // refuses to unqueue buffers still pending.
    void cleanQueuedBuffers();
    // Timer, source, context and device.
    void clean();
    void getInfo();

    ALuint outSourceID() const { return outSourceID_; }
    ALCcontext* mContext() const { return context_; }
    ALCdevice* mDevice() const { return device_; }
    const std::shared_ptr<os::Timer>& timer() const { return timer_; }

private:
    ALint sourceInt(ALenum parameter) const;
    void unqueueAndDelete(ALint count);

    ALuint outSourceID_ = 0;
    bool hasSource_ = false;
    ALCcontext* context_ = nullptr;
    ALCdevice* device_ = nullptr;
    std::shared_ptr<os::Timer> timer_;
    int32_t storedQueueLength_ = 0;
};
