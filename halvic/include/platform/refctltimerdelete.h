#pragma once

#include "refctl.h"
#include "timerdelete.h"

// Reference control whose last release does not delete at once: the object is
// deleted by a zero-delay timer on the releasing thread, so an object released
// inside one of its own callbacks lives until that call chain has returned.
template <class LockType>
class CReferenceControlTimerDeleteT : public CReferenceControlT<LockType> {
public:
    CReferenceControlTimerDeleteT() : m_timerDelete(this) {}
    ~CReferenceControlTimerDeleteT() override = default;

protected:
    void OnReferenceDestroy() override { m_timerDelete.Launch(); }

private:
    CTimerDeleteT<CReferenceControlTimerDeleteT<LockType>> m_timerDelete;
};
