/*
 * Wraps a pthread, from creation to deletion, and keeps two process-wide tables: the wrappers that
 * exist and the parties to be told when a thread ends, each behind its own lock. A CThreadLink
 * remembers a wrapper by address and serial, and a visit holds the table's lock so the wrapper
 * cannot leave the table meanwhile. Create waits for the new thread's init before registering it.
 * For a detached thread, ThreadProc and Destory count each other, and whichever comes second
 * deletes the wrapper.
 */
#include "threadwrapper.h"

#include "logwrapper.h"
#include "msgqueue.h"
#include "resultcode.h"
#include "threadmgr.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace {

// The wrappers that exist, with their serials. One lock for all: a visit is
// a check and a message post.
std::mutex& LiveLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<const CThreadWrapper*, uint64_t>& LiveThreads()
{
    // Allocated once and not deleted, so a wrapper destroyed late in process exit can still remove
    // itself from the table.
    static auto* const live = new std::unordered_map<const CThreadWrapper*, uint64_t>();
    return *live;
}

// The serial tells apart two wrappers that had the same address. If one with serial 7 is deleted
// and a new one at that address gets 8, a link holding 7 finds 8 and treats its thread as gone.
// Serials start at 1 and are guarded by the lock.
uint64_t AddLive(const CThreadWrapper* inThread)
{
    static uint64_t s_lastSerial = 0;
    std::lock_guard<std::mutex> guard(LiveLock());
    uint64_t serial = ++s_lastSerial;
    LiveThreads()[inThread] = serial;
    return serial;
}

// The parties bound to threads (see IThreadEndParty), by thread serial.
std::mutex& PartiesLock()
{
    static std::mutex lock;
    return lock;
}

// Keyed by party, so a party is bound to one thread at a time; binding it again replaces the
// former thread.
std::unordered_map<IThreadEndParty*, uint64_t>& BoundParties()
{
    static auto* const parties = new std::unordered_map<IThreadEndParty*, uint64_t>();
    return *parties;
}

} // namespace

// The ended mark is read under the lock that EndParties sets it under. A party is therefore either
// in the table when EndParties walks it or refused here, and cannot slip in unnoticed.
bool CThreadWrapper::AddEndParty(IThreadEndParty* inParty)
{
    std::lock_guard<std::mutex> guard(PartiesLock());
    if (m_partiesEnded)
        return false;
    BoundParties()[inParty] = m_serial;
    return true;
}

// Does nothing for a party that is not bound. While EndParties is calling parties it blocks, which
// keeps a party from being destroyed during its own OnThreadEnding.
void CThreadWrapper::RemoveEndParty(IThreadEndParty* inParty)
{
    std::lock_guard<std::mutex> guard(PartiesLock());
    BoundParties().erase(inParty);
}

// Works in two steps: under the lock each party of this thread hands over its closing work and is
// taken out of the table, then the work runs unlocked. The mutex is not recursive, so
// OnThreadEnding must not add or remove parties, while the later work may.
void CThreadWrapper::EndParties()
{
    std::vector<std::function<void()>> later;
    {
        std::lock_guard<std::mutex> guard(PartiesLock());
        m_partiesEnded = true;
        auto& parties = BoundParties();
        for (auto it = parties.begin(); it != parties.end();) {
            if (it->second != m_serial) {
                ++it;
                continue;
            }
            it->first->OnThreadEnding(later);
            it = parties.erase(it);
        }
    }
    for (auto& work : later)
        work();
}

CThreadWrapper::CThreadWrapper() : m_serial(AddLive(this)) {}

// Waits for a visit in progress, and once it returns no link can reach this wrapper. Calling it
// again is harmless, as the destructor does after Destory.
void CThreadWrapper::MarkGone()
{
    std::lock_guard<std::mutex> guard(LiveLock());
    LiveThreads().erase(this);
}

// Leaves the constructor with the lock held if the thread is alive, and without it otherwise;
// m_alive tells the destructor which. Code run during a visit must not visit another link or
// create or delete a wrapper, since that would lock the same mutex twice.
CThreadLink::CVisitGuard::CVisitGuard(const CThreadLink& inLink)
{
    if (!inLink.m_thread)
        return;
    LiveLock().lock();
    auto it = LiveThreads().find(inLink.m_thread);
    m_alive = it != LiveThreads().end() && it->second == inLink.m_serial;
    if (!m_alive)
        LiveLock().unlock();
}

CThreadLink::CVisitGuard::~CVisitGuard()
{
    if (m_alive)
        LiveLock().unlock();
}

// Takes ownership of inMsg in every case. With the thread gone or without a queue the message is
// deleted here and RV_ERROR_NOT_AVAILABLE returned; once Post was called it is the queue's, even
// if Post fails.
int CThreadLink::PostMsg(IMsg* inMsg) const
{
    int rv = RV_ERROR_NOT_AVAILABLE;
    bool handed = false;
    Visit([&](CThreadWrapper& inThread) {
        if (IMsgQueue* queue = inThread.GetMsgQueue()) {
            rv = queue->Post(inMsg);
            handed = true;
        }
    });
    // Done after the visit, with the lock free: deleting a message may release the last reference
    // on a proxy, which can post to another thread and so visit again.
    if (!handed)
        delete inMsg;
    return rv;
}

CThreadWrapper::~CThreadWrapper()
{
    MarkGone();
    if (m_startSemaphore) {
        m_startSemaphore->Signal();
        delete m_startSemaphore;
        m_startSemaphore = nullptr;
    }
    // The exchange makes sure the manager is told once, whether Destory or this destructor gets
    // here first.
    if (m_registered.exchange(false)) {
        if (CThreadManager* manager = CThreadManager::Current())
            manager->UnregisterThread(this);
    }
}

int CThreadWrapper::Stop()
{
    UC_ASSERTE(!"CThreadWrapper::Stop");
    return RV_ERROR_NOT_IMPLEMENTED;
}

int CThreadWrapper::GetThreadLoad(int& /*outLoad*/)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}

int CThreadWrapper::Create(int inType, int inFlags, int /*inCpu*/)
{
    if (inType < CThreadManager::TT_MAIN || inType > CThreadManager::TT_TASK) {
        UC_ERROR_TRACE("CThreadWrapper::Create, wrong thread type! type =" << inType);
        return RV_ERROR_UNEXPECTED;
    }
    m_threadType = inType;
    m_flags = inFlags ? inFlags : THREAD_FLAG_JOINABLE;

    // The main type adopts the calling thread: nothing is started, and there is no handle to join.
    if (inType == CThreadManager::TT_MAIN) {
        m_threadId = pthread_self();
    } else {
        UC_ASSERTE(!m_startSemaphore);
        delete m_startSemaphore;
        m_startSemaphore = new CEventWrapper(false, false);

        pthread_attr_t attr;
        int err = pthread_attr_init(&attr);
        if (err != 0) {
            UC_ERROR_TRACE("CThreadWrapper::Create, pthread_attr_init() failed! err=" << err);
            // Each failure path removes the semaphore, so a later Create does not find one left
            // over.
            delete m_startSemaphore;
            m_startSemaphore = nullptr;
            return RV_ERROR_UNEXPECTED;
        }
        err = pthread_attr_setdetachstate(&attr, IsDetached() ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
        if (err != 0) {
            UC_ERROR_TRACE("CThreadWrapper::Create, pthread_attr_setdetachstate() failed! err=" << err);
            pthread_attr_destroy(&attr);
            delete m_startSemaphore;
            m_startSemaphore = nullptr;
            return RV_ERROR_UNEXPECTED;
        }
        pthread_t handle{};
        err = pthread_create(&handle, &attr, &CThreadWrapper::ThreadProc, this);
        pthread_attr_destroy(&attr);
        if (err != 0) {
            UC_ERROR_TRACE("CThreadWrapper::Create, pthread_create() failed! err=" << err);
            delete m_startSemaphore;
            m_startSemaphore = nullptr;
            return RV_ERROR_UNEXPECTED;
        }
        {
            // Destory reads m_started under the same mutex to decide whether a running thread is
            // there to delete the wrapper.
            CMutexGuard<CMutexWrapper> guard(m_destroyMutex);
            m_started = true;
        }
        if (!IsDetached()) {
            m_joinHandle = handle;
            m_hasJoinHandle = true;
        }
        // The new thread has run OnThreadInit (and set its identity) once this returns.
        m_startSemaphore->Wait();
        delete m_startSemaphore;
        m_startSemaphore = nullptr;
    }

    CThreadManager* manager = CThreadManager::Instance();
    int rv = manager ? manager->RegisterThread(this) : RV_ERROR_NOT_AVAILABLE;
    if (rv == RV_OK) {
        m_registered.store(true);
        return RV_OK;
    }
    // The thread is already running when registration fails, so it is told to stop and waited for.
    // Join returns at once for a detached or main thread, which has no join handle.
    Stop();
    Join();
    return rv;
}

void* CThreadWrapper::ThreadProc(void* inArg)
{
    CThreadWrapper* selfPtr = static_cast<CThreadWrapper*>(inArg);
    // Set by the new thread itself, because OnThreadInit may need the id before pthread_create has
    // returned to the creator.
    selfPtr->m_threadId = pthread_self();
    UC_INFO_TRACE("CThreadWrapper::ThreadProc, begin, this=" << static_cast<const void*>(selfPtr) << ", thread id="
                                                             << "0x" << CLogWrapper::CRecorder::hex
                                                             << IdForLog(selfPtr->m_threadId));
    UC_ASSERTE(selfPtr->m_threadType != CThreadManager::TT_MAIN);

    selfPtr->OnThreadInit();
    UC_ASSERTE(selfPtr->m_startSemaphore);
    // After this signal Create may delete the semaphore, so it is not used again on this thread.
    if (selfPtr->m_startSemaphore)
        selfPtr->m_startSemaphore->Signal();

    selfPtr->OnThreadRun();

    if (selfPtr->IsDetached()) {
        bool deleteSelf;
        {
            CMutexGuard<CMutexWrapper> guard(selfPtr->m_destroyMutex);
            // If Destory came first the count was 1 and becomes 2, so the thread deletes the
            // wrapper. If the thread ends first it only makes the count 1, and Destory deletes.
            deleteSelf = ++selfPtr->m_destroyCount > 1;
        }
        if (deleteSelf) {
            selfPtr->MarkGone();
            delete selfPtr;
        }
    }
    UC_INFO_TRACE("CThreadWrapper::ThreadProc, quit ... this=" << static_cast<const void*>(selfPtr));
    return nullptr;
}

int CThreadWrapper::Join()
{
    // A thread that joined itself would wait forever, so that is refused like a missing handle.
    if (!m_hasJoinHandle || IsCurrentThread(m_joinHandle))
        return RV_ERROR_FAILURE;
    int err = pthread_join(m_joinHandle, nullptr);
    if (err != 0) {
        UC_ERROR_TRACE("CThreadWrapper::Join, pthread_join() failed! err=" << err << " threadid="
                                                                         << "0x" << CLogWrapper::CRecorder::hex
                                                                         << IdForLog(m_joinHandle)
                                                                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    // A thread can be joined once; a second join would touch a released handle.
    m_hasJoinHandle = false;
    return RV_OK;
}

// Unregisters the wrapper, then deletes it or leaves that to a detached thread that is still
// running. It does not join, so a joinable thread must have finished before this call.
int CThreadWrapper::Destory(int inReason)
{
    UC_INFO_TRACE("CThreadWrapper::Destory, inReason=" << inReason << " this=" << static_cast<const void*>(this));
    if (m_registered.exchange(false)) {
        if (CThreadManager* manager = CThreadManager::Current())
            manager->UnregisterThread(this);
    }
    if (IsDetached()) {
        bool threadRuns;
        {
            CMutexGuard<CMutexWrapper> guard(m_destroyMutex);
            // A thread that never started cannot delete its wrapper.
            threadRuns = m_started && ++m_destroyCount == 1;
        }
        if (threadRuns) {
            UC_INFO_TRACE("CThreadWrapper::Destory, exit 1 this=" << static_cast<const void*>(this));
            return RV_OK;
        }
    }
    // Kept for the trace below, since no member may be read after the delete.
    const void* self = this;
    // Links find it gone before any part of it is destroyed. A detached
    // thread still running above goes on taking its messages until it
    // deletes itself.
    MarkGone();
    delete this;
    UC_INFO_TRACE("CThreadWrapper::Destory, exit 2 this=" << self);
    return RV_OK;
}
