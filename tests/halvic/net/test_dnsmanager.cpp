// The DNS manager through an injected resolver: address lists cached per host
// and port, asynchronous resolution with observers on their own threads, and
// record expiry on the manual clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dnsmanager.h"
#include "heartbeat.h"
#include "runtime_test_support.h"
#include "timesource.h"
#include "utiltemplate.h"

namespace {

// The result is in network byte order, like s_addr, so the two compare without conversion.
uint32_t Ip(const char* inText)
{
    return inet_addr(inText);
}

sockaddr_in SockAddr(const char* inIp, uint16_t inPort = 0)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(inPort);
    addr.sin_addr.s_addr = Ip(inIp);
    return addr;
}

// Answers from a table; counts its lookups; can hold a host lookup until released.
class FakeResolver : public IDnsResolver {
public:
    // The table is locked because tests change it while the manager's DNS thread may be reading
    // it.
    void SetHost(const std::string& inHost, std::vector<uint32_t> inAddrs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hosts[inHost] = std::move(inAddrs);
    }
    // A removed host is answered as unknown, unlike a host set with an empty list, which succeeds
    // without addresses.
    void RemoveHost(const std::string& inHost)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hosts.erase(inHost);
    }
    // Only GetHostByName honours the hold; GetAddrInfo answers straight away.
    void HoldLookups()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }
    void ReleaseLookups()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = false;
        }
        // Notified after the lock is given up, so a woken lookup can take the mutex at once.
        m_cv.notify_all();
    }
    // Waits (bounded) until a held lookup has begun.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A lookup that is not held raises and lowers the counter without giving up the mutex, so
        // a value above zero is only visible here while a lookup really waits.
        return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_heldNow > 0; });
    }

    int GetAddrInfo(const std::string& inHost, const std::string& inService, const addrinfo& inHints,
                    CAddrInfoList& outList) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the table is consulted, so failed lookups count as well.
        m_addrInfoCalls.push_back(inHost + "|" + inService);
        EXPECT_EQ(inHints.ai_family, AF_UNSPEC);
        EXPECT_EQ(inHints.ai_socktype, SOCK_STREAM);
        auto found = m_hosts.find(inHost);
        if (found == m_hosts.end())
            return EAI_NONAME;
        std::vector<sockaddr_in> addrs;
        for (uint32_t ip : found->second) {
            sockaddr_in addr {};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = ip;
            // Turns the service text back into a port: "http" gives 80, "https" 443 and "8080"
            // 8080. Other text that is not a number would make std::stoi throw.
            addr.sin_port = htons(static_cast<uint16_t>(std::stoi(inService == "http" ? "80" : inService == "https" ? "443" : inService)));
            addrs.push_back(addr);
        }
        outList = MakeAddrInfoList(addrs);
        return 0;
    }

    // Runs on the manager's DNS thread. It announces itself, waits while a hold is set and only
    // then reads the table, so a change made during the hold still affects the answer.
    int GetHostByName(const std::string& inHost, CHostEntry& outEntry) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_hostCalls.push_back(inHost);
        ++m_heldNow;
        // One condition variable serves both WaitHeld and held lookups, which is why the
        // notifications go to all waiters.
        m_cv.notify_all();
        // The wait gives up the mutex so that ReleaseLookups can get in. After ten seconds the
        // lookup goes on even if nobody released it, so a broken test cannot hang here.
        m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return !m_hold; });
        --m_heldNow;
        auto found = m_hosts.find(inHost);
        if (found == m_hosts.end())
            return HOST_NOT_FOUND;
        outEntry.Clear();
        outEntry.SetName(inHost.c_str());
        // AddAddr may refuse addresses beyond the entry's limit. The result is ignored on purpose
        // of the test with 200 addresses, which checks where the list is cut.
        for (uint32_t ip : found->second)
            outEntry.AddAddr(ip);
        return 0;
    }

    std::vector<std::string> AddrInfoCalls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_addrInfoCalls;
    }
    int HostCalls(const std::string& inHost)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        // Each comparison adds 1 for a match and 0 otherwise.
        for (const std::string& host : m_hostCalls)
            n += host == inHost;
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, std::vector<uint32_t>> m_hosts;
    std::vector<std::string> m_addrInfoCalls;
    std::vector<std::string> m_hostCalls;
    bool m_hold = false;
    // Number of lookups currently inside GetHostByName's wait, guarded by m_mutex.
    int m_heldNow = 0;
};

// Records each notification with the thread it came on.
class RecordingObserver : public IObserver {
public:
    // The data pointer refers to an int result, which is copied during the call. All three vectors
    // grow under one lock, so the same index describes the same notification in each.
    void OnObserve(const char* inTopic, void* inData) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_topics.push_back(inTopic ? inTopic : "");
        m_results.push_back(*static_cast<int*>(inData));
        m_threads.push_back(pthread_self());
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_results.size());
    }
    int Result(size_t i)
    {
        // An index that has not been recorded yet makes at() throw, so callers wait for the count
        // first.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.at(i);
    }
    std::string Topic(size_t i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_topics.at(i);
    }
    pthread_t Thread(size_t i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.at(i);
    }
    // Polls through Count, which takes the lock anew each time, so the notifying thread is not
    // shut out.
    bool WaitCount(int inCount) { return hvtest::WaitUntil([&] { return Count() >= inCount; }, 10000); }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_topics;
    std::vector<int> m_results;
    std::vector<pthread_t> m_threads;
};

// Each test gets its own manager, fake resolver, manual clock and listener thread, apart from the
// shared manager that CNetAddress uses.
class DnsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock comes before the manager, so that record ages and the sweep timer are
        // measured on it from the start.
        m_clock = std::make_unique<CScopedManualTime>();
        m_manager = std::make_unique<CDnsManager>();
        m_manager->SetResolver(&m_resolver);
        // Two addresses let the tests check order and count, not just presence.
        m_resolver.SetHost("school.test", {Ip("127.0.0.7"), Ip("127.0.0.8")});
    }
    void TearDown() override
    {
        // A lookup still held would otherwise keep the DNS thread waiting for up to ten seconds.
        m_resolver.ReleaseLookups();
        // Notifications still queued there name the manager: the listener goes first.
        m_listener.Finish();
        // The manager goes while the manual clock is still installed. A test may have destroyed it
        // already, in which case this does nothing.
        m_manager.reset();
        m_clock.reset();
    }

    // Resolves the host asynchronously and waits for the observer.
    int ResolveAndWait(const std::string& inHost, RecordingObserver& inObserver, int inExpectedCount = 1)
    {
        CSmartPointer<CDnsRecord> record;
        int rv = m_manager->AsyncResolve(record, inHost, &inObserver, false, m_listener.Get());
        // This helper needs a host that is not served from the cache. A cached success would
        // return RV_OK without telling the observer, and the wait below would run out.
        EXPECT_EQ(rv, RV_ERROR_WOULD_BLOCK);
        EXPECT_TRUE(inObserver.WaitCount(inExpectedCount));
        // The count covers the observer's whole life, so one used again needs a higher expected
        // count to get the newest result.
        return inObserver.Result(inExpectedCount - 1);
    }

    // Holds the listener in a message until m_releaseListener opens, then
    // starts a resolution of the test host: the record is cached at once,
    // its notification waits in the listener's queue behind the held message.
    void ResolveBehindBusyListener(RecordingObserver& inObserver)
    {
        m_listener.Queue()->Post(new hvtest::FuncMsg([this] {
            m_listenerEntered.Open();
            m_releaseListener.Wait(10000);
            return 0;
        }));
        // Once the gate has opened, the listener is known to be inside the held message and cannot
        // run a notification.
        ASSERT_TRUE(m_listenerEntered.Wait(10000));
        CSmartPointer<CDnsRecord> record;
        ASSERT_EQ(m_manager->AsyncResolve(record, "school.test", &inObserver, false, m_listener.Get()),
                  RV_ERROR_WOULD_BLOCK);
        // The record appears while the listener is still blocked, so callers can act between the
        // finished resolution and its notification.
        ASSERT_TRUE(hvtest::WaitUntil([&] { return m_manager->FindCachedRecord("school.test"); }, 10000));
    }

    FakeResolver m_resolver;
    hvtest::Gate m_listenerEntered;
    hvtest::Gate m_releaseListener;
    std::unique_ptr<CScopedManualTime> m_clock;
    std::unique_ptr<CDnsManager> m_manager;
    hvtest::TaskThread m_listener{false};
};

// Keys: the host alone for port 80, else host and port; the service text follows the port.
struct AddrInfoKeyCase {
    long port;
    const char* key;
    const char* service;
};

// GoogleTest finds this by argument-dependent lookup and prints the case as readable text when a
// test fails.
void PrintTo(const AddrInfoKeyCase& c, std::ostream* os)
{
    *os << "port " << c.port << " key " << c.key;
}

class DnsAddrInfoKeyTest : public DnsManagerTest, public ::testing::WithParamInterface<AddrInfoKeyCase> {};

TEST_P(DnsAddrInfoKeyTest, CachesOneListPerHostAndPort)
{
    const AddrInfoKeyCase& c = GetParam();
    CNetAddress addr("school.test", c.port);
    CAddrInfoList first = m_manager->GetAddrInfo(addr);
    ASSERT_TRUE(first);
    CAddrInfoList second = m_manager->GetAddrInfo(addr);
    // Equal pointers show that the second call returned the same list object, not an equal copy.
    EXPECT_EQ(first.get(), second.get());
    ASSERT_EQ(m_resolver.AddrInfoCalls(), std::vector<std::string>{std::string("school.test|") + c.service});
    // The second argument is the default port that the text leaves out: port 80 gives
    // "school.test", port 443 gives "school.test:443".
    EXPECT_EQ(addr.ToString(true, 80), c.key);

    // Walks the whole answer, in order.
    std::vector<std::string> seen;
    for (const addrinfo* ai = first.get(); ai; ai = ai->ai_next) {
        // The cast on the next line is valid only for an IPv4 entry, so another family ends the
        // test.
        ASSERT_EQ(ai->ai_family, AF_INET);
        const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        seen.push_back(CNetAddress::IpToString(sin->sin_addr.s_addr) + ":" + std::to_string(ntohs(sin->sin_port)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.7:" + std::to_string(c.port), "127.0.0.8:" + std::to_string(c.port)}));
}

INSTANTIATE_TEST_SUITE_P(Ports, DnsAddrInfoKeyTest,
                         ::testing::Values(AddrInfoKeyCase{80, "school.test", "http"},
                                           AddrInfoKeyCase{443, "school.test:443", "https"},
                                           AddrInfoKeyCase{8080, "school.test:8080", "8080"}),
                         [](const ::testing::TestParamInfo<AddrInfoKeyCase>& info) {
                             // The port keeps the test names distinct, as in Port8080, and uses
                             // only characters that GoogleTest allows in a name.
                             return "Port" + std::to_string(info.param.port);
                         });

TEST_F(DnsManagerTest, PortsEightyAndFourFortyThreeAreTwoLookups)
{
    EXPECT_TRUE(m_manager->GetAddrInfo(CNetAddress("school.test", 80)));
    EXPECT_TRUE(m_manager->GetAddrInfo(CNetAddress("school.test", 443)));
    // Repeating port 80 must add neither a lookup nor a cache entry.
    EXPECT_TRUE(m_manager->GetAddrInfo(CNetAddress("school.test", 80)));
    EXPECT_EQ(m_resolver.AddrInfoCalls(), (std::vector<std::string>{"school.test|http", "school.test|https"}));
    EXPECT_EQ(m_manager->GetCachedAddrInfoCount(), 2u);
}

TEST_F(DnsManagerTest, FailedLookupIsLoggedAndNotCached)
{
    hvtest::LogLines log;
    CNetAddress addr("nowhere.test", 8080);
    EXPECT_FALSE(m_manager->GetAddrInfo(addr));
    EXPECT_TRUE(log.Contains("CDnsManager::GetAddrInfo, getaddrinfo() failed! err="));
    EXPECT_TRUE(log.Contains(",addr=nowhere.test:8080 this=0x"));
    EXPECT_FALSE(m_manager->GetAddrInfo(addr));
    // Two calls and two lookups: the failure was not remembered, so a host that comes back is
    // found on the next call.
    EXPECT_EQ(m_resolver.AddrInfoCalls().size(), 2u);
    EXPECT_EQ(m_manager->GetCachedAddrInfoCount(), 0u);
}

TEST_F(DnsManagerTest, ResetAddrInfoMakesTheNextCallLookUpAgain)
{
    hvtest::LogLines log;
    CNetAddress addr("school.test", 8080);
    // The caller shares ownership of the list, so dropping the cache entry must not free it.
    CAddrInfoList held = m_manager->GetAddrInfo(addr);
    m_manager->ResetAddrInfo(addr);
    EXPECT_TRUE(log.Contains("CDnsManager::ResetAddrInfo,strAddr=school.test:8080 this=0x"));
    EXPECT_EQ(m_manager->GetCachedAddrInfoCount(), 0u);
    // The caller's list outlives the entry.
    ASSERT_TRUE(held);
    EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(held->ai_addr)->sin_addr.s_addr, Ip("127.0.0.7"));

    // Changing the answer makes a new lookup visible: a stale list would still begin with
    // 127.0.0.7.
    m_resolver.SetHost("school.test", {Ip("127.0.0.9")});
    CAddrInfoList fresh = m_manager->GetAddrInfo(addr);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(fresh->ai_addr)->sin_addr.s_addr, Ip("127.0.0.9"));
    EXPECT_EQ(m_resolver.AddrInfoCalls().size(), 2u);
}

TEST_F(DnsManagerTest, ListHeldByAConnectorStaysValidWhileTheCacheIsCleared)
{
    CAddrInfoList held = m_manager->GetAddrInfo(CNetAddress("school.test", 9000));
    ASSERT_TRUE(held);
    CSmartPointer<CDnsRecord> none;
    RecordingObserver observer;
    ASSERT_EQ(ResolveAndWait("school.test", observer), 0);
    CSmartPointer<CDnsRecord> record;
    // The earlier resolution filled the cache, so this returns the record directly and there is no
    // notification to wait for.
    ASSERT_EQ(m_manager->AsyncResolve(record, "school.test", &observer), RV_OK);

    // One call empties both caches, the address lists and the host records, while the test still
    // holds one of each.
    m_manager->ClearCache();
    EXPECT_EQ(m_manager->GetCachedAddrInfoCount(), 0u);
    EXPECT_EQ(m_manager->GetCachedRecordCount(), 0u);

    // Both the list and the record are still whole (the sanitizer build checks the reads).
    int entries = 0;
    for (const addrinfo* ai = held.get(); ai; ai = ai->ai_next, ++entries)
        EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_port), 9000);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(record->GetAddrList(), (std::vector<uint32_t>{Ip("127.0.0.7"), Ip("127.0.0.8")}));
}

TEST_F(DnsManagerTest, AddressListFromTheSystemResolverForLocalhost)
{
    // Without an injected resolver the manager goes to the system's own.
    m_manager->SetResolver(nullptr);
    CAddrInfoList list = m_manager->GetAddrInfo(CNetAddress("localhost", 8080));
    ASSERT_TRUE(list);
    // The system may also list IPv6 entries and in any order, so one matching IPv4 entry anywhere
    // is enough.
    bool loopback = false;
    for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            loopback |= sin->sin_addr.s_addr == Ip("127.0.0.1") && ntohs(sin->sin_port) == 8080;
        }
    }
    EXPECT_TRUE(loopback);

    CSystemDnsResolver system;
    CHostEntry entry;
    ASSERT_EQ(system.GetHostByName("localhost", entry), 0);
    // Four bytes is the length of an IPv4 address.
    EXPECT_EQ(entry.m_addrLength, 4);
    ASSERT_FALSE(entry.m_addrs.empty());
    EXPECT_EQ(entry.m_addrs[0], Ip("127.0.0.1"));
}

TEST_F(DnsManagerTest, NetAddressAsksTheSharedManager)
{
    // A numeric host never leaves the machine, whatever the resolver.
    CNetAddress addr("127.0.0.1", 8181);
    CAddrInfoList list = addr.GetAddrInfo();
    ASSERT_TRUE(list);
    // The same pointer from both routes shows that the address object uses the singleton's cache
    // and not the fixture's manager.
    EXPECT_EQ(CSingletonT<CDnsManager>::Instance()->GetAddrInfo(addr).get(), list.get());
    addr.ResetAddrInfo();
    EXPECT_NE(CSingletonT<CDnsManager>::Instance()->GetAddrInfo(addr).get(), nullptr);
    // Leaves no entry for this address behind in the shared manager, which outlives the test.
    addr.ResetAddrInfo();
}

TEST_F(DnsManagerTest, AsyncResolveTellsTheObserverOnceOnItsThreadThenServesTheCache)
{
    RecordingObserver observer;
    ASSERT_EQ(ResolveAndWait("school.test", observer), 0);
    EXPECT_EQ(observer.Topic(0), "DnsManager");
    // The notification has to arrive on the thread named in the request, not on the DNS thread
    // that did the lookup.
    EXPECT_TRUE(pthread_equal(observer.Thread(0), m_listener.Get()->GetId()));
    ASSERT_NE(m_manager->GetDnsThread(), nullptr);
    EXPECT_NE(m_manager->GetDnsThread(), m_listener.Get());

    CSmartPointer<CDnsRecord> record;
    // The second request is answered through the record itself, so the observer is not called
    // again.
    EXPECT_EQ(m_manager->AsyncResolve(record, "school.test", &observer, false, m_listener.Get()), RV_OK);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetState(), CDnsRecord::RSV_SUCCESS);
    EXPECT_EQ(record->GetAddrList(), (std::vector<uint32_t>{Ip("127.0.0.7"), Ip("127.0.0.8")}));
    EXPECT_EQ(record->GetOfficialName(), "school.test");
    EXPECT_EQ(m_resolver.HostCalls("school.test"), 1);
    // Told once, and no longer registered.
    EXPECT_EQ(m_manager->RemoveObserver(&observer), RV_ERROR_NOT_FOUND);
    EXPECT_EQ(observer.Count(), 1);
}

TEST_F(DnsManagerTest, ForceSkipsTheCache)
{
    RecordingObserver first;
    ASSERT_EQ(ResolveAndWait("school.test", first), 0);
    RecordingObserver second;
    CSmartPointer<CDnsRecord> record;
    // The host is cached as a success, yet force leaves the record empty and starts a second
    // lookup.
    EXPECT_EQ(m_manager->AsyncResolve(record, "school.test", &second, true, m_listener.Get()), RV_ERROR_WOULD_BLOCK);
    EXPECT_FALSE(record);
    ASSERT_TRUE(second.WaitCount(1));
    EXPECT_EQ(m_resolver.HostCalls("school.test"), 2);
}

TEST_F(DnsManagerTest, TwoRequestsForOneHostShareOneLookup)
{
    m_resolver.HoldLookups();
    RecordingObserver a;
    RecordingObserver b;
    CSmartPointer<CDnsRecord> ra;
    CSmartPointer<CDnsRecord> rb;
    hvtest::LogLines log;
    EXPECT_EQ(m_manager->AsyncResolve(ra, "school.test", &a, false, m_listener.Get()), RV_ERROR_WOULD_BLOCK);
    // Waits until the first lookup is inside the resolver, so the second request certainly meets
    // one in progress.
    ASSERT_TRUE(m_resolver.WaitHeld());
    EXPECT_EQ(m_manager->AsyncResolve(rb, "school.test", &b, false, m_listener.Get()), RV_ERROR_WOULD_BLOCK);
    // A second registration of one observer is refused but answered alike.
    EXPECT_EQ(m_manager->AsyncResolve(ra, "school.test", &a, false, m_listener.Get()), RV_ERROR_WOULD_BLOCK);
    EXPECT_TRUE(log.Contains("CDnsManager::TryAddObserver_l, observer already exist. Observer=0x"));
    m_resolver.ReleaseLookups();

    ASSERT_TRUE(a.WaitCount(1));
    ASSERT_TRUE(b.WaitCount(1));
    // The empty task runs behind whatever the listener already had queued, so a duplicate
    // notification would have been counted by now.
    m_listener.Run([] { return 0; });
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(a.Result(0), 0);
    EXPECT_EQ(b.Result(0), 0);
    EXPECT_EQ(m_resolver.HostCalls("school.test"), 1);
}

TEST_F(DnsManagerTest, ObserverRemovedBeforeItsNotificationRunsIsNotCalled)
{
    RecordingObserver observer;
    // A fatal assertion in the helper only leaves the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(ResolveBehindBusyListener(observer));
    // RV_OK shows that the observer is still registered after the lookup has finished, for as long
    // as its notification is queued.
    EXPECT_EQ(m_manager->RemoveObserver(&observer), RV_OK);
    m_releaseListener.Open();
    m_listener.Run([] { return 0; });
    EXPECT_EQ(observer.Count(), 0);
}

TEST_F(DnsManagerTest, NotificationQueuedWhenTheManagerGoesIsDroppedSafely)
{
    RecordingObserver observer;
    ASSERT_NO_FATAL_FAILURE(ResolveBehindBusyListener(observer));
    // The manager is destroyed while the notification is still in the listener's queue; when the
    // listener gets to it, the observer must not be called.
    m_manager.reset();
    m_releaseListener.Open();
    m_listener.Run([] { return 0; });
    EXPECT_EQ(observer.Count(), 0);
}

TEST_F(DnsManagerTest, RefusesRequestsNobodyWouldHearOf)
{
    CSmartPointer<CDnsRecord> record;
    EXPECT_EQ(m_manager->AsyncResolve(record, "school.test", nullptr, false, m_listener.Get()), RV_ERROR_INVALID_ARG);
    RecordingObserver observer;
    EXPECT_EQ(m_manager->AsyncResolve(record, "", &observer, false, m_listener.Get()), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(m_resolver.HostCalls("school.test"), 0);
    // The DNS thread is created on demand, and refused requests must not bring it up.
    EXPECT_EQ(m_manager->GetDnsThread(), nullptr);
    EXPECT_EQ(m_manager->RemoveObserver(&observer), RV_ERROR_NOT_FOUND);
}

TEST_F(DnsManagerTest, FailureIsReportedCachedForThreeSecondsAndResolvedAgain)
{
    hvtest::LogLines log;
    RecordingObserver first;
    // The resolver's own error code reaches the observer unchanged.
    EXPECT_EQ(ResolveAndWait("nowhere.test", first), HOST_NOT_FOUND);
    EXPECT_TRUE(log.Contains("CDnsManager::DoGetHostByName_l, gethostbyname() failed. host=nowhere.test err="));
    CSmartPointer<CDnsRecord> cached = m_manager->FindCachedRecord("nowhere.test");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->GetState(), CDnsRecord::RSV_FAILED);
    EXPECT_TRUE(cached->GetAddrList().empty());

    // One second later the failure is not served: a new lookup starts.
    m_clock->AdvanceMs(1000);
    RecordingObserver second;
    // The second lookup stores a new failure, so the three seconds below count from this moment
    // and not from the first one.
    EXPECT_EQ(ResolveAndWait("nowhere.test", second), HOST_NOT_FOUND);
    EXPECT_EQ(m_resolver.HostCalls("nowhere.test"), 2);

    // The sweep keeps a failure for 3 seconds, then drops it.
    m_clock->AdvanceMs(3000);
    // The sweep is called directly. At exactly 3000 ms the failure stays; one more millisecond
    // puts it over the limit.
    m_manager->OnTimer(nullptr);
    EXPECT_TRUE(m_manager->FindCachedRecord("nowhere.test"));
    m_clock->AdvanceMs(1);
    m_manager->OnTimer(nullptr);
    EXPECT_FALSE(m_manager->FindCachedRecord("nowhere.test"));
}

TEST_F(DnsManagerTest, ResolvedRecordLivesSixHundredSeconds)
{
    RecordingObserver observer;
    ASSERT_EQ(ResolveAndWait("school.test", observer), 0);

    // At 599 s the record is still served; the 2 s added below bring it to 601 s, past the limit
    // of 600.
    m_clock->AdvanceMs(599 * 1000);
    m_manager->OnTimer(nullptr);
    CSmartPointer<CDnsRecord> record;
    EXPECT_EQ(m_manager->AsyncResolve(record, "school.test", &observer, false, m_listener.Get()), RV_OK);
    ASSERT_TRUE(record);

    m_clock->AdvanceMs(2 * 1000);
    m_manager->OnTimer(nullptr);
    EXPECT_FALSE(m_manager->FindCachedRecord("school.test"));
    // A holder keeps its record.
    EXPECT_EQ(record->GetAddrList().size(), 2u);
    RecordingObserver later;
    EXPECT_EQ(ResolveAndWait("school.test", later), 0);
    // One lookup before expiry and one after; the request at 599 s came from the cache.
    EXPECT_EQ(m_resolver.HostCalls("school.test"), 2);
}

TEST_F(DnsManagerTest, SweepTimerRunsEveryThreeSecondsOnTheCreatingThread)
{
    RecordingObserver observer;
    m_resolver.RemoveHost("school.test");
    // A failed record is used because it expires after three seconds, within reach of the sweeps
    // below.
    ASSERT_NE(ResolveAndWait("school.test", observer), 0);
    ASSERT_TRUE(m_manager->FindCachedRecord("school.test"));
    m_clock->AdvanceMs(3001);
    OPHeartBeat();  // the test thread is the core's main thread: its timers fire here
    // Two sweep periods pass, at 3001 and 6001 ms, so the record is past its limit by the second
    // at the latest.
    m_clock->AdvanceMs(3000);
    OPHeartBeat();
    EXPECT_FALSE(m_manager->FindCachedRecord("school.test"));
}

TEST_F(DnsManagerTest, AnswerWithoutAnIpv4AddressIsAFailure)
{
    // The fake reports success with no addresses, so the failure code has to come from the
    // manager.
    m_resolver.SetHost("empty.test", {});
    RecordingObserver observer;
    EXPECT_EQ(ResolveAndWait("empty.test", observer), CDnsManager::kUnknownResolveError);
    CSmartPointer<CDnsRecord> record;
    RecordingObserver again;
    // The failed record is cached but not served, so a new request has to wait for its own answer.
    EXPECT_EQ(m_manager->AsyncResolve(record, "empty.test", &again, false, m_listener.Get()), RV_ERROR_WOULD_BLOCK);
    EXPECT_FALSE(record);
    // The observer lives on this stack frame, so its notification has to arrive before the test
    // returns.
    EXPECT_TRUE(again.WaitCount(1));
}

TEST_F(DnsManagerTest, ResolutionThatCannotStartAnswersAtOnceAndCachesAFailure)
{
    RecordingObserver first;
    // The first resolution brings up the DNS thread that is stopped below.
    ASSERT_EQ(ResolveAndWait("school.test", first), 0);
    // A DNS thread that has ended refuses the work.
    CThreadWrapper* dnsThread = m_manager->GetDnsThread();
    ASSERT_NE(dnsThread, nullptr);
    dnsThread->Stop();
    // Joining makes sure the thread has ended before the next request tries to hand it work.
    dnsThread->Join();

    RecordingObserver observer;
    CSmartPointer<CDnsRecord> record;
    // The failure is the return value itself; unlike a lookup that started, there is no
    // notification to wait for.
    EXPECT_EQ(m_manager->AsyncResolve(record, "other.test", &observer, false, m_listener.Get()), RV_ERROR_FAILURE);
    CSmartPointer<CDnsRecord> cached = m_manager->FindCachedRecord("other.test");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->GetState(), CDnsRecord::RSV_FAILED);
    EXPECT_EQ(m_resolver.HostCalls("other.test"), 0);
    // Nobody is left waiting.
    EXPECT_EQ(m_manager->RemoveObserver(&observer), RV_ERROR_NOT_FOUND);
}

TEST(DnsHostEntry, AnswersAreKeptWithinBounds)
{
    CHostEntry entry;
    // Fills the entry exactly to its limit, so the next address is the first to be refused and
    // must leave the size as it is.
    for (size_t i = 0; i < CHostEntry::kMaxAddrs; ++i)
        EXPECT_TRUE(entry.AddAddr(static_cast<uint32_t>(i)));
    EXPECT_FALSE(entry.AddAddr(0xFFFFFFFFu));
    EXPECT_EQ(entry.m_addrs.size(), CHostEntry::kMaxAddrs);
    const std::string longName(5000, 'a');
    entry.SetName(longName.c_str());
    EXPECT_EQ(entry.m_name.size(), CHostEntry::kMaxNameLen);
    // A null name clears the stored one and does not keep the earlier text.
    entry.SetName(nullptr);
    EXPECT_TRUE(entry.m_name.empty());
}

TEST_F(DnsManagerTest, LargeAnswerIsCutToTheEntryBounds)
{
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 200; ++i)
        many.push_back(htonl(0x7F000000u + i + 1));
    m_resolver.SetHost("many.test", many);
    RecordingObserver observer;
    ASSERT_EQ(ResolveAndWait("many.test", observer), 0);
    CSmartPointer<CDnsRecord> record = m_manager->FindCachedRecord("many.test");
    ASSERT_TRUE(record);
    std::vector<uint32_t> list = record->GetAddrList();
    ASSERT_EQ(list.size(), CHostEntry::kMaxAddrs);
    // The cut takes addresses off the end: the first one offered is still the first in the record.
    EXPECT_EQ(list.front(), many.front());
}

TEST(DnsAddrInfoList, BuiltListsChainTheirEntriesInOrder)
{
    // No addresses give an empty pointer, not a list with an empty entry, so callers can test the
    // list itself.
    EXPECT_FALSE(MakeAddrInfoList({}));
    CAddrInfoList list = MakeAddrInfoList({SockAddr("127.0.0.1", 1), SockAddr("127.0.0.2", 2)}, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->ai_next);
    EXPECT_FALSE(list->ai_next->ai_next);
    EXPECT_EQ(list->ai_socktype, SOCK_DGRAM);
    EXPECT_EQ(list->ai_protocol, IPPROTO_UDP);
    EXPECT_EQ(list->ai_addrlen, sizeof(sockaddr_in));
    // The second entry carries port 2, so the chain follows the order of the input.
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(list->ai_next->ai_addr)->sin_port), 2);
}

} // namespace
