#include "runtime_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "taskwrapper.h"

namespace hvtest {

namespace {

// The first thread to reach the thread manager becomes the core's main thread:
// make that the test thread before any test can start another thread.
class MainThreadEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(CThreadManager::Instance(), nullptr); }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new MainThreadEnvironment);

} // namespace

void Gate::Open()
{
    // Notified under the lock: a waiter may destroy the gate as soon as it
    // sees it open, and the opener must not touch it after that.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
}

bool Gate::Wait(int inMaxMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), [this] { return m_open; });
}

TaskThread::TaskThread(bool inWithTimer, int inFlags)
{
    int rv = Manager()->CreateTaskThread(m_thread, inWithTimer, inFlags);
    EXPECT_EQ(rv, 0);
}

TaskThread::~TaskThread()
{
    Finish();
}

int TaskThread::Run(std::function<int()> inFn) const
{
    return m_thread->GetMsgQueue()->Send(new FuncMsg(std::move(inFn)));
}

void TaskThread::Kick() const
{
    // The first message wakes the loop; the second is taken only after the
    // loop's next timer check.
    Run([] { return 0; });
    Run([] { return 0; });
}

void TaskThread::Finish()
{
    if (!m_thread)
        return;
    if (!m_thread->IsStopped())
        m_thread->Stop();
    m_thread->Join();
    m_thread->Destory(0);
    m_thread = nullptr;
}

bool WaitUntil(const std::function<bool()>& inFn, int inMaxMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    while (!inFn()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

CThreadManager* Manager()
{
    return CThreadManager::Instance();
}

} // namespace hvtest
