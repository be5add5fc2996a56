// The stop flag that thread loops test: set (stopped) until the owner's loop
// starts, set again by anyone to end the loop.
#ifndef HALVIC_PLATFORM_UTILOBJ_H
#define HALVIC_PLATFORM_UTILOBJ_H

#include <pthread.h>

#include <atomic>

class CStopFlag {
public:
    CStopFlag() : m_ownerThread(pthread_self()) {}

    // Called by the owner thread when its loop starts.
    void SetStartFlag();
    void SetStopFlag() { m_stoppedFlag.store(true, std::memory_order_release); }
    bool IsFlagStopped() const { return m_stoppedFlag.load(std::memory_order_acquire); }

    void SetOwnerThread(pthread_t inThread) { m_ownerThread.store(inThread, std::memory_order_release); }
    pthread_t GetOwnerThread() const { return m_ownerThread.load(std::memory_order_acquire); }

private:
    std::atomic<pthread_t> m_ownerThread;
    std::atomic<bool> m_stoppedFlag{true};
};

#endif
