// Name resolution for the core's connectors: cached getaddrinfo lists for TCP
// and asynchronous host resolution with observers (DNS task thread) for UDP.
#ifndef HALVIC_PLATFORM_DNSMANAGER_H
#define HALVIC_PLATFORM_DNSMANAGER_H

#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgqueue.h"
#include "netaddress.h"
#include "observer.h"
#include "refctl.h"
#include "threadctl.h"
#include "threadwrapper.h"
#include "timerwrapper.h"
#include "timevaluewrapper.h"

// A getaddrinfo answer. The cache and every caller it was handed to share it,
// so a list being walked stays valid when the cache forgets it.
typedef std::shared_ptr<const addrinfo> CAddrInfoList;

// A list of IPv4 entries of the given socket type and protocol, in order
// (resolvers other than the system's build their answers with it).
CAddrInfoList MakeAddrInfoList(const std::vector<sockaddr_in>& inAddrs, int inSockType = SOCK_STREAM,
                               int inProtocol = IPPROTO_TCP);

// A host entry as gethostbyname gives it, kept within fixed bounds: a longer
// name is cut and further addresses are dropped.
struct CHostEntry {
    static constexpr size_t kMaxNameLen = 255;
    static constexpr size_t kMaxAddrs = 32;

    std::string m_name;
    int m_addrType = AF_INET;
    int m_addrLength = 4;
    std::vector<uint32_t> m_addrs;  // IPv4, network order

    void Clear();
    // Appends an address unless the entry is full; false when it was dropped.
    bool AddAddr(uint32_t inAddrNetOrder);
    void SetName(const char* inName);
};

// Where the manager's lookups go: the system's resolver by default, a fake
// one in tests.
class IDnsResolver {
public:
    virtual ~IDnsResolver() = default;
    // getaddrinfo: 0 and the list, or its non-zero error code.
    virtual int GetAddrInfo(const std::string& inHost, const std::string& inService, const addrinfo& inHints,
                            CAddrInfoList& outList) = 0;
    // gethostbyname: 0 and the entry, or a non-zero error number.
    virtual int GetHostByName(const std::string& inHost, CHostEntry& outEntry) = 0;
};

class CSystemDnsResolver : public IDnsResolver {
public:
    int GetAddrInfo(const std::string& inHost, const std::string& inService, const addrinfo& inHints,
                    CAddrInfoList& outList) override;
    int GetHostByName(const std::string& inHost, CHostEntry& outEntry) override;
};

class CDnsRecord : public CReferenceControlT<CMutexWrapper> {
public:
    enum { RSV_IDLE = 0, RSV_PROCESSING = 1, RSV_SUCCESS = 2, RSV_FAILED = 3 };

    explicit CDnsRecord(const std::string& inHostName);

    // The IPv4 addresses (network order) of a resolved record; empty in any
    // other state.
    std::vector<uint32_t> GetAddrList() const;
    const std::string& GetHostName() const { return m_strHostName; }
    std::string GetOfficialName() const;
    int GetState() const { return m_State.load(std::memory_order_acquire); }
    // Creation time, then the time of resolution.
    CTimeValueWrapper GetTime() const;

private:
    friend class CDnsManager;
    ~CDnsRecord() override = default;

    const std::string m_strHostName;
    std::atomic<int> m_State{RSV_IDLE};
    mutable CMutexWrapper m_resultMutex;
    CTimeValueWrapper m_tvTime;
    CHostEntry m_result;
};

class CDnsManager : public IMsg, public CTimerWrapperSink {
public:
    static constexpr const char* kObserverTopic = "DnsManager";
    static constexpr int64_t kSweepIntervalSec = 3;
    static constexpr int64_t kSuccessLifetimeSec = 600;
    static constexpr int64_t kFailureLifetimeSec = 3;
    // Error number reported for a failed lookup that gave none.
    static constexpr int kUnknownResolveError = 49;

    CDnsManager();
    ~CDnsManager() override;
    CDnsManager(const CDnsManager&) = delete;
    CDnsManager& operator=(const CDnsManager&) = delete;

    // The cached or newly looked-up address list of the address's host and
    // port; null when the lookup failed (nothing is cached then).
    CAddrInfoList GetAddrInfo(const CNetAddress& inAddr);
    // Forgets the list cached for the address; holders keep theirs.
    void ResetAddrInfo(const CNetAddress& inAddr);
    // Forgets every record and every address list (network change).
    void ClearCache();

    // 0: resolved from the cache, ioRecord (null on entry) holds the record;
    // RV_ERROR_WOULD_BLOCK: the observer will be told on the listener thread (the calling
    // thread when null); RV_ERROR_FAILURE: the resolution could not start; RV_ERROR_INVALID_ARG: no
    // observer, or a listener thread the core does not know.
    int AsyncResolve(CSmartPointer<CDnsRecord>& ioRecord, const std::string& inHost, IObserver* inObserver,
                     bool inForce = false, CThreadWrapper* inThreadListener = nullptr);
    // 0, or RV_ERROR_NOT_FOUND when the observer is not registered.
    int RemoveObserver(IObserver* inObserver);

    // Replaces the resolver of both services and returns the previous one;
    // null restores the system's. The caller keeps it alive while in use.
    IDnsResolver* SetResolver(IDnsResolver* inResolver);

    // Records and address lists held by the cache (tests, diagnostics).
    size_t GetCachedRecordCount();
    size_t GetCachedAddrInfoCount();
    CSmartPointer<CDnsRecord> FindCachedRecord(const std::string& inHost);
    CThreadWrapper* GetDnsThread();

    // Resolves the pending records, on the DNS thread.
    int OnEventFire() override;
    // The manager is never deleted by a queue.
    void OnDelete() override {}
    // The expiry sweep.
    void OnTimer(CTimerWrapper* inTimer) override;

    // Tells one observer on its listener thread.
    class CObserverAndListener : public IMsg {
    public:
        CObserverAndListener(CDnsManager* inDnsManager, IObserver* inObserver, CThreadWrapper* inThreadListener,
                             int inResult, const std::string& inHostName);
        int OnEventFire() override;

    private:
        CDnsManager* m_dnsManager;
        IObserver* m_observer;
        CThreadWrapper* m_threadListener;
        int m_result;
        std::string m_strHostName;
    };

private:
    struct CObserverEntry {
        IObserver* m_observer;
        CThreadWrapper* m_threadListener;
        std::string m_strHostName;
    };
    typedef std::map<std::string, CSmartPointer<CDnsRecord>> RecordMap;
    typedef std::map<std::string, CAddrInfoList> AddrInfoMap;

    IDnsResolver* Resolver() const;
    CSmartPointer<CDnsRecord> FindInCache_l(const std::string& inHost);
    int SpawnDnsThread_l();
    int TryAddObserver_l(IObserver* inObserver, CThreadWrapper* inThreadListener, const std::string& inHost);
    // Removes the observer's entry for the host; false when there was none.
    bool RemoveObserverFor(IObserver* inObserver, const std::string& inHost);
    int DoGetHostByName_l(CDnsRecord* inRecord);
    void Resolved_l(CDnsRecord* inRecord, int inResult, bool inNotify);
    void NotifyObservers_l(int inResult, const std::string& inHost);

    CMutexWrapper m_mutex;
    RecordMap m_CacheRecords;
    std::deque<CSmartPointer<CDnsRecord>> m_pendingRecords;
    std::vector<CObserverEntry> m_observers;
    AddrInfoMap m_addrInfoCache;
    CTimerWrapper m_timer;
    CThreadWrapper* m_threadDNS = nullptr;
    CThreadWrapper* m_threadNetwork = nullptr;
    std::atomic<bool> m_closing{false};
    CSystemDnsResolver m_systemResolver;
    std::atomic<IDnsResolver*> m_resolver{nullptr};
};

#endif
