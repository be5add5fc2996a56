#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "logcapture.h"
#include "refctl.h"
#include "utiltemplate.h"

namespace {

std::atomic<int> g_destroyed{0};

class CCounted : public CReferenceControlT<CMutexWrapper> {
public:
    ~CCounted() override { ++g_destroyed; }
};

class CSingleThreadCounted : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    ~CSingleThreadCounted() override { ++g_destroyed; }
};

// Stays alive after its last release, so that further releases hit a live object.
class CKeptAlive : public CReferenceControlT<CMutexWrapper> {
public:
    int destroyCalls = 0;

protected:
    void OnReferenceDestroy() override { ++destroyCalls; }
};

TEST(RefCount, StartsAtZeroAndLastReleaseDestroys) {
    g_destroyed = 0;
    CCounted* object = new CCounted;
    EXPECT_EQ(object->GetReference(), 0u);
    EXPECT_EQ(object->AddReference(), 1u);
    EXPECT_EQ(object->AddReference(), 2u);
    EXPECT_EQ(object->ReleaseReference(), 1u);
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_EQ(object->ReleaseReference(), 0u);
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(RefCount, SingleThreadLockVariantCountsTheSame) {
    g_destroyed = 0;
    {
        CSmartPointer<CSingleThreadCounted> a(new CSingleThreadCounted);
        CSmartPointer<CSingleThreadCounted> b(a);
        EXPECT_EQ(a->GetReference(), 2u);
    }
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(RefCount, ReleaseAfterZeroOnALiveObjectWarnsAndChangesNothing) {
    CKeptAlive object;
    object.AddReference();
    EXPECT_EQ(object.ReleaseReference(), 0u);
    EXPECT_EQ(object.destroyCalls, 1);

    LogCapture capture;
    EXPECT_EQ(object.ReleaseReference(), 0u);
    EXPECT_EQ(object.ReleaseReference(), 0u);
    EXPECT_EQ(object.destroyCalls, 1) << "nothing destroyed again";
    EXPECT_EQ(object.GetReference(), 0u);
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_NE(line.find(" WARN: ReleaseReference,wrong value=0 this=" + LoggedAddress(&object) + "\n"), std::string::npos)
            << line;
}

// An interface first, the counting base second, as the core's classes do.
class CInterfaceFirst : public IReferenceControl, public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    uint32_t AddReference() override { return CReferenceControlT::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT::ReleaseReference(); }
    int payload = 0;
};

TEST(RefCount, WarningNamesTheWholeObject) {
    auto* object = new CInterfaceFirst;
    LogCapture capture;
    IReferenceControl* asInterface = object;
    EXPECT_EQ(asInterface->ReleaseReference(), 0u);
    EXPECT_EQ(capture.Count("ReleaseReference,wrong value=0 this=" + LoggedAddress(object) + "\n"), 1)
        << (capture.Lines().empty() ? "" : capture.Lines()[0]);
    asInterface->AddReference();
    asInterface->ReleaseReference();  // deletes it
}

TEST(RefCount, ReleaseOfAFreshObjectDoesNotDeleteIt) {
    g_destroyed = 0;
    LogCapture capture;
    CCounted* object = new CCounted;
    EXPECT_EQ(object->ReleaseReference(), 0u);
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_EQ(capture.Count("ReleaseReference,wrong value=0"), 1);
    delete object;
}

TEST(RefCount, ConcurrentAddAndReleaseKeepTheCount) {
    g_destroyed = 0;
    CSmartPointer<CCounted> holder(new CCounted);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                holder->AddReference();
                holder->ReleaseReference();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(holder->GetReference(), 1u);
    EXPECT_EQ(g_destroyed.load(), 0);
}

TEST(SmartPointer, HoldsOneReference) {
    g_destroyed = 0;
    CCounted* raw = new CCounted;
    {
        CSmartPointer<CCounted> p(raw);
        EXPECT_EQ(raw->GetReference(), 1u);
        EXPECT_EQ(p.Get(), raw);
        CSmartPointer<CCounted> q;
        EXPECT_EQ(q.Get(), nullptr);
        q = p;
        EXPECT_EQ(raw->GetReference(), 2u);
        q = raw;  // the object it already holds
        EXPECT_EQ(raw->GetReference(), 2u);
        q = nullptr;
        EXPECT_EQ(raw->GetReference(), 1u);
    }
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(SmartPointer, AssigningAnotherObjectReleasesTheOld) {
    g_destroyed = 0;
    CSmartPointer<CCounted> p(new CCounted);
    CCounted* second = new CCounted;
    p = second;
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ(second->GetReference(), 1u);
}

TEST(SmartPointer, ParaOutHandsTheReferenceOver) {
    g_destroyed = 0;
    CCounted* out = nullptr;
    {
        CSmartPointer<CCounted> p(new CCounted);
        p.ParaOut(out);
        EXPECT_EQ(p.Get(), nullptr);
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetReference(), 1u);
    EXPECT_EQ(g_destroyed.load(), 0);
    out->ReleaseReference();
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(SmartPointer, DereferencingAnEmptyPointerLogsTheAssertion) {
    LogCapture capture;
    CSmartPointer<CCounted> empty;
    EXPECT_EQ(empty.operator->(), nullptr);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find(" ERROR: refctl.h:117 Assert failed: m_rawPtr\n"), std::string::npos)
        << capture.Lines()[0];
}

// Singletons record their construction and destruction.
std::vector<std::string> g_events;

template <char Name>
class CService {
public:
    CService() { g_events.push_back(std::string("new ") + Name); }
    ~CService() { g_events.push_back(std::string("delete ") + Name); }
    char Id() const { return Name; }
};

// Builds its dependency inside its own constructor.
class CInner {
public:
    CInner() { g_events.push_back("new inner"); }
    ~CInner() { g_events.push_back("delete inner"); }
};
class COuter {
public:
    COuter() {
        CSingletonT<CInner>::Instance();
        g_events.push_back("new outer");
    }
    ~COuter() { g_events.push_back("delete outer"); }
};

TEST(Singleton, CleanUpDestroysInReverseOrderOfCreation) {
    CCleanBase::CleanAll();
    g_events.clear();
    CService<'A'>* a = CSingletonT<CService<'A'>>::Instance();
    CSingletonT<CService<'B'>>::Instance();
    CSingletonT<CService<'C'>>::Instance();
    EXPECT_EQ(CSingletonT<CService<'A'>>::Instance(), a) << "one object per service";
    EXPECT_EQ(a->Id(), 'A');

    CCleanBase::CleanAll();
    EXPECT_EQ(g_events, (std::vector<std::string>{"new A", "new B", "new C", "delete C", "delete B", "delete A"}));
}

TEST(Singleton, NestedCreationOutlivesItsCreator) {
    CCleanBase::CleanAll();
    g_events.clear();
    CSingletonT<COuter>::Instance();
    CCleanBase::CleanAll();
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"new inner", "new outer", "delete outer", "delete inner"}));
}

TEST(Singleton, InstanceAfterCleanUpIsAFreshObject) {
    CCleanBase::CleanAll();
    g_events.clear();
    CSingletonT<CService<'D'>>::Instance();
    CCleanBase::CleanAll();
    CService<'D'>* again = CSingletonT<CService<'D'>>::Instance();
    EXPECT_EQ(again->Id(), 'D');
    EXPECT_EQ(g_events, (std::vector<std::string>{"new D", "delete D", "new D"}));
    CCleanBase::CleanAll();
    EXPECT_EQ(g_events.back(), "delete D");
}

TEST(Singleton, ConcurrentFirstUseBuildsOneObject) {
    CCleanBase::CleanAll();
    g_events.clear();
    std::atomic<bool> go{false};
    std::vector<CService<'E'>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = CSingletonT<CService<'E'>>::Instance();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(g_events, (std::vector<std::string>{"new E"}));
    CCleanBase::CleanAll();
}

}  // namespace
