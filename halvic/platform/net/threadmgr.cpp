/*
 * Creates, registers, finds and shuts down the program's threads. The first Instance() call builds
 * the manager, adopts the calling thread as the main thread and starts the network pool; task
 * threads are made on request. Network and task threads sit in maps keyed by thread id under
 * m_mutex, while the main thread has its own pointer. Shutdown must run on the main thread to stop
 * and join the others, and an exit hook triggers it through the destructor.
 */
#include "threadmgr.h"

#include <functional>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "acereactorselect.h"
#include "acereactorthread.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "taskwrapper.h"
#include "timerdelete.h"
#include "timesource.h"
#include "utiltemplate.h"

namespace {

std::atomic<CThreadManager*> s_instance{nullptr};
// The manager being initialised and the thread doing it: thread creation
// during Initialize reaches Instance() again on that thread.
std::atomic<CThreadManager*> s_initializing{nullptr};
// Meaningful only while s_initializing is set, and stored before it.
std::atomic<pthread_t> s_initializingThread{};
std::atomic<bool> s_createdByInstance{false};
std::atomic<bool> s_threadManagerOnlyOne{false};
// Held through all of Initialize, so other threads calling Instance() wait for the finished
// manager.
std::mutex s_createMutex;

void ExitHook()
{
    UC_INFO_TRACE("program exit, clear resource");
    // The manager stays reachable while it shuts down: singletons destroyed
    // during the shutdown may still look up their thread.
    if (s_createdByInstance.load())
        delete s_instance.load();
}

} // namespace

CThreadManager::CThreadManager()
{
    UC_ASSERTE(!s_threadManagerOnlyOne);
    s_threadManagerOnlyOne.store(true);
}

CThreadManager::~CThreadManager()
{
    // s_instance is cleared after the shutdown, so Instance() calls made meanwhile get this
    // manager instead of building another. The exchange leaves the pointer alone if it does not
    // name this object.
    Shutdown();
    CThreadManager* self = this;
    if (s_instance.compare_exchange_strong(self, nullptr) || s_initializing.load() == this)
        s_threadManagerOnlyOne.store(false);
}

CThreadManager* CThreadManager::Instance()
{
    CThreadManager* manager = s_instance.load(std::memory_order_acquire);
    if (manager)
        return manager;
    CThreadManager* initializing = s_initializing.load(std::memory_order_acquire);
    // Without this the initialising thread would lock s_createMutex a second time and hang. Other
    // threads go on to the lock and wait there.
    if (initializing && pthread_equal(s_initializingThread.load(), pthread_self()))
        return initializing;

    // Creation is once-only even when several threads race to the first call.
    std::lock_guard<std::mutex> lock(s_createMutex);
    manager = s_instance.load(std::memory_order_acquire);
    if (manager)
        return manager;

    // The logger must outlive the manager's exit hook: create it first.
    CLogWrapper::Instance();
    manager = new CThreadManager();
    // The thread id goes first: the release store that follows makes it visible to whoever sees
    // the manager.
    s_initializingThread.store(pthread_self());
    s_initializing.store(manager, std::memory_order_release);
    int rv = manager->Initialize();
    s_initializing.store(nullptr, std::memory_order_release);
    if (rv != RV_OK) {
        delete manager;
        return nullptr;
    }
    s_instance.store(manager, std::memory_order_release);
    // ResetForTesting lets Instance() build a manager again, but the hook is to be registered once
    // per process.
    if (!s_createdByInstance.exchange(true)) {
        if (atexit(&ExitHook) != 0)
            UC_ERROR_TRACE("CThreadManager::Instance, atexit() failed. err=" << errno);
    }
    return manager;
}

// Looks without creating: gives the finished manager, else the one being initialised, to whichever
// thread asks, and null if there is neither.
CThreadManager* CThreadManager::Current()
{
    CThreadManager* manager = s_instance.load(std::memory_order_acquire);
    return manager ? manager : s_initializing.load(std::memory_order_acquire);
}

// The destructor clears s_instance, so the next Instance() starts afresh. Deleting under the mutex
// keeps a new manager from being created halfway through.
void CThreadManager::ResetForTesting()
{
    std::lock_guard<std::mutex> lock(s_createMutex);
    delete s_instance.load();
}

int CThreadManager::Initialize()
{
    if (m_initialized.load()) {
        UC_WARNING_TRACE("CThreadManager::Initialize, already initialized! this=" << static_cast<const void*>(this));
        return RV_ERROR_ALREADY_INITIALIZED;
    }
    // Set before a thread is created, because Shutdown on the failure path returns at once while
    // this is false.
    m_initialized.store(true);
    m_cpuCount = 1;

    CTaskWrapper* mainThread = new CTaskWrapper();
    int rv = mainThread->Create(TT_MAIN, THREAD_FLAG_JOINABLE, -1);
    if (rv == RV_OK)
        rv = CreateNetworkThreadPool(kNetworkThreadCount);
    if (rv != RV_OK) {
        if (mainThread->GetType() == TT_MAIN)
            mainThread->Destory(rv);
        else
            delete mainThread;
        Shutdown();
        return rv;
    }
    m_mainThread = mainThread;
    // The main thread is the caller's own, so its init step is called by hand: it creates the
    // timer queue and makes this thread the message queue's owner.
    m_mainThread->OnThreadInit();
    ResetTickCountBase();
    return RV_OK;
}

// With inWithTimer the thread has a timer queue and wakes for the next expiry; without it, it
// waits for messages alone. outThread must come in null and is set just on success.
int CThreadManager::CreateTaskThread(CThreadWrapper*& outThread, bool inWithTimer, int inFlags, int inCpu)
{
    UC_ASSERTE(!outThread);
    CThreadWrapper* thread = inWithTimer ? static_cast<CThreadWrapper*>(new CTaskWrapper())
                                         : static_cast<CThreadWrapper*>(new CMsgQueueTask());
    // No thread is attached to a CPU on this platform.
    int cpu = inCpu == -1 ? -1 : inCpu;
    int rv = thread->Create(TT_TASK, inFlags, cpu);
    if (rv != RV_OK) {
        thread->Destory(rv);
        return rv;
    }
    outThread = thread;
    UC_INFO_TRACE("CThreadManager::CreateTaskThread, threadid=" << "0x" << CLogWrapper::CRecorder::hex
                                                                << CThreadWrapper::IdForLog(thread->GetId()) << ", nAttachCPU=" << cpu);
    return RV_OK;
}

int CThreadManager::CreateNetworkThreadPool(int inCount)
{
    for (int i = 0; i < inCount; ++i) {
        IACEReactor* reactor = new CACEReactorSelect();
        int cpu = -1;
        CThreadWrapper* thread = nullptr;
        int rv = CreateReactorThread(TT_NETWORK, reactor, cpu, thread);
        if (rv != RV_OK)
            return rv;
        {
            CMutexGuard<CMutexWrapper> guard(m_mutex);
            // RegisterThread may have stored the same wrapper under this id already; writing it
            // again changes nothing.
            m_networkThreads[thread->GetId()] = thread;
            if (cpu != -1)
                m_attachedCpus[thread->GetId()] = cpu;
        }
        // The first thread of the pool becomes the default one.
        if (!m_defaultNetworkThread) {
            m_defaultNetworkThread = thread;
            UC_INFO_TRACE("CThreadManager::CreateNetworkThreadPool, default network threadid ="
                          << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(thread->GetId()) << ",nAttachCPus=" << cpu);
        } else {
            UC_INFO_TRACE("CThreadManager::CreateNetworkThreadPool, network thread=" << "0x" << CLogWrapper::CRecorder::hex
                                                                                     << CThreadWrapper::IdForLog(thread->GetId())
                                                                                     << ",nAttachCPus=" << cpu);
        }
    }
    return RV_OK;
}

int CThreadManager::CreateReactorThread(int inType, IACEReactor* inReactor, int inCpu, CThreadWrapper*& outThread)
{
    if (!inReactor)
        return RV_ERROR_INVALID_ARG;
    // The thread owns the reactor from here on, also when creation fails.
    CReactorThread* thread = new CReactorThread();
    thread->Init(inReactor);
    int rv = thread->Create(inType, THREAD_FLAG_JOINABLE, inCpu);
    if (rv != RV_OK) {
        delete thread;
        return rv;
    }
    outThread = thread;
    UC_INFO_TRACE("CThreadManager::CreateReactorThread, threadid=" << "0x" << CLogWrapper::CRecorder::hex
                                                                   << CThreadWrapper::IdForLog(thread->GetId()));
    return RV_OK;
}

// The caller must hold m_mutex for as long as it uses the map. Null means there is nothing to
// record, which RegisterThread and UnregisterThread treat as success.
CThreadManager::ThreadMap* CThreadManager::ThreadMapFor(int inType)
{
    if (inType == TT_NETWORK)
        return &m_networkThreads;
    if (inType == TT_TASK)
        return &m_taskThreads;
    return nullptr;  // the main thread is not kept in a map
}

// One id maps to one wrapper: a different wrapper under a known id is refused and the old entry
// stays.
int CThreadManager::RegisterThread(CThreadWrapper* inThread)
{
    UC_ASSERTE_RETURN(inThread, RV_ERROR_INVALID_ARG);
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    ThreadMap* map = ThreadMapFor(inThread->GetType());
    if (!map)
        return RV_OK;
    auto found = map->find(inThread->GetId());
    if (found != map->end()) {
        // The network pool stores its threads itself; the same wrapper is fine.
        if (found->second == inThread)
            return RV_OK;
        UC_ASSERTE(FALSE);
        return RV_ERROR_FOUND;
    }
    (*map)[inThread->GetId()] = inThread;
    return RV_OK;
}

int CThreadManager::UnregisterThread(CThreadWrapper* inThread)
{
    UC_ASSERTE_RETURN(inThread, RV_ERROR_INVALID_ARG);
    UC_INFO_TRACE("CThreadManager::UnregisterThread, thread id=" << "0x" << CLogWrapper::CRecorder::hex
                                                                  << CThreadWrapper::IdForLog(inThread->GetId()) << ", inThread="
                                                                  << static_cast<const void*>(inThread)
                                                                  << ", type=" << inThread->GetType());
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    ThreadMap* map = ThreadMapFor(inThread->GetType());
    if (!map)
        return RV_OK;
    auto found = map->find(inThread->GetId());
    // The id alone is not enough, since the system may give an ended thread's id to a new one.
    // Comparing the wrapper keeps a late call from erasing the newcomer's entry.
    if (found == map->end() || found->second != inThread)
        return RV_ERROR_NOT_FOUND;
    map->erase(found);
    return RV_OK;
}

CThreadWrapper* CThreadManager::GetMainThread()
{
    return m_mainThread;
}

// Gives null for a thread this manager does not know. The main thread is compared first, as it is
// in neither map.
CThreadWrapper* CThreadManager::GetCurrentThread()
{
    CThreadId self = CThreadWrapper::GetCurrentThreadId();
    if (m_mainThread && CThreadWrapper::IsThreadEqual(m_mainThread->GetId(), self))
        return m_mainThread;
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    auto found = m_networkThreads.find(self);
    if (found != m_networkThreads.end())
        return found->second;
    found = m_taskThreads.find(self);
    if (found != m_taskThreads.end())
        return found->second;
    return nullptr;
}

int CThreadManager::GetNetworkThreadList(std::vector<CThreadWrapper*>& outThreadList)
{
    UC_ASSERTE(outThreadList.empty());
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    for (auto& entry : m_networkThreads)
        outThreadList.push_back(entry.second);
    return RV_OK;
}

std::vector<CThreadWrapper*> CThreadManager::GetTaskThreadList()
{
    std::vector<CThreadWrapper*> threads;
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    for (auto& entry : m_taskThreads)
        threads.push_back(entry.second);
    return threads;
}

// Works from the main thread alone. That thread is in neither list, so a join through here can't
// make a thread wait for itself.
int CThreadManager::ForEachThreadFromMain(const std::function<void(CThreadWrapper*)>& inAction)
{
    if (!m_mainThread)
        return RV_ERROR_FAILURE;
    UC_ASSERTE_RETURN(IsThreadEqual(m_mainThread->GetId(), GetCurrentThreadId()), RV_ERROR_FAILURE);
    // Task threads first, then network threads; the action runs outside the
    // lock: a stop or join waits for the thread, which may look itself up in
    // the maps meanwhile.
    std::vector<CThreadWrapper*> threads = GetTaskThreadList();
    std::vector<CThreadWrapper*> networks;
    GetNetworkThreadList(networks);
    threads.insert(threads.end(), networks.begin(), networks.end());
    for (CThreadWrapper* thread : threads)
        inAction(thread);
    return RV_OK;
}

int CThreadManager::StopAllThreads(int /*inReason*/)
{
    return ForEachThreadFromMain([](CThreadWrapper* thread) { thread->Stop(); });
}

int CThreadManager::JoinAllThreads()
{
    return ForEachThreadFromMain([](CThreadWrapper* thread) { thread->Join(); });
}

// Does nothing unless initialised, so the destructor may call it after an explicit shutdown.
void CThreadManager::Shutdown()
{
    if (!m_initialized.load())
        return;
    UC_INFO_TRACE("begin shut down");
    m_cpuTable.clear();

    // Two passes: every thread is told to stop before the first join, so they wind down side by
    // side instead of one after another.
    StopAllThreads(0);
    JoinAllThreads();

    UC_INFO_TRACE("begin shut down 1");
    // Runs after the joins but before the wrappers are destroyed, while GetCurrentThread can still
    // find the main thread.
    CCleanBase::CleanAll();
    UC_INFO_TRACE("begin shut down 2");

    ThreadMap tasks;
    ThreadMap networks;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        // The map is emptied under the lock and its threads destroyed outside it, so code that
        // takes m_mutex during destruction neither hangs nor changes the map being walked.
        tasks.swap(m_taskThreads);
    }
    for (auto& entry : tasks)
        entry.second->Destory(0);
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        networks.swap(m_networkThreads);
    }
    for (auto& entry : networks)
        entry.second->Destory(0);

    // The main thread's wrapper goes last, so GetMainThread still answers while the others are
    // destroyed.
    if (m_mainThread)
        m_mainThread->Destory(0);

    m_mainThread = nullptr;
    m_defaultNetworkThread = nullptr;
    m_attachedCpus.clear();
    m_initialized.store(false);
    UC_INFO_TRACE("begin shut down end");
}

// Null for a thread the manager does not know. If there is no manager yet, Instance() builds one
// here and the calling thread becomes the main thread.
ITimerQueue* GetCurrentThreadTimerQueue()
{
    CThreadManager* manager = CThreadManager::Instance();
    CThreadWrapper* thread = manager ? manager->GetCurrentThread() : nullptr;
    return thread ? thread->GetTimerQueue() : nullptr;
}
