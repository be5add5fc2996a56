#include "utiltemplate.h"

namespace {
// Newest first; guarded by the process-wide recursive lock.
CCleanBase* g_cleanHead = nullptr;
}

void CCleanBase::Register() {
    CMutexGuard<CRecursiveMutexWrapper> guard(GetProcessRecursiveMutex());
    m_pNext = g_cleanHead;
    g_cleanHead = this;
}

void CCleanBase::CleanAll() {
    CMutexGuard<CRecursiveMutexWrapper> guard(GetProcessRecursiveMutex());
    while (g_cleanHead) {
        CCleanBase* holder = g_cleanHead;
        // Unlink before destroying, so that a destructor that creates or looks
        // up a singleton sees a consistent list.
        g_cleanHead = holder->m_pNext;
        holder->m_pNext = nullptr;
        holder->Destroy();
    }
}
