// The thread manager: creates, finds, stops and destroys the core's threads.
// The thread that first reaches it becomes the core's main thread.
#ifndef HALVIC_PLATFORM_THREADMGR_H
#define HALVIC_PLATFORM_THREADMGR_H

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "threadctl.h"
#include "threadwrapper.h"

class CTaskWrapper;

class CThreadManager {
public:
    enum { TT_MAIN = 0, TT_NETWORK = 1, TT_TASK = 2 };

    // Network threads made at start-up; the first is the default one.
    static constexpr int kNetworkThreadCount = 1;

    CThreadManager();
    ~CThreadManager();
    CThreadManager(const CThreadManager&) = delete;
    CThreadManager& operator=(const CThreadManager&) = delete;

    // The manager, created and initialised on the first call (once only, even
    // when several threads race to it); null when initialisation failed.
    static CThreadManager* Instance();
    // The manager that exists (or is being initialised), without creating one.
    static CThreadManager* Current();
    // Shuts the manager down and deletes it, so that the next Instance() makes
    // a fresh one with its caller as main thread (tests, host restart). Must
    // run on the main thread.
    static void ResetForTesting();

    int Initialize();
    int CreateTaskThread(CThreadWrapper*& outThread, bool inWithTimer, int inFlags = THREAD_FLAG_JOINABLE,
                         int inCpu = -1);
    int CreateNetworkThreadPool(int inCount);
    int CreateReactorThread(int inType, IACEReactor* inReactor, int inCpu, CThreadWrapper*& outThread);

    int RegisterThread(CThreadWrapper* inThread);
    int UnregisterThread(CThreadWrapper* inThread);

    CThreadWrapper* GetCurrentThread();
    CThreadWrapper* GetMainThread();
    CThreadWrapper* GetDefaultNetworkThread() { return m_defaultNetworkThread; }
    int GetNetworkThreadList(std::vector<CThreadWrapper*>& outThreadList);
    // Task threads in the map's order of identities (tests, diagnostics).
    std::vector<CThreadWrapper*> GetTaskThreadList();

    int StopAllThreads(int inReason = 0);
    int JoinAllThreads();
    void Shutdown();

    bool IsInitialized() const { return m_initialized.load(std::memory_order_acquire); }

private:
    // Runs the action on every task thread, then every network thread; main thread only.
    int ForEachThreadFromMain(const std::function<void(CThreadWrapper*)>& inAction);
    typedef std::map<CThreadId, CThreadWrapper*> ThreadMap;
    // The map that keeps threads of this type; none for the main thread.
    ThreadMap* ThreadMapFor(int inType);

    static bool IsThreadEqual(CThreadId a, CThreadId b) { return CThreadWrapper::IsThreadEqual(a, b); }
    static CThreadId GetCurrentThreadId() { return CThreadWrapper::GetCurrentThreadId(); }

    std::atomic<bool> m_initialized{false};
    CMutexWrapper m_mutex;
    ThreadMap m_networkThreads;
    ThreadMap m_taskThreads;
    CTaskWrapper* m_mainThread = nullptr;
    CThreadWrapper* m_defaultNetworkThread = nullptr;
    std::map<CThreadId, int> m_attachedCpus;
    std::vector<int> m_cpuTable;
    int m_cpuCount = 0;
};

#endif
