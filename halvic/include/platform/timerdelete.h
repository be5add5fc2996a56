// Deferred deletion: an object released from inside one of its own callbacks
// is deleted later, from a zero-delay timer on the releasing core thread, once
// the current call chain has returned to the thread's loop.
#ifndef HALVIC_PLATFORM_TIMERDELETE_H
#define HALVIC_PLATFORM_TIMERDELETE_H

#include "logwrapper.h"
#include "resultcode.h"
#include "timerqueue.h"

// The timer queue of the calling core thread; null when the caller is no core
// thread or its thread has no timers.
ITimerQueue* GetCurrentThreadTimerQueue();

template <class DeleteType>
class CTimerDeleteT : public ITimerHandler {
public:
    explicit CTimerDeleteT(DeleteType* inDelete) : m_deleteType(inDelete)
    {
        UC_ASSERTE_AS(UC_AT("timerdelete.h", 105), m_deleteType, "m_deleteType");
        UC_ASSERTE_AS(UC_AT("timerdelete.h", 106), static_cast<void*>(inDelete) != static_cast<void*>(this), "static_cast<void*>(inDelete) != static_cast<void*>(this)");
    }
    ~CTimerDeleteT() override = default;
    CTimerDeleteT(const CTimerDeleteT&) = delete;
    CTimerDeleteT& operator=(const CTimerDeleteT&) = delete;

    int Launch()
    {
        UC_ASSERTE_RETURN(!m_haveLaunched, RV_ERROR_ALREADY_INITIALIZED);
        m_haveLaunched = true;
        ITimerQueue* queue = GetCurrentThreadTimerQueue();
        int rv = queue ? queue->Schedule(this, nullptr, CTimeValueWrapper::s_zero, 1) : RV_ERROR_NOT_AVAILABLE;
        if (rv == RV_OK || rv == RV_ERROR_FOUND)
            return RV_OK;
        UC_WARNING_TRACE("CTimerDeleteT::Launch, Schedule() failed! rv=" << rv);
        return rv;
    }

    bool HaveLaunched() const { return m_haveLaunched; }

    void OnTimeout(const CTimeValueWrapper& /*inNow*/, void* /*inArg*/) override
    {
        UC_ASSERTE(m_haveLaunched);
        // This deleter usually lives inside the object: nothing of it may be
        // touched after the delete.
        DeleteType* target = m_deleteType;
        delete target;
    }

private:
    DeleteType* m_deleteType;
    bool m_haveLaunched = false;
};

#endif
