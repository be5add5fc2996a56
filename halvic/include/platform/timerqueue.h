// Per-thread timer queues. A queue is used only by its own thread:
// scheduling, cancelling and the expiry check happen there, without locks.
// Expiries are on the monotonic clock of the core's time source, so setting
// the wall clock never moves a timer.
#ifndef HALVIC_PLATFORM_TIMERQUEUE_H
#define HALVIC_PLATFORM_TIMERQUEUE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>

#include "timevaluewrapper.h"

class ITimerHandler {
public:
    virtual void OnTimeout(const CTimeValueWrapper& inNow, void* inArg) = 0;
    virtual ~ITimerHandler() = default;
};

struct CTimerNode {
    ITimerHandler* m_handler = nullptr;
    void* m_arg = nullptr;
    CTimeValueWrapper m_expiry;
    CTimeValueWrapper m_interval;
    int32_t m_count = -1;  // shots left; -1 means without end
};

class ITimerQueue {
public:
    // Count 0 means without end. 0 for a new timer, RV_ERROR_FOUND when the handler's
    // earlier schedule was replaced.
    virtual int Schedule(ITimerHandler* inTh, void* inArg, const CTimeValueWrapper& inInterval, uint32_t inCount) = 0;
    virtual int Cancel(ITimerHandler* inTh) = 0;
    virtual ~ITimerQueue() = default;

protected:
    virtual int PushNode(const CTimerNode& inNode) = 0;
    virtual int EraseNode(ITimerHandler* inTh) = 0;
    virtual int RePushNode(const CTimerNode& inNode) = 0;
    virtual int PopFirstNode(CTimerNode& outNode) = 0;
    virtual int GetEarliestTime(CTimeValueWrapper& outTime) const = 0;
};

class CTimerQueueBase : public ITimerQueue {
public:
    static constexpr int kSlowCheckCount = 10;
    static constexpr int64_t kSlowCheckMs = 1000;

    int Schedule(ITimerHandler* inTh, void* inArg, const CTimeValueWrapper& inInterval, uint32_t inCount) override;
    int Cancel(ITimerHandler* inTh) override;

    // Fires every due timer and returns how many fired. When given, the wait
    // limit receives the time left until the next timer (s_maxTime when none).
    int CheckExpire(CTimeValueWrapper* outWaitLimit = nullptr);

protected:
    // Moves every expiry by the same amount.
    virtual void ShiftExpiries(const CTimeValueWrapper& inDelta) = 0;

private:
    // The monotonic time now. When the clock went back since the last read
    // (the core's time source was swapped for one that is behind), every
    // expiry moves back with it, so each timer keeps the wait it had left
    // instead of stalling until the clock catches up.
    CTimeValueWrapper ReadNow();

    CTimeValueWrapper m_lastNow = CTimeValueWrapper(std::numeric_limits<int64_t>::min() / 2, 0);
};

// Timer nodes in a list ordered by expiry, earliest first; among equal
// expiries the one scheduled last comes first.
class COrderedListTimerQueue : public CTimerQueueBase {
public:
    COrderedListTimerQueue() = default;
    ~COrderedListTimerQueue() override = default;

    size_t GetNodeCount() const { return m_nodes.size(); }
    bool IsScheduled(const ITimerHandler* inTh) const;

protected:
    int PushNode(const CTimerNode& inNode) override;
    int EraseNode(ITimerHandler* inTh) override;
    int RePushNode(const CTimerNode& inNode) override;
    int PopFirstNode(CTimerNode& outNode) override;
    int GetEarliestTime(CTimeValueWrapper& outTime) const override;
    void ShiftExpiries(const CTimeValueWrapper& inDelta) override;

private:
    void InsertOrdered(const CTimerNode& inNode);

    std::list<CTimerNode> m_nodes;
};

#endif
