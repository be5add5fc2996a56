/*
 * Streams PCM by wrapping each chunk in an OpenAL buffer, queuing it on a single source and
 * restarting that source when it has run dry. Played buffers stay attached to the source until
 * they are unqueued, so the timer and queueLength both reclaim them through cleanBuffers.
 * initOpenAL must come before the first chunk, because the AL calls need a current context. OpenAL
 * keeps its error until it is read, so the checks depend on their order.
 */
#include "halvic/sdk/live/JXOpenALHelper.h"

#include "os/foundation/Timer.h"

#include <QDebug>

#include <vector>

JXOpenALHelper::~JXOpenALHelper() { clean(); }

bool JXOpenALHelper::initOpenAL()
{
    // Each part is created only if absent, so a second call fills in what is missing and leaves
    // the rest alone.
    if (!device_)
        device_ = alcOpenDevice(nullptr);
    if (!device_)
        return false;
    if (!context_) {
        context_ = alcCreateContext(device_, nullptr);
        alcMakeContextCurrent(context_);
    }
    if (!hasSource_ && context_) {
        alGenSources(1, &outSourceID_);
        hasSource_ = alGetError() == AL_NO_ERROR;
        alSourcei(outSourceID_, AL_LOOPING, AL_FALSE);
        alSourcef(outSourceID_, AL_SOURCE_TYPE, AL_STREAMING);
        alSourcef(outSourceID_, AL_GAIN, 1.0f);
        alSpeedOfSound(1.0f);
        // Empties the error state, since insertPCMDataToQueue drops its chunk when it finds an
        // error already recorded.
        alGetError();
    }
    // The callback captures this, so clean() has to cancel the timer before the object goes away.
    if (!timer_)
        timer_ = os::Timer::schedule(os::seconds(1.0), os::seconds(1.0), true, [this] { cleanBuffers(); }, nullptr,
                                     os::RunLoopMode::Default);
    return context_ != nullptr;
}

void JXOpenALHelper::insertPCMDataToQueue(const uint8_t* data, uint32_t size)
{
    // Reading the error also clears it: a leftover error costs this one chunk, and the next starts
    // afresh.
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        qInfo().noquote() << QStringLiteral("插入PCM数据时发生错误, 错误信息: %1").arg(error);
        return;
    }
    if (!data || size == 0) {
        qInfo().noquote() << QStringLiteral("插入PCM数据为空, 返回");
        return;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        qInfo().noquote() << QStringLiteral("建立缓存区发生错误, 错误信息: %1").arg(error);
        return;
    }
    // The size is in bytes: 3200 bytes are 1600 samples of 16 bits, or 0.1 s at 16000 Hz. OpenAL
    // copies the data, so the caller's memory is free again after this call.
    alBufferData(buffer, AL_FORMAT_MONO16, data, static_cast<ALsizei>(size), kSampleRate);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        qInfo().noquote() << QStringLiteral("向缓存区内插入数据发生错误, 错误信息: %1").arg(error);
        alDeleteBuffers(1, &buffer);
        return;
    }
    alSourceQueueBuffers(outSourceID_, 1, &buffer);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        qInfo().noquote() << QStringLiteral("将缓存区插入队列发生错误, 错误信息: %1").arg(error);
        alDeleteBuffers(1, &buffer);
        return;
    }
    // A source that has played its whole queue stops by itself, and queuing alone doesn't wake it.
    play();
}

ALint JXOpenALHelper::sourceInt(ALenum parameter) const
{
    ALint value = 0;
    // Without a source the answer is 0, which turns the reclaim methods into no-ops.
    if (hasSource_)
        alGetSourcei(outSourceID_, parameter, &value);
    return value;
}

int32_t JXOpenALHelper::queueLength()
{
    cleanBuffers();
    // With 5 queued and 2 played, the reclaim leaves 3 queued and 0 played, giving 3. The
    // subtraction covers a buffer that finishes in between.
    return sourceInt(AL_BUFFERS_QUEUED) - sourceInt(AL_BUFFERS_PROCESSED);
}

void JXOpenALHelper::play()
{
    // Calling alSourcePlay on a playing source would restart it from the first queued buffer,
    // hence the state check.
    if (hasSource_ && sourceInt(AL_SOURCE_STATE) != AL_PLAYING)
        alSourcePlay(outSourceID_);
}

void JXOpenALHelper::stop()
{
    if (hasSource_ && sourceInt(AL_SOURCE_STATE) != AL_STOPPED)
        alSourceStop(outSourceID_);
}

void JXOpenALHelper::unqueueAndDelete(ALint count)
{
    if (count <= 0)
        return;
    std::vector<ALuint> buffers(static_cast<size_t>(count));
    alSourceUnqueueBuffers(outSourceID_, count, buffers.data());
    // After a failed unqueue the vector holds no valid names, so nothing is deleted.
    if (alGetError() != AL_NO_ERROR)
        return;
    alDeleteBuffers(count, buffers.data());
}

void JXOpenALHelper::cleanBuffers() { unqueueAndDelete(sourceInt(AL_BUFFERS_PROCESSED)); }

void JXOpenALHelper::cleanQueuedBuffers()
{
    stop();  // every buffer of a stopped source counts as processed
    unqueueAndDelete(sourceInt(AL_BUFFERS_QUEUED));
}

void JXOpenALHelper::clean()
{
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    // Teardown runs from the inside out: buffers can't be deleted while queued, the source needs
    // its context, and the device can't close while a context remains.
    if (hasSource_) {
        cleanQueuedBuffers();
        alDeleteSources(1, &outSourceID_);
        hasSource_ = false;
        outSourceID_ = 0;
    }
    if (context_) {
        // A current context must not be destroyed, so it is released first, but only if it is this
        // helper's own.
        if (alcGetCurrentContext() == context_)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        context_ = nullptr;
    }
    if (device_) {
        alcCloseDevice(device_);
        device_ = nullptr;
    }
}

void JXOpenALHelper::getInfo()
{
    qInfo().noquote()
        << QStringLiteral("process = %1, queued = %2").arg(sourceInt(AL_BUFFERS_PROCESSED)).arg(sourceInt(AL_BUFFERS_QUEUED));
}
