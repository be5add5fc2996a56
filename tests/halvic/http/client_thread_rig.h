// What the client tests' sinks and rigs share: a sink that records reports
// coming from another thread for a test thread waiting on them, and a task
// thread of its own that the client under test lives on.
#ifndef TESTS_HALVIC_HTTP_CLIENT_THREAD_RIG_H
#define TESTS_HALVIC_HTTP_CLIENT_THREAD_RIG_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "runtime_test_support.h"
#include "test_connector_support.h"

namespace hvtest {

// Each report is recorded and the waiters woken under the lock, as the
// callback's last touch of the sink: a waiter can neither miss the change nor
// return (and let the sink go) while the callback still uses the sink.
class RecordingSinkBase {
protected:
    RecordingSinkBase() = default;
    RecordingSinkBase(const RecordingSinkBase&) = delete;
    RecordingSinkBase& operator=(const RecordingSinkBase&) = delete;

    // Changes the record under the lock and wakes the waiters.
    template <class TFn>
    void Update(TFn&& inFn)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        inFn();
        m_cv.notify_all();
    }

    // Reads the record under the lock.
    template <class TFn>
    auto Read(TFn&& inFn) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return inFn();
    }

    // Waits (bounded) until the predicate holds, evaluated under the lock.
    bool WaitFor(const std::function<bool()>& inPred, int inMaxMs) const
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_cv.wait_for(guard, std::chrono::milliseconds(inMaxMs), inPred);
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
};

// A task thread with timers (as the core's main thread) for the client under
// test.
class ClientThreadRig {
public:
    ClientThreadRig() : m_thread(std::make_unique<TaskThread>(true)) {}
    ~ClientThreadRig() { FinishThread(); }
    ClientThreadRig(const ClientThreadRig&) = delete;
    ClientThreadRig& operator=(const ClientThreadRig&) = delete;

    int Run(std::function<int()> inFn) const { return m_thread->Run(std::move(inFn)); }
    void Kick() const { m_thread->Kick(); }

protected:
    // Lets the deferred deletions run (on this thread and on the network
    // thread), then ends the thread. A derived rig calls it from its
    // destructor once its client is released, while its sink still lives.
    void FinishThread()
    {
        if (m_finished)
            return;
        m_finished = true;
        FlushTimers(m_thread->Get());
        FlushTimers(NetThread());
        m_thread->Finish();
    }

    std::unique_ptr<TaskThread> m_thread;

private:
    bool m_finished = false;
};

}  // namespace hvtest

#endif
