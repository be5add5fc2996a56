/*
 * Checks the stop flag on its own and as part of a task thread: it starts stopped, a start call
 * clears it, a stop call sets it again. Each test creates its log capture before the calls it
 * watches, because a repeated start or init shows up only as a logged assertion while the state
 * stays as it was.
 */
#include <gtest/gtest.h>

#include "resultcode.h"
#include "runtime_test_support.h"
#include "taskwrapper.h"
#include "utilobj.h"

using hvtest::LogLines;
using hvtest::TaskThread;

namespace {

TEST(StopFlag, StartsStoppedAndIsStartedOnceByItsOwner)
{
    LogLines log;
    CStopFlag flag;
    EXPECT_TRUE(flag.IsFlagStopped());
    EXPECT_TRUE(CThreadWrapper::IsCurrentThread(flag.GetOwnerThread()));

    flag.SetStartFlag();
    EXPECT_FALSE(flag.IsFlagStopped());
    EXPECT_FALSE(log.Contains("Assert failed"));

    flag.SetStartFlag();  // already running
    EXPECT_TRUE(log.Contains("ERROR: utilobj.cpp:32 Assert failed: m_stoppedFlag"));
    EXPECT_FALSE(flag.IsFlagStopped());

    flag.SetStopFlag();
    EXPECT_TRUE(flag.IsFlagStopped());
}

TEST(StopFlag, TaskThreadOwnsItsFlagAndQueueAndClearsTheFlagWhenItStarts)
{
    TaskThread task(false);
    auto* thread = static_cast<CMsgQueueTask*>(task.Get());
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(thread->GetOwnerThread(), thread->GetId()));
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(thread->GetCondQueue().GetOwnerThread(), thread->GetId()));
    // The flag and queue belong to the task's thread, not to the test thread that constructed the
    // task.
    EXPECT_FALSE(CThreadWrapper::IsCurrentThread(thread->GetId()));
    EXPECT_FALSE(thread->IsFlagStopped());
    EXPECT_EQ(thread->Stop(), RV_OK);
    EXPECT_TRUE(thread->IsFlagStopped());
    EXPECT_TRUE(thread->IsStopped());
}

TEST(StopFlag, SecondThreadInitOfATimerTaskKeepsItsQueue)
{
    LogLines log;
    CTaskWrapper task;  // never started: initialised by hand on this thread
    task.OnThreadInit();
    ITimerQueue* queue = task.GetTimerQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_FALSE(task.IsFlagStopped());
    EXPECT_FALSE(log.Contains("Assert failed"));

    // The flag is already cleared and the queue exists, so both assertions are logged; the saved
    // pointer shows that the first queue stays.
    task.OnThreadInit();
    EXPECT_TRUE(log.Contains("Assert failed: !m_timerQueue"));
    EXPECT_TRUE(log.Contains("Assert failed: m_stoppedFlag"));
    EXPECT_EQ(task.GetTimerQueue(), queue);
}

} // namespace
