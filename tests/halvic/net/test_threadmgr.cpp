/*
 * Exercises the process-wide thread manager and the task and network threads it creates:
 * registration, lookup, stop and join, detached deletion, shutdown and a fresh start. The tests
 * share one manager, so those that shut it down call ResetForTesting() and leave the next caller
 * to create a new one. Much of the behaviour shows only in the log, so a LogLines is set up before
 * the action and its lines, and sometimes their order, are checked afterwards. Code that must run
 * on a given thread goes through that thread's message queue, with gates or atomics holding it at
 * a known point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "heartbeat.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "taskwrapper.h"
#include "utiltemplate.h"

using hvtest::FuncMsg;
using hvtest::Gate;
using hvtest::LogLines;
using hvtest::MsgCounters;
using hvtest::TaskThread;

namespace {

// Formats the thread id the way the manager's log lines print it, so expected text can be built
// from a wrapper; an id of 255 becomes "0xff". The widest result, "0x" and 16 digits, fits the
// buffer.
std::string HexId(CThreadWrapper* inThread)
{
    char text[32];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(inThread->GetId()));
    return text;
}

// Process exit shuts the manager down from the hook its first creation registered.
TEST(ThreadManagerDeathTest, ProcessExitShutsTheManagerDown)
{
    // A fresh manager: task threads that earlier tests left to the process
    // (the DNS manager's, for one) would be stopped at the exit too.
    CThreadManager::ResetForTesting();
    ASSERT_NE(hvtest::Manager(), nullptr);
    ASSERT_TRUE(hvtest::Manager()->GetTaskThreadList().empty());
    // A fresh process rather than a fork: the network thread must exist in
    // the child so that the exit can stop and join it.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child runs the test again from its start, so the reset and the creation
    // above happen there too. The flag is global to the test binary, hence the saved value put
    // back at the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit status is left open; the proof is the child's stderr, where the network thread's
    // End line must come between the start and the end of the shutdown.
    EXPECT_EXIT(
        {
            CLogWrapper::Instance()->SetSink(nullptr);
            exit(0);
        },
        [](int) { return true; },
        "INFO: program exit, clear resource\n.*INFO: begin shut down\n.*CReactorThread::OnThreadRun, End\\..*INFO: begin shut down end\n");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ThreadManager, SecondInitializeIsRefusedAndChangesNothing)
{
    LogLines log;
    CThreadManager* manager = hvtest::Manager();
    // Kept to show that the refused second call did not replace the main thread.
    CThreadWrapper* mainThread = manager->GetMainThread();
    EXPECT_EQ(manager->Initialize(), RV_ERROR_ALREADY_INITIALIZED);
    EXPECT_TRUE(log.Contains("WARN: CThreadManager::Initialize, already initialized! this=0x"));
    EXPECT_EQ(manager->GetMainThread(), mainThread);
    EXPECT_EQ(CThreadManager::Instance(), manager);
}

TEST(ThreadManager, WrongThreadTypeStartsNothing)
{
    LogLines log;
    CMsgQueueTask* task = new CMsgQueueTask();
    EXPECT_EQ(task->Create(3, THREAD_FLAG_JOINABLE, -1), RV_ERROR_UNEXPECTED);
    EXPECT_TRUE(log.Contains("CThreadWrapper::Create, wrong thread type! type =3"));
    // ThreadProc's first line is absent, so no thread ran. That is also why Join finds nothing to
    // join and a plain delete is enough.
    EXPECT_FALSE(log.Contains("CThreadWrapper::ThreadProc, begin"));
    EXPECT_EQ(task->Join(), RV_ERROR_FAILURE);
    delete task;
}

TEST(ThreadManager, BaseStopIsNotImplemented)
{
    // Defines just what is needed to create an object, so Stop and GetThreadLoad are the base
    // class versions.
    struct Bare : CThreadWrapper {
        void OnThreadRun() override {}
        void OnThreadExit() override {}
    } bare;
    LogLines log;
    EXPECT_EQ(bare.Stop(), RV_ERROR_NOT_IMPLEMENTED);
    // The asserted expression is a negated string literal, which is false every time; the assert
    // is logged and the call still returns its code.
    EXPECT_TRUE(log.Contains("Assert failed: !\"CThreadWrapper::Stop\""));
    int load = 0;
    EXPECT_EQ(bare.GetThreadLoad(load), RV_ERROR_NOT_IMPLEMENTED);
}

TEST(ThreadManager, TaskThreadsAreRegisteredAndFoundFromTheirOwnThread)
{
    LogLines log;
    TaskThread withTimers(true);
    TaskThread plain(false);
    CThreadManager* manager = hvtest::Manager();
    EXPECT_EQ(withTimers.Get()->GetType(), CThreadManager::TT_TASK);
    EXPECT_NE(withTimers.Get()->GetTimerQueue(), nullptr);
    EXPECT_EQ(plain.Get()->GetTimerQueue(), nullptr);
    EXPECT_TRUE(log.Contains("CThreadManager::CreateTaskThread, threadid=" + HexId(plain.Get()) + ", nAttachCPU=-1"));

    std::vector<CThreadWrapper*> tasks = manager->GetTaskThreadList();
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), plain.Get()), tasks.end());
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), withTimers.Get()), tasks.end());

    CThreadWrapper* found = nullptr;
    // GetCurrentThread answers for its caller, so the lookup has to run on the task thread itself.
    plain.Run([&] {
        found = manager->GetCurrentThread();
        return 0;
    });
    EXPECT_EQ(found, plain.Get());

    // Starts as a non-null marker that is never dereferenced, so the nullptr seen later must have
    // come from the lookup. The std::thread was not created by the manager and therefore has no
    // wrapper to find.
    CThreadWrapper* fromStranger = reinterpret_cast<CThreadWrapper*>(1);
    std::thread stranger([&] { fromStranger = manager->GetCurrentThread(); });
    stranger.join();
    EXPECT_EQ(fromStranger, nullptr);
}

TEST(ThreadManager, TaskThreadWithTimersLogsItsLoopAndChecksItsOutValue)
{
    LogLines log;
    TaskThread held(false);
    // The TaskThread still holds the old wrapper, so overwriting this copy of the pointer loses
    // nothing.
    CThreadWrapper* out = held.Get();  // not empty: logged, then replaced
    ASSERT_EQ(hvtest::Manager()->CreateTaskThread(out, true), RV_OK);
    EXPECT_TRUE(log.Contains("Assert failed: !outThread"));
    ASSERT_NE(out, held.Get());
    EXPECT_EQ(out->Stop(), RV_OK);
    EXPECT_EQ(out->Join(), RV_OK);
    // The join above means the loop has ended, so both lines are already logged. With begin at
    // least 0, begin < end also proves that the End line exists.
    int begin = log.IndexOf("INFO: CTaskWrapper::OnThreadRun, Begin.");
    int end = log.IndexOf("INFO: CTaskWrapper::OnThreadRun, End.");
    ASSERT_GE(begin, 0);
    EXPECT_LT(begin, end);
    EXPECT_EQ(out->Join(), RV_ERROR_FAILURE);  // joined once only
    // No TaskThread owns this wrapper, so the test destroys it itself, after the join.
    out->Destory(0);
}

TEST(ThreadManager, RegisterAndUnregisterChecks)
{
    LogLines log;
    CThreadManager* manager = hvtest::Manager();
    EXPECT_EQ(manager->RegisterThread(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(manager->UnregisterThread(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(log.Count("Assert failed: inThread"), 2);

    TaskThread task(false);
    struct Impostor : CMsgQueueTask {
    } impostor;  // never created: type -1, not in any map
    // A wrapper of type -1 is accepted although it was never registered, whereas a task thread
    // removed a second time gives RV_ERROR_NOT_FOUND.
    EXPECT_EQ(manager->UnregisterThread(&impostor), RV_OK);
    EXPECT_EQ(manager->UnregisterThread(task.Get()), RV_OK);
    EXPECT_EQ(manager->UnregisterThread(task.Get()), RV_ERROR_NOT_FOUND);
    EXPECT_TRUE(log.Contains("CThreadManager::UnregisterThread, thread id=" + HexId(task.Get())));
    // Puts the thread back, so the manager knows it again before the TaskThread goes out of scope.
    EXPECT_EQ(manager->RegisterThread(task.Get()), RV_OK);
}

TEST(ThreadManager, StopAllThreadsOnlyFromTheMainThread)
{
    LogLines log;
    TaskThread task(false);
    int rv = 0;
    // The call is made on a task thread, which is not the manager's main thread, so it must be
    // refused before anything is stopped; the 9 returned below shows the queue still runs
    // messages.
    task.Run([&] {
        rv = hvtest::Manager()->StopAllThreads(0);
        return 0;
    });
    EXPECT_EQ(rv, RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("Assert failed: IsThreadEqual(m_mainThread->GetId(), GetCurrentThreadId())"));
    EXPECT_FALSE(task.Get()->IsStopped());
    EXPECT_EQ(task.Run([] { return 9; }), 9);
}

TEST(ThreadManager, StopAllThenJoinAllEndsEveryTaskThread)
{
    // A fresh manager: only this test's threads are counted, not those that
    // earlier tests left to the process (the DNS manager's, for one).
    CThreadManager::ResetForTesting();
    {
        // This block ends the lives of the TaskThreads before the reset below takes their manager
        // down.
        LogLines log;
        TaskThread a(true), b(false), c(true);
        CThreadManager* manager = hvtest::Manager();
        ASSERT_EQ(manager->StopAllThreads(0), RV_OK);
        for (TaskThread* t : {&a, &b, &c}) {
            EXPECT_TRUE(t->Get()->IsStopped());
            MsgCounters refused;
            // A stopped queue refuses the message but still deletes it, so a caller must not free
            // or reuse a message after a failed Post.
            EXPECT_EQ(t->Queue()->Post(new FuncMsg(nullptr, &refused)), RV_ERROR_NOT_READY);
            EXPECT_EQ(refused.deleted.load(), 1);
        }
        ASSERT_EQ(manager->JoinAllThreads(), RV_OK);
        for (TaskThread* t : {&a, &b, &c})
            EXPECT_EQ(t->Get()->Join(), RV_ERROR_FAILURE);  // joined once only
        // Only a and c were made with timers and run the loop that logs this line; b, without
        // timers, does not, so three threads give two lines.
        EXPECT_EQ(log.Count("CTaskWrapper::OnThreadRun, End."), 2);
        // The three task threads and the default network thread.
        EXPECT_EQ(log.Count("CReactorThread::OnThreadRun, End."), 1);
        // With one network thread this is 3 + 1 = 4.
        EXPECT_EQ(log.Count("CThreadWrapper::ThreadProc, quit ... this="), 3 + CThreadManager::kNetworkThreadCount);
        EXPECT_TRUE(manager->GetDefaultNetworkThread()->IsStopped());
    }
    // The default network thread has ended too: later tests get a fresh core.
    CThreadManager::ResetForTesting();
    ASSERT_NE(CThreadManager::Instance(), nullptr);
}

TEST(ThreadManager, DetachedThreadDestroyedWhileRunningDeletesItself)
{
    LogLines log;
    CThreadWrapper* thread = nullptr;
    ASSERT_EQ(hvtest::Manager()->CreateTaskThread(thread, false, THREAD_FLAG_DETACHED), RV_OK);
    auto* task = static_cast<CMsgQueueTask*>(thread);
    Gate gate;
    // Keeps the thread inside its run, so that Destory below meets it still running.
    task->GetMsgQueue()->Post(new FuncMsg([&] {
        gate.Wait();
        return 0;
    }));
    EXPECT_EQ(thread->Destory(0), RV_OK);
    EXPECT_TRUE(log.Contains("CThreadWrapper::Destory, exit 1"));
    EXPECT_EQ(thread->Join(), RV_ERROR_FAILURE);  // nothing to join
    // Queued behind the gated message, so it cannot end the run before the gate opens. Until then
    // the wrapper is still alive and may be used here; after Open it must not be touched, because
    // the thread may delete it at any moment.
    task->GetMsgQueue()->Post(new CStopMsgT<CMsgQueueTask>(task));
    gate.Open();
    // The thread deletes its wrapper when its run ends (the sanitizer build
    // reports it if it does not).
    EXPECT_TRUE(log.WaitFor("CThreadWrapper::ThreadProc, quit ... this="));
}

TEST(ThreadManager, DetachedThreadDestroyedAfterItsRunIsDeletedAtOnce)
{
    LogLines log;
    CThreadWrapper* thread = nullptr;
    ASSERT_EQ(hvtest::Manager()->CreateTaskThread(thread, false, THREAD_FLAG_DETACHED), RV_OK);
    auto* task = static_cast<CMsgQueueTask*>(thread);
    task->GetMsgQueue()->Post(new CStopMsgT<CMsgQueueTask>(task));
    // Destory must come after the run has ended to reach the "exit 2" path, where the caller's
    // thread deletes the wrapper; the pointer is dead after that call.
    ASSERT_TRUE(log.WaitFor("CThreadWrapper::ThreadProc, quit ... this="));
    EXPECT_EQ(thread->Destory(0), RV_OK);
    EXPECT_TRUE(log.Contains("CThreadWrapper::Destory, exit 2"));
}

TEST(ThreadManager, DefaultNetworkThreadIsCreatedAtStartUp)
{
    CThreadManager* manager = hvtest::Manager();
    std::vector<CThreadWrapper*> networks;
    EXPECT_EQ(manager->GetNetworkThreadList(networks), RV_OK);
    ASSERT_EQ(static_cast<int>(networks.size()), CThreadManager::kNetworkThreadCount);
    EXPECT_EQ(CThreadManager::kNetworkThreadCount, 1);
    CThreadWrapper* network = manager->GetDefaultNetworkThread();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(networks[0], network);
    EXPECT_EQ(network->GetType(), CThreadManager::TT_NETWORK);
    EXPECT_NE(network->GetReactor(), nullptr);
    EXPECT_NE(network->GetMsgQueue(), nullptr);
    EXPECT_NE(network->GetTimerQueue(), nullptr);
    // It finds itself from its own thread.
    std::atomic<CThreadWrapper*> seen{nullptr};
    hvtest::Gate ran;
    // Post does not wait for the message, so the gate opens only after the result is stored, and
    // the test waits on it before reading.
    ASSERT_EQ(network->GetMsgQueue()->Post(new FuncMsg([&] {
                  seen = manager->GetCurrentThread();
                  ran.Open();
                  return 0;
              })),
              RV_OK);
    ASSERT_TRUE(ran.Wait(10000));
    EXPECT_EQ(seen.load(), network);
    {
        LogLines log;
        // One null entry makes the list non-empty. The call logs an assert but still appends,
        // giving 1 + 1 = 2 entries.
        std::vector<CThreadWrapper*> notEmpty{nullptr};
        EXPECT_EQ(manager->GetNetworkThreadList(notEmpty), RV_OK);
        EXPECT_TRUE(log.Contains("Assert failed: outThreadList.empty()"));
        EXPECT_EQ(notEmpty.size(), 1u + CThreadManager::kNetworkThreadCount);
    }
    CThreadWrapper* out = nullptr;
    // The refused call, with a null second argument, leaves the out pointer null.
    EXPECT_EQ(manager->CreateReactorThread(CThreadManager::TT_NETWORK, nullptr, -1, out), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(out, nullptr);
    // A pool of zero threads counts as success, not as a bad argument.
    EXPECT_EQ(manager->CreateNetworkThreadPool(0), RV_OK);
}

// Records its destruction so the shutdown order can be checked.
struct ShutdownProbe {
    ~ShutdownProbe() { UC_INFO_TRACE("ShutdownProbe destroyed"); }
};

TEST(ThreadManager, ShutdownStopsJoinsCleansThenDestroysAndCanStartAgain)
{
    CThreadManager* manager = hvtest::Manager();
    CThreadWrapper* task = nullptr;
    ASSERT_EQ(manager->CreateTaskThread(task, true), RV_OK);
    // Creates the singleton now, so that the shutdown has one to destroy.
    CSingletonT<ShutdownProbe>::Instance();
    // Built before the reset, which destroys the wrapper; the text is then matched against the
    // pointer printed in the log.
    std::string taskThis = "this=" + std::string([&] {
        char text[32];
        snprintf(text, sizeof text, "%p", static_cast<void*>(task));
        return std::string(text);
    }());

    {
        LogLines log;
        CThreadManager::ResetForTesting();
        // This text is also the start of the later "1", "2" and "end" markers, so the check
        // depends on IndexOf giving the earliest match.
        int begin = log.IndexOf("INFO: begin shut down");
        int quit = log.IndexOf("CThreadWrapper::ThreadProc, quit ... " + taskThis);
        int one = log.IndexOf("INFO: begin shut down 1");
        int probe = log.IndexOf("ShutdownProbe destroyed");
        int two = log.IndexOf("INFO: begin shut down 2");
        int destroyed = log.IndexOf("CThreadWrapper::Destory, inReason=0 " + taskThis);
        int end = log.IndexOf("INFO: begin shut down end");
        ASSERT_GE(begin, 0);
        // The chain fixes the order: the task thread quits before singletons are destroyed, so it
        // cannot use one that is gone, and its wrapper is destroyed only after that. Since begin
        // is at least 0, each strict step also proves that the next line was found.
        EXPECT_LT(begin, quit);
        EXPECT_LT(quit, one);
        EXPECT_LT(one, probe);
        EXPECT_LT(probe, two);
        EXPECT_LT(two, destroyed);
        EXPECT_LT(destroyed, end);
    }

    // The next call makes a fresh manager with this thread as main.
    CThreadManager* fresh = CThreadManager::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsInitialized());
    EXPECT_EQ(fresh->GetCurrentThread(), fresh->GetMainThread());
    EXPECT_TRUE(fresh->GetTaskThreadList().empty());
}

TEST(ThreadManager, FirstCreationIsOnceOnlyUnderARace)
{
    // Removes the existing manager, so that the racers really compete to create the first one.
    CThreadManager::ResetForTesting();
    LogLines log;
    constexpr int kRacers = 8;
    std::vector<CThreadManager*> seen(kRacers, nullptr);
    std::atomic<int> ready{0};
    std::atomic<int> done{0};
    std::atomic<bool> go{false};
    std::atomic<int> winners{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
        // The index is captured by value because the loop changes it. Each racer writes only its
        // own element of a vector sized beforehand, so no lock is needed.
        racers.emplace_back([&, i] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            seen[i] = CThreadManager::Instance();
            CThreadWrapper* mainThread = seen[i] ? seen[i]->GetMainThread() : nullptr;
            // The manager's main thread is the one that created it, so comparing ids tells the
            // winner from the rest.
            bool won = mainThread && CThreadWrapper::IsCurrentThread(mainThread->GetId());
            // Counted after this racer's last read of the manager. The winner counts itself too,
            // so the total reaches 8 and its wait ends; resetting earlier could delete the manager
            // under a slower racer.
            ++done;
            // The winner became the core's main thread: it shuts the manager
            // down itself (stopping and joining the network thread) once no
            // racer looks at the manager any more.
            if (won) {
                while (done.load() < kRacers)
                    std::this_thread::yield();
                ++winners;
                CThreadManager::ResetForTesting();
            }
        });
    }
    // Holds the start until all eight threads are spinning, so their calls overlap as much as
    // possible.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return ready.load() == kRacers; }));
    go = true;
    for (auto& t : racers)
        t.join();

    ASSERT_NE(seen[0], nullptr);
    // The manager is already gone here, so the pointers are only compared, never followed; a
    // single distinct value means all racers got the same one.
    EXPECT_EQ(std::set<CThreadManager*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_FALSE(log.Contains("Assert failed: !s_threadManagerOnlyOne"));
    EXPECT_FALSE(log.Contains("already initialized"));
    EXPECT_EQ(winners.load(), 1);

    // Hand the core back to the test thread: the winner has ended.
    CThreadManager::ResetForTesting();
    // The first call after the reset makes the calling thread the main one, which later tests need
    // because StopAllThreads refuses any other caller.
    ASSERT_NE(CThreadManager::Instance(), nullptr);
    EXPECT_EQ(CThreadManager::Instance()->GetCurrentThread(), CThreadManager::Instance()->GetMainThread());
}

} // namespace
