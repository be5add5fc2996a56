#pragma once

#include <atomic>

#include "logwrapper.h"
#include "threadctl.h"

// Base of every singleton holder. Holders are kept in one process-wide list,
// newest first; CleanAll destroys them newest first, so singletons go in the
// reverse order of their creation.
class CCleanBase {
public:
    // Destroys every registered holder, newest first.
    static void CleanAll();

protected:
    CCleanBase() = default;
    virtual ~CCleanBase() = default;
    CCleanBase(const CCleanBase&) = delete;
    CCleanBase& operator=(const CCleanBase&) = delete;

    // Links this holder at the head of the list. Holders register once their
    // service object is fully built, so that a singleton created inside
    // another's constructor is destroyed after it.
    void Register();
    virtual void Destroy() { delete this; }

private:
    CCleanBase* m_pNext = nullptr;
};

// Holder of one process-wide service object, created on first Instance().
// The clean-up pass clears the holder's pointer, so Instance() never hands out
// a destroyed object (a later call creates a fresh one).
template <class T>
class CSingletonT : public CCleanBase {
public:
    static T* Instance() {
        CSingletonT* holder = s_holder.load(std::memory_order_acquire);
        if (holder)
            return &holder->m_instance;
        CMutexGuard<CRecursiveMutexWrapper> guard(GetProcessRecursiveMutex());
        holder = s_holder.load(std::memory_order_acquire);
        if (!holder) {
            holder = new CSingletonT();
            holder->Register();
            s_holder.store(holder, std::memory_order_release);
        }
        return &holder->m_instance;
    }

protected:
    CSingletonT() = default;
    ~CSingletonT() override = default;

    void Destroy() override {
        s_holder.store(nullptr, std::memory_order_release);
        delete this;
    }

private:
    T m_instance;
    static inline std::atomic<CSingletonT*> s_holder{nullptr};
};
