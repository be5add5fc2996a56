#pragma once

#include <atomic>
#include <cstdint>

#include "logwrapper.h"
#include "resultcode.h"
#include "threadctl.h"

// Base of the core's reference-counted interfaces.
class IReferenceControl {
public:
    virtual uint32_t AddReference() = 0;
    virtual uint32_t ReleaseReference() = 0;

protected:
    virtual ~IReferenceControl() = default;
};

// Reference count. The count is 0 after construction; the first owner adds
// the first reference and the last release destroys the object through
// OnReferenceDestroy. The count is atomic whatever the lock type; the lock is
// there for the state of derived objects of the same threading kind.
template <class LockType>
class CReferenceControlT {
public:
    CReferenceControlT() = default;
    virtual ~CReferenceControlT() = default;
    CReferenceControlT(const CReferenceControlT&) = delete;
    CReferenceControlT& operator=(const CReferenceControlT&) = delete;

    uint32_t AddReference() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }

    // A release of an object whose count is already 0 is a caller error on a
    // live object: it is logged and changes nothing. The count is changed
    // atomically, so the zero test and the decrement cannot be split by
    // another thread.
    uint32_t ReleaseReference() {
        uint32_t current = m_count.load(std::memory_order_relaxed);
        do {
            if (current == 0) {
                // The address of the whole object, whatever its other bases.
                UC_WARNING_TRACE("ReleaseReference,wrong value=" << 0u << " this=" << dynamic_cast<const void*>(this));
                return 0;
            }
        } while (!m_count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel,
                                                std::memory_order_relaxed));
        if (current == 1)
            OnReferenceDestroy();
        return current - 1;
    }

    uint32_t GetReference() const { return m_count.load(); }

protected:
    virtual void OnReferenceDestroy() { delete this; }

    LockType m_lock;
    std::atomic<uint32_t> m_count{0};
};

// Holds one reference on its pointee.
template <class T>
class CSmartPointer {
public:
    CSmartPointer() = default;
    CSmartPointer(T* p) : m_rawPtr(p) {
        if (m_rawPtr)
            m_rawPtr->AddReference();
    }
    CSmartPointer(const CSmartPointer& o) : CSmartPointer(o.m_rawPtr) {}
    template <class U>
    CSmartPointer(const CSmartPointer<U>& o) : CSmartPointer(o.Get()) {}
    ~CSmartPointer() {
        if (m_rawPtr)
            m_rawPtr->ReleaseReference();
    }

    CSmartPointer& operator=(T* p) {
        if (p == m_rawPtr)
            return *this;
        if (p)
            p->AddReference();
        if (m_rawPtr)
            m_rawPtr->ReleaseReference();
        m_rawPtr = p;
        return *this;
    }
    CSmartPointer& operator=(const CSmartPointer& o) { return *this = o.m_rawPtr; }

    T* Get() const { return m_rawPtr; }
    T* operator->() const {
        // Callers dereference only pointers they know to be set.
        UC_ASSERTE_AS(UC_AT("refctl.h", 117), m_rawPtr, "m_rawPtr");
        return m_rawPtr;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return m_rawPtr != nullptr; }
    bool operator!() const { return m_rawPtr == nullptr; }
    operator T*() const { return m_rawPtr; }

    // Hands the reference over to *out (which must be empty) and empties this pointer.
    void ParaOut(T*& out) {
        out = m_rawPtr;
        m_rawPtr = nullptr;
    }

private:
    T* m_rawPtr = nullptr;
};
