// Reference counting with deferred deletion: the last release hands the object
// to the timer queue of the releasing core thread, and the object is deleted
// there on the next timer check, never inside the call that released it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>

#include "heartbeat.h"
#include "refctltimerdelete.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "timerqueue.h"

using hvtest::FuncMsg;
using hvtest::LogLines;
using hvtest::TaskThread;

namespace {

// What happened to one object: how often it was deleted, and on which thread.
struct Fate {
    std::atomic<int> deleted{0};
    std::atomic<pthread_t> deletedOn{};
};

template <class LockType>
class Tracked : public CReferenceControlTimerDeleteT<LockType> {
public:
    explicit Tracked(Fate* inFate) : m_fate(inFate) {}
    ~Tracked() override
    {
        m_fate->deletedOn = pthread_self();
        ++m_fate->deleted;
    }

    // A callback of the object that drops the last reference to it (held by
    // its owner) and then goes on using itself.
    int DropOwnerAndReadBack(CSmartPointer<Tracked>& inOwner)
    {
        inOwner = nullptr;
        return value;
    }

    int value = 7;

private:
    Fate* m_fate;
};

std::string Address(const void* inPtr)
{
    char text[32];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(inPtr)));
    return text;
}

COrderedListTimerQueue* MainTimers()
{
    return dynamic_cast<COrderedListTimerQueue*>(hvtest::Manager()->GetMainThread()->GetTimerQueue());
}

template <class LockType>
class RefCtlTimerDelete : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_timers = MainTimers();
        ASSERT_NE(m_timers, nullptr);
        OPHeartBeat();  // nothing left over from earlier tests
        m_before = m_timers->GetNodeCount();
    }

    COrderedListTimerQueue* m_timers = nullptr;
    size_t m_before = 0;
};

// Objects shared between threads and objects of one thread defer alike.
using LockTypes = ::testing::Types<CMutexWrapper, CSingleThreadMutexWrapper>;
TYPED_TEST_SUITE(RefCtlTimerDelete, LockTypes);

TYPED_TEST(RefCtlTimerDelete, LastReleaseSchedulesTheDeleteForTheNextHeartbeat)
{
    Fate fate;
    auto* obj = new Tracked<TypeParam>(&fate);
    EXPECT_EQ(obj->AddReference(), 1u);
    EXPECT_EQ(obj->AddReference(), 2u);
    EXPECT_EQ(obj->ReleaseReference(), 1u);
    EXPECT_EQ(this->m_timers->GetNodeCount(), this->m_before) << "nothing scheduled while referenced";

    EXPECT_EQ(obj->ReleaseReference(), 0u);
    EXPECT_EQ(this->m_timers->GetNodeCount(), this->m_before + 1) << "one timer on the core thread's queue";
    EXPECT_EQ(fate.deleted.load(), 0);
    EXPECT_EQ(obj->value, 7);

    OPHeartBeat();
    EXPECT_EQ(fate.deleted.load(), 1);
    EXPECT_TRUE(pthread_equal(fate.deletedOn.load(), pthread_self()));
    EXPECT_EQ(this->m_timers->GetNodeCount(), this->m_before);
}

TYPED_TEST(RefCtlTimerDelete, ReleaseAfterZeroBeforeTheDeleteWarnsAndDeletesOnce)
{
    LogLines log;
    Fate fate;
    auto* obj = new Tracked<TypeParam>(&fate);
    obj->AddReference();
    EXPECT_EQ(obj->ReleaseReference(), 0u);
    const size_t scheduled = this->m_timers->GetNodeCount();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(obj->ReleaseReference(), 0u);
    EXPECT_EQ(obj->GetReference(), 0u);
    EXPECT_EQ(log.Count(" WARN: ReleaseReference,wrong value=0 this=" + Address(obj) + "\n"), 3);
    EXPECT_EQ(this->m_timers->GetNodeCount(), scheduled) << "the delete is not launched again";
    EXPECT_FALSE(log.Contains("Assert failed: !m_haveLaunched"));
    EXPECT_EQ(fate.deleted.load(), 0);

    OPHeartBeat();
    OPHeartBeat();
    EXPECT_EQ(fate.deleted.load(), 1);
}

TYPED_TEST(RefCtlTimerDelete, ObjectReleasedInsideItsOwnCallbackLivesUntilTheCallbackReturns)
{
    Fate fate;
    CSmartPointer<Tracked<TypeParam>> owner(new Tracked<TypeParam>(&fate));
    int readBack = 0;
    int deletedDuringCallback = -1;
    hvtest::Manager()->GetMainThread()->GetMsgQueue()->Post(new FuncMsg([&] {
        readBack = owner->DropOwnerAndReadBack(owner);
        deletedDuringCallback = fate.deleted.load();
        return 0;
    }));
    OPHeartBeat();  // runs the callback; the delete waits for the next timer check
    EXPECT_EQ(readBack, 7);
    EXPECT_EQ(deletedDuringCallback, 0);
    EXPECT_EQ(owner.Get(), nullptr);
    EXPECT_EQ(fate.deleted.load(), 0);
    OPHeartBeat();
    EXPECT_EQ(fate.deleted.load(), 1);
}

TEST(RefCtlTimerDeleteThreads, TaskThreadDeletesOnItsOwnLoop)
{
    Fate fate;
    auto* obj = new Tracked<CMutexWrapper>(&fate);
    obj->AddReference();
    TaskThread task(true);
    int seenInCall = -1;
    EXPECT_EQ(task.Run([&] {
        obj->ReleaseReference();
        seenInCall = fate.deleted.load() == 0 ? obj->value : -1;
        return 0;
    }),
              RV_OK);
    EXPECT_EQ(seenInCall, 7) << "alive until the releasing call returned";
    task.Kick();
    EXPECT_EQ(fate.deleted.load(), 1);
    EXPECT_TRUE(pthread_equal(fate.deletedOn.load(), task.Get()->GetId()));
}

// A thread without a timer queue cannot defer: the failure is logged and the
// object is kept (deleting it there would defeat the deferral).
TEST(RefCtlTimerDeleteThreads, ThreadWithoutATimerQueueKeepsTheObject)
{
    struct Case {
        const char* where;
        std::function<void(std::function<void()>)> runOn;
    };
    const Case cases[] = {
        {"a thread the core does not know",
         [](std::function<void()> inFn) { std::thread(std::move(inFn)).join(); }},
        {"a task thread without timers",
         [](std::function<void()> inFn) {
             TaskThread plain(false);
             EXPECT_EQ(plain.Run([&] {
                 inFn();
                 return 0;
             }),
                       RV_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        LogLines log;
        Fate fate;
        auto* obj = new Tracked<CMutexWrapper>(&fate);
        obj->AddReference();
        uint32_t left = 1;
        c.runOn([&] { left = obj->ReleaseReference(); });
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(log.Count("WARN: CTimerDeleteT::Launch, Schedule() failed! rv=" +
            std::to_string(RV_ERROR_NOT_AVAILABLE)), 1);
        OPHeartBeat();
        EXPECT_EQ(fate.deleted.load(), 0);
        delete obj;
        EXPECT_EQ(fate.deleted.load(), 1);
    }
}

} // namespace
