// Helpers shared by the runtime tests: log capture, counted messages, task
// threads that clean up after themselves, and running code on a core thread.
#ifndef TESTS_HALVIC_NET_RUNTIME_TEST_SUPPORT_H
#define TESTS_HALVIC_NET_RUNTIME_TEST_SUPPORT_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../ucbase/logcapture.h"
#include "logwrapper.h"
#include "msgqueue.h"
#include "threadmgr.h"
#include "threadwrapper.h"

namespace hvtest {

// Collects every log line written while it lives (any thread).
using LogLines = ::LogCapture;

// Counts how often messages were fired and deleted.
struct MsgCounters {
    std::atomic<int> fired{0};
    std::atomic<int> deleted{0};
};

// A message running a function; counts its fire and its deletion.
class FuncMsg : public IMsg {
public:
    explicit FuncMsg(std::function<int()> inFn, MsgCounters* inCounters = nullptr)
        : m_fn(std::move(inFn)), m_counters(inCounters)
    {
    }
    ~FuncMsg() override
    {
        if (m_counters)
            ++m_counters->deleted;
    }
    int OnEventFire() override
    {
        if (m_counters)
            ++m_counters->fired;
        return m_fn ? m_fn() : 0;
    }

private:
    std::function<int()> m_fn;
    MsgCounters* m_counters;
};

// A one-shot gate: threads wait until it is opened.
class Gate {
public:
    void Open();
    // Bounded wait; false when it was not opened in time.
    bool Wait(int inMaxMs = 5000);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// A task thread made by the thread manager; stopped, joined and destroyed
// when the object goes away.
class TaskThread {
public:
    explicit TaskThread(bool inWithTimer, int inFlags = THREAD_FLAG_JOINABLE);
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    CThreadWrapper* Get() const { return m_thread; }
    IMsgQueue* Queue() const { return m_thread->GetMsgQueue(); }
    // Runs the function on the thread and returns its result.
    int Run(std::function<int()> inFn) const;
    // Lets the loop make one full pass (timers first) after a clock change.
    void Kick() const;
    // Stops, joins and destroys now.
    void Finish();

private:
    CThreadWrapper* m_thread = nullptr;
};

// Calls fn() until it holds or the bound passes.
bool WaitUntil(const std::function<bool()>& inFn, int inMaxMs = 5000);

// The thread the tests run on: the core's main thread.
CThreadManager* Manager();

} // namespace hvtest

#endif
