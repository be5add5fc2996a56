// A one-shot or repeating timer bound to the core thread that first schedules
// it. Only the owning thread may (re)schedule it; any thread may cancel it.
#ifndef HALVIC_PLATFORM_TIMERWRAPPER_H
#define HALVIC_PLATFORM_TIMERWRAPPER_H

#include <atomic>
#include <cstdint>

#include "msgqueue.h"
#include "timerqueue.h"

class CThreadWrapper;
class CTimerWrapper;

class CTimerWrapperSink {
public:
    virtual void OnTimer(CTimerWrapper* inTimer) = 0;

protected:
    virtual ~CTimerWrapperSink() = default;
};

class CTimerWrapper : public ITimerHandler {
public:
    CTimerWrapper() = default;
    // Cancels the timer; its node never outlives it, even while the owning
    // thread is stopping.
    ~CTimerWrapper() override;
    CTimerWrapper(const CTimerWrapper&) = delete;
    CTimerWrapper& operator=(const CTimerWrapper&) = delete;

    // Count 0 means without end.
    int Schedule(CTimerWrapperSink* inSink, const CTimeValueWrapper& inInterval, uint32_t inCount = 0);
    int Cancel();
    int ResetThread();

    bool IsScheduled() const { return m_scheduled.load(std::memory_order_acquire); }
    CThreadWrapper* GetOwnerThread() const { return m_thread.load(std::memory_order_acquire); }
    int32_t GetRemainCount() const { return m_count; }

    void OnTimeout(const CTimeValueWrapper& inNow, void* inArg) override;

    // Carries a cancellation to the owning thread.
    class CTimerCancelEvent : public IMsg {
    public:
        explicit CTimerCancelEvent(CTimerWrapper* inTimer) : m_timer(inTimer) {}
        int OnEventFire() override;

    private:
        CTimerWrapper* m_timer;
    };

private:
    // Removes the node on the owning thread, whatever its stop state.
    int CancelOnOwner(CThreadWrapper* inOwner);

    std::atomic<bool> m_scheduled{false};
    std::atomic<CThreadWrapper*> m_thread{nullptr};
    int32_t m_count = 0;
};

#endif
