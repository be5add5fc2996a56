/*
 * Resolves host names in two ways and caches both kinds of answer. GetAddrInfo looks up on the
 * calling thread and keeps the list under the address text; AsyncResolve queues a record, and one
 * DNS thread works the queue off in OnEventFire, moves each record to the cache and has the
 * observers told on their listener threads. m_mutex guards the queue, the caches and the observer
 * list, and is released around lookups and direct observer calls; functions ending in _l expect it
 * held. A separate lock guards the set of live managers, so notifications that outlast their
 * manager tell nobody.
 */
#include "dnsmanager.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "logwrapper.h"
#include "resultcode.h"
#include "threadmgr.h"

namespace {

// Bounds of a gethostbyname_r answer's scratch area: it grows on ERANGE up to
// the limit, and a larger answer counts as a failure.
constexpr size_t kHostBufferStart = 1024;
constexpr size_t kHostBufferLimit = 65536;

// Keeps an addrinfo and the address it points to in one element, so ai_addr stays valid as long as
// the vector does.
struct COwnedAddrInfo {
    addrinfo m_info;
    sockaddr_in m_addr;
};

std::string ServiceText(uint16_t inPort)
{
    if (inPort == 443)
        return "https";
    if (inPort == 80)
        return "http";
    return std::to_string(inPort);
}

bool IsCurrentThread(CThreadWrapper* inThread)
{
    return inThread && CThreadWrapper::IsCurrentThread(inThread->GetId());
}

// Managers alive now: a notification still queued on a listener thread when
// its manager went away must not reach into it.
// Never destroyed: the shared manager itself may go at exit after statics.
CMutexWrapper& LiveManagersMutex()
{
    static CMutexWrapper* s_mutex = new CMutexWrapper;
    return *s_mutex;
}

std::set<const CDnsManager*>& LiveManagers()
{
    static auto* s_managers = new std::set<const CDnsManager*>;
    return *s_managers;
}

} // namespace

CAddrInfoList MakeAddrInfoList(const std::vector<sockaddr_in>& inAddrs, int inSockType, int inProtocol)
{
    if (inAddrs.empty())
        return nullptr;
    // Sized once and not grown afterwards: ai_addr and ai_next point into the elements, and a
    // reallocation would leave them dangling.
    auto entries = std::make_shared<std::vector<COwnedAddrInfo>>(inAddrs.size());
    for (size_t i = 0; i < inAddrs.size(); ++i) {
        COwnedAddrInfo& entry = (*entries)[i];
        memset(&entry, 0, sizeof entry);
        entry.m_addr = inAddrs[i];
        entry.m_addr.sin_family = AF_INET;
        entry.m_info.ai_family = AF_INET;
        entry.m_info.ai_socktype = inSockType;
        entry.m_info.ai_protocol = inProtocol;
        entry.m_info.ai_addrlen = sizeof(sockaddr_in);
        entry.m_info.ai_addr = reinterpret_cast<sockaddr*>(&entry.m_addr);
        entry.m_info.ai_next = i + 1 < inAddrs.size() ? &(*entries)[i + 1].m_info : nullptr;
    }
    // Shares the ownership of the whole vector, points at its first entry.
    return CAddrInfoList(entries, &(*entries)[0].m_info);
}

void CHostEntry::Clear()
{
    m_name.clear();
    m_addrType = AF_INET;
    m_addrLength = 4;
    m_addrs.clear();
}

bool CHostEntry::AddAddr(uint32_t inAddrNetOrder)
{
    if (m_addrs.size() >= kMaxAddrs)
        return false;
    m_addrs.push_back(inAddrNetOrder);
    return true;
}

void CHostEntry::SetName(const char* inName)
{
    m_name.assign(inName ? inName : "");
    if (m_name.size() > kMaxNameLen)
        m_name.resize(kMaxNameLen);
}

int CSystemDnsResolver::GetAddrInfo(const std::string& inHost, const std::string& inService,
                                    const addrinfo& inHints, CAddrInfoList& outList)
{
    addrinfo* result = nullptr;
    int rv = ::getaddrinfo(inHost.c_str(), inService.c_str(), &inHints, &result);
    if (rv != 0)
        return rv;
    // The deleter frees the whole chain when the last holder lets go, so a list already handed out
    // outlives its removal from the cache. On failure outList is left as it was.
    outList = CAddrInfoList(result, [](const addrinfo* p) { ::freeaddrinfo(const_cast<addrinfo*>(p)); });
    return 0;
}

int CSystemDnsResolver::GetHostByName(const std::string& inHost, CHostEntry& outEntry)
{
    outEntry.Clear();
    std::vector<char> scratch(kHostBufferStart);
    hostent entry {};
    hostent* result = nullptr;
    int hostError = 0;
    for (;;) {
        int rv = ::gethostbyname_r(inHost.c_str(), &entry, scratch.data(), scratch.size(), &result, &hostError);
        // The buffer doubles on each ERANGE: 1024, 2048 and so on, six times up to 65536. An
        // ERANGE at that size falls through to the failure return below.
        if (rv == ERANGE && scratch.size() < kHostBufferLimit) {
            scratch.resize(scratch.size() * 2);
            continue;
        }
        if (rv != 0 || !result)
            return hostError ? hostError : (rv ? rv : CDnsManager::kUnknownResolveError);
        break;
    }
    // The answer points into scratch, which ends with this call, so the name and the addresses are
    // copied out here.
    outEntry.SetName(result->h_name);
    outEntry.m_addrType = result->h_addrtype;
    outEntry.m_addrLength = result->h_length;
    // Other address families keep their type and length but get no addresses; DoGetHostByName_l
    // turns such an answer into a failure.
    if (result->h_addrtype == AF_INET && result->h_length == 4) {
        for (char** p = result->h_addr_list; p && *p; ++p) {
            uint32_t addr;
            memcpy(&addr, *p, sizeof addr);
            if (!outEntry.AddAddr(addr))
                break;
        }
    }
    return 0;
}

CDnsRecord::CDnsRecord(const std::string& inHostName)
    : m_strHostName(inHostName), m_tvTime(CTimeValueWrapper::GetTimeOfDay())
{
    UC_ASSERTE(!m_strHostName.empty());
}

std::vector<uint32_t> CDnsRecord::GetAddrList() const
{
    if (GetState() != RSV_SUCCESS) {
        UC_ASSERTE(m_State == RSV_SUCCESS);
        return {};
    }
    CMutexGuard<CMutexWrapper> guard(m_resultMutex);
    UC_ASSERTE_AS(UC_HERE, m_result.m_addrLength == 4, "heResult->h_length == 4");
    if (m_result.m_addrLength != 4)
        return {};
    return m_result.m_addrs;
}

std::string CDnsRecord::GetOfficialName() const
{
    CMutexGuard<CMutexWrapper> guard(m_resultMutex);
    return m_result.m_name;
}

CTimeValueWrapper CDnsRecord::GetTime() const
{
    CMutexGuard<CMutexWrapper> guard(m_resultMutex);
    return m_tvTime;
}

CDnsManager::CObserverAndListener::CObserverAndListener(CDnsManager* inDnsManager, IObserver* inObserver,
                                                        CThreadWrapper* inThreadListener, int inResult,
                                                        const std::string& inHostName)
    : m_dnsManager(inDnsManager),
      m_observer(inObserver),
      m_threadListener(inThreadListener),
      m_result(inResult),
      m_strHostName(inHostName)
{
    UC_ASSERTE(m_dnsManager);
    UC_ASSERTE(m_observer);
    UC_ASSERTE(m_threadListener);
}

int CDnsManager::CObserverAndListener::OnEventFire()
{
    if (!m_dnsManager || !m_observer || !m_threadListener)
        return RV_ERROR_INVALID_ARG;
    UC_ASSERTE_AS(UC_HERE, IsCurrentThread(m_threadListener),
                    "IsEqualCurrentThread(m_threadListener->GetId())");
    // An observer removed meanwhile is not told.
    bool registered = false;
    {
        // Holding this lock keeps the manager from going away during the call, since its
        // destructor must take the lock to leave the set. RemoveObserverFor takes m_mutex inside
        // it; code that holds m_mutex must therefore not take this lock, or two threads could
        // block each other. The observer itself is called with neither held.
        CMutexGuard<CMutexWrapper> guard(LiveManagersMutex());
        if (LiveManagers().count(m_dnsManager))
            registered = m_dnsManager->RemoveObserverFor(m_observer, m_strHostName);
    }
    if (registered)
        m_observer->OnObserve(kObserverTopic, &m_result);
    return RV_OK;
}

CDnsManager::CDnsManager()
{
    CThreadManager* threads = CThreadManager::Instance();
    m_threadNetwork = threads ? threads->GetDefaultNetworkThread() : nullptr;
    UC_ASSERTE(m_threadNetwork);
    {
        CMutexGuard<CMutexWrapper> guard(LiveManagersMutex());
        LiveManagers().insert(this);
    }
    int rv = m_timer.Schedule(this, CTimeValueWrapper(kSweepIntervalSec, 0));
    if (RV_FAILED(rv))
        UC_WARNING_TRACE("CDnsManager::CDnsManager, Schedule() failed! rv=" << rv << " this=" << static_cast<const void*>(this));
}

// Leaves the live set first, so queued notifications stop finding this manager, then raises
// m_closing, which ends the DNS thread's loop after the lookup in progress and keeps
// SpawnDnsThread_l from making another thread. The containers are cleared after the join, when
// that thread can no longer use them.
CDnsManager::~CDnsManager()
{
    {
        CMutexGuard<CMutexWrapper> guard(LiveManagersMutex());
        LiveManagers().erase(this);
    }
    m_closing.store(true, std::memory_order_release);
    m_timer.Cancel();
    CThreadWrapper* dnsThread = nullptr;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        dnsThread = m_threadDNS;
        m_threadDNS = nullptr;
    }
    // Stopped and joined without the lock: a lookup in progress takes it
    // again before its thread can end.
    if (dnsThread) {
        dnsThread->Stop();
        dnsThread->Join();
        dnsThread->Destory(0);
    }
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    m_observers.clear();
    m_pendingRecords.clear();
    m_CacheRecords.clear();
    m_addrInfoCache.clear();
}

// Null brings back the system resolver. The return value is the resolver in use before, so a
// caller can restore it later. Nothing here deletes a resolver, and the swap does not wait for a
// lookup that has already fetched the old pointer: the old resolver must outlive that lookup.
IDnsResolver* CDnsManager::SetResolver(IDnsResolver* inResolver)
{
    IDnsResolver* previous = m_resolver.exchange(inResolver, std::memory_order_acq_rel);
    return previous ? previous : &m_systemResolver;
}

IDnsResolver* CDnsManager::Resolver() const
{
    IDnsResolver* resolver = m_resolver.load(std::memory_order_acquire);
    return resolver ? resolver : const_cast<CSystemDnsResolver*>(&m_systemResolver);
}

// Blocks the calling thread on a cache miss. The lock is not held during the lookup, so two
// threads may resolve the same key at once, and the later one replaces the cached list. Entries
// here have no age limit: OnTimer sweeps m_CacheRecords alone, and a list stays until
// ResetAddrInfo or ClearCache. Failures are not stored.
CAddrInfoList CDnsManager::GetAddrInfo(const CNetAddress& inAddr)
{
    const std::string key = inAddr.ToString(true, 80);
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        auto found = m_addrInfoCache.find(key);
        if (found != m_addrInfoCache.end())
            return found->second;
    }

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = 0;
    hints.ai_flags = 0;
    // An address that is resolved already has no host name: look its dotted
    // text up, as its key names it.
    const std::string host = inAddr.GetHostName().empty() ? CNetAddress::IpToString(inAddr.GetIpAddr())
                                                          : inAddr.GetHostName();
    CAddrInfoList list;
    // For EAI_SYSTEM the cause is in errno; zeroing it first keeps an older error out of the
    // trace.
    errno = 0;
    int rv = Resolver()->GetAddrInfo(host, ServiceText(inAddr.GetPort()), hints, list);
    if (rv != 0 || !list) {
        int err = rv == EAI_SYSTEM ? errno : rv;
        UC_ERROR_TRACE("CDnsManager::GetAddrInfo, getaddrinfo() failed!"
                       << " err=" << err << ",addr=" << key << " this=" << static_cast<const void*>(this));
        return nullptr;
    }

    CMutexGuard<CMutexWrapper> guard(m_mutex);
    m_addrInfoCache[key] = list;
    return list;
}

void CDnsManager::ResetAddrInfo(const CNetAddress& inAddr)
{
    const std::string key = inAddr.ToString(true, 80);
    UC_INFO_TRACE("CDnsManager::ResetAddrInfo,strAddr=" << key << " this=" << static_cast<const void*>(this));
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    m_addrInfoCache.erase(key);
}

void CDnsManager::ClearCache()
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    m_CacheRecords.clear();
    m_addrInfoCache.clear();
}

size_t CDnsManager::GetCachedRecordCount()
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_CacheRecords.size();
}

size_t CDnsManager::GetCachedAddrInfoCount()
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_addrInfoCache.size();
}

// Returns a record in whatever state it was cached, a failed one included, unlike FindInCache_l,
// which gives out successes.
CSmartPointer<CDnsRecord> CDnsManager::FindCachedRecord(const std::string& inHost)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    auto found = m_CacheRecords.find(inHost);
    return found == m_CacheRecords.end() ? CSmartPointer<CDnsRecord>() : found->second;
}

CThreadWrapper* CDnsManager::GetDnsThread()
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_threadDNS;
}

// Answers in three ways. A cached success comes back in ioRecord with RV_OK, and the observer is
// not called. RV_ERROR_WOULD_BLOCK means a lookup is pending, whose outcome goes to the observers
// registered for the host. Other codes mean the request was not taken up. inForce skips the cache
// but still joins a lookup already pending for the host.
int CDnsManager::AsyncResolve(CSmartPointer<CDnsRecord>& ioRecord, const std::string& inHost,
                              IObserver* inObserver, bool inForce, CThreadWrapper* inThreadListener)
{
    UC_ASSERTE(!ioRecord);
    ioRecord = nullptr;
    if (inHost.empty()) {
        UC_ASSERTE(!inHost.empty());
        return RV_ERROR_INVALID_ARG;
    }

    CMutexGuard<CMutexWrapper> guard(m_mutex);
    if (!inForce) {
        CSmartPointer<CDnsRecord> cached = FindInCache_l(inHost);
        if (cached) {
            ioRecord = cached;
            return RV_OK;
        }
    }

    // Someone must be told, on a thread the core knows: check before a
    // resolution starts that nobody would hear of.
    CThreadWrapper* listener = inThreadListener;
    if (!listener) {
        CThreadManager* threads = CThreadManager::Instance();
        listener = threads ? threads->GetCurrentThread() : nullptr;
    }
    if (!inObserver)
        return RV_ERROR_INVALID_ARG;
    if (!listener) {
        UC_ASSERTE(inThreadListener);
        return RV_ERROR_INVALID_ARG;
    }

    // Requests for one host share a lookup. Resolved_l takes the record off the pending list and
    // NotifyObservers_l goes through the observers in one hold of m_mutex, so an observer added
    // after its host was found pending here is still in time.
    bool alreadyPending = false;
    for (const CSmartPointer<CDnsRecord>& pending : m_pendingRecords) {
        if (pending->GetHostName() == inHost) {
            alreadyPending = true;
            break;
        }
    }
    if (!alreadyPending) {
        CSmartPointer<CDnsRecord> record(new CDnsRecord(inHost));
        m_pendingRecords.push_back(record);
        int rv = SpawnDnsThread_l();
        if (RV_SUCCEEDED(rv))
            rv = m_threadDNS->GetMsgQueue()->Post(this);
        if (RV_FAILED(rv)) {
            // Resolved_l expects a record in processing, so the state is moved on by hand. It
            // takes the record off the pending list and caches it as failed; nobody is notified,
            // as the caller learns of the failure from the return value.
            record->m_State.store(CDnsRecord::RSV_PROCESSING, std::memory_order_release);
            Resolved_l(record.Get(), RV_ERROR_FAILURE, false);
            return RV_ERROR_FAILURE;
        }
    }
    TryAddObserver_l(inObserver, listener, inHost);
    return RV_ERROR_WOULD_BLOCK;
}

int CDnsManager::RemoveObserver(IObserver* inObserver)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        if (it->m_observer == inObserver) {
            m_observers.erase(it);
            return RV_OK;
        }
    }
    return RV_ERROR_NOT_FOUND;
}

// Removing the entry is the claim to call the observer: both delivery paths ask here first and go
// on when they get true, so a registration is served at most once.
bool CDnsManager::RemoveObserverFor(IObserver* inObserver, const std::string& inHost)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        if (it->m_observer == inObserver && it->m_strHostName == inHost) {
            m_observers.erase(it);
            return true;
        }
    }
    return false;
}

// Age is not checked here, so a success is served until the sweep in OnTimer removes it, which can
// be some time after its lifetime has ended.
CSmartPointer<CDnsRecord> CDnsManager::FindInCache_l(const std::string& inHost)
{
    auto found = m_CacheRecords.find(inHost);
    if (found == m_CacheRecords.end())
        return nullptr;
    CDnsRecord* record = found->second.Get();
    int state = record->GetState();
    if (state == CDnsRecord::RSV_SUCCESS)
        return record;
    // A failure is resolved again.
    if (state != CDnsRecord::RSV_FAILED) {
        UC_ERROR_TRACE("CDnsManager::FindInCache_l, error state in m_CacheRecords HostName="
                       << inHost << " Record=" << static_cast<const void*>(record) << " state=" << state);
        UC_ASSERTE(FALSE);
    }
    return nullptr;
}

// Creates the DNS thread on first need and keeps it for later lookups. The caller holds m_mutex,
// so two requests cannot each create one.
int CDnsManager::SpawnDnsThread_l()
{
    if (m_threadDNS)
        return RV_OK;
    if (m_closing.load(std::memory_order_acquire))
        return RV_ERROR_NOT_AVAILABLE;
    CThreadManager* threads = CThreadManager::Instance();
    CThreadWrapper* thread = nullptr;
    int rv = threads ? threads->CreateTaskThread(thread, false) : RV_ERROR_NOT_AVAILABLE;
    if (RV_FAILED(rv) || !thread) {
        UC_ERROR_TRACE("CDnsManager::SpawnDnsThread_l, create DNS thread failed!");
        return RV_FAILED(rv) ? rv : RV_ERROR_FAILURE;
    }
    m_threadDNS = thread;
    return RV_OK;
}

// An observer has one entry at a time, whatever the host: the comparison looks at the pointer
// alone, so a second request made before the first is served keeps the first host and listener.
// RV_ERROR_WOULD_BLOCK is returned either way.
int CDnsManager::TryAddObserver_l(IObserver* inObserver, CThreadWrapper* inThreadListener,
                                  const std::string& inHost)
{
    if (!inObserver)
        return RV_ERROR_INVALID_ARG;
    for (const CObserverEntry& entry : m_observers) {
        if (entry.m_observer == inObserver) {
            UC_WARNING_TRACE("CDnsManager::TryAddObserver_l, observer already exist. Observer="
                             << static_cast<const void*>(inObserver)
                             << " ThreadListener=" << static_cast<const void*>(inThreadListener));
            return RV_ERROR_WOULD_BLOCK;
        }
    }
    m_observers.push_back({inObserver, inThreadListener, inHost});
    return RV_ERROR_WOULD_BLOCK;
}

// Posted once for each new record but drains the whole list, so a later event may find nothing
// left. The loop ends because Resolved_l takes the front record off each time.
int CDnsManager::OnEventFire()
{
    CThreadWrapper* dnsThread = GetDnsThread();
    UC_ASSERTE_AS(UC_HERE, IsCurrentThread(dnsThread),
                    "IsEqualCurrentThread(m_threadDNS->GetId())");
    if (!IsCurrentThread(dnsThread))
        return RV_ERROR_INVALID_STATE;

    CMutexGuard<CMutexWrapper> guard(m_mutex);
    while (!m_pendingRecords.empty() && !m_closing.load(std::memory_order_acquire)) {
        CSmartPointer<CDnsRecord> record = m_pendingRecords.front();
        int result = DoGetHostByName_l(record.Get());
        Resolved_l(record.Get(), result, true);
    }
    return RV_OK;
}

// Enters and leaves with m_mutex held but releases it around the lookup, so other threads can use
// the caches and queue more hosts meanwhile. The answer goes into a local entry first and is
// copied under the record's own mutex, so readers do not see it half written.
int CDnsManager::DoGetHostByName_l(CDnsRecord* inRecord)
{
    UC_ASSERTE(inRecord->m_State == CDnsRecord::RSV_IDLE);
    inRecord->m_State.store(CDnsRecord::RSV_PROCESSING, std::memory_order_release);
    {
        CMutexGuard<CMutexWrapper> resultGuard(inRecord->m_resultMutex);
        inRecord->m_result.Clear();
    }

    CHostEntry entry;
    m_mutex.UnLock();
    int result = Resolver()->GetHostByName(inRecord->GetHostName(), entry);
    // An answer without an IPv4 address gives nothing to connect to.
    if (result == 0 && (entry.m_addrLength != 4 || entry.m_addrs.empty()))
        result = kUnknownResolveError;
    if (result != 0)
        UC_ERROR_TRACE("CDnsManager::DoGetHostByName_l, gethostbyname() failed. host="
                       << inRecord->GetHostName() << " err=" << result);
    m_mutex.Lock();

    if (result == 0) {
        CMutexGuard<CMutexWrapper> resultGuard(inRecord->m_resultMutex);
        inRecord->m_result = entry;
    }
    return result;
}

void CDnsManager::Resolved_l(CDnsRecord* inRecord, int inResult, bool inNotify)
{
    CSmartPointer<CDnsRecord> record(inRecord);
    UC_ASSERTE(inRecord->m_State == CDnsRecord::RSV_PROCESSING);
    {
        CMutexGuard<CMutexWrapper> resultGuard(inRecord->m_resultMutex);
        inRecord->m_tvTime = CTimeValueWrapper::GetTimeOfDay();
    }
    // The state is set after the result and the time are in place, so a reader that sees success
    // finds both filled in.
    inRecord->m_State.store(inResult != 0 ? CDnsRecord::RSV_FAILED : CDnsRecord::RSV_SUCCESS,
                            std::memory_order_release);
    // Replaces an earlier record for the host, such as a failed one or a success that a forced
    // lookup went past.
    m_CacheRecords[inRecord->GetHostName()] = record;

    bool found = false;
    for (auto it = m_pendingRecords.begin(); it != m_pendingRecords.end(); ++it) {
        if (it->Get() == inRecord) {
            m_pendingRecords.erase(it);
            found = true;
            break;
        }
    }
    if (!found) {
        UC_ERROR_TRACE("CDnsManager::Resolved_l, can't find pending. maybe it's removed due to Sync and Aysnc "
                       "resolve the same hostname. hsotname"
                       << inRecord->GetHostName());
        UC_ASSERTE(FALSE);
    }

    if (inNotify)
        NotifyObservers_l(inResult, inRecord->GetHostName());
}

void CDnsManager::NotifyObservers_l(int inResult, const std::string& inHost)
{
    // Observers on other threads are posted to while the lock is held: once
    // RemoveObserver has returned, nothing reaches the observer's thread any
    // more, which its owner may then destroy. Observers on this thread are
    // called without the lock, since they may call the manager again.
    std::vector<CObserverEntry> here;
    // Entries stay in m_observers on this pass; each is removed when its call is about to be made,
    // so RemoveObserver can still withdraw one whose event is queued.
    for (const CObserverEntry& entry : m_observers) {
        if (entry.m_strHostName != inHost)
            continue;
        if (IsCurrentThread(entry.m_threadListener)) {
            here.push_back(entry);
            continue;
        }
        IMsgQueue* queue = entry.m_threadListener->GetMsgQueue();
        if (queue)
            queue->Post(new CObserverAndListener(this, entry.m_observer, entry.m_threadListener, inResult, inHost));
    }
    m_mutex.UnLock();
    for (const CObserverEntry& entry : here) {
        // Each observer gets its own copy, as it is handed a pointer it could write through.
        int result = inResult;
        if (RemoveObserverFor(entry.m_observer, inHost))
            entry.m_observer->OnObserve(kObserverTopic, &result);
    }
    m_mutex.Lock();
}

void CDnsManager::OnTimer(CTimerWrapper* /*inTimer*/)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    if (m_CacheRecords.empty())
        return;
    const CTimeValueWrapper now = CTimeValueWrapper::GetTimeOfDay();
    const CTimeValueWrapper successLife(kSuccessLifetimeSec, 0);
    const CTimeValueWrapper failureLife(kFailureLifetimeSec, 0);
    for (auto it = m_CacheRecords.begin(); it != m_CacheRecords.end();) {
        CDnsRecord* record = it->second.Get();
        const CTimeValueWrapper age = now - record->GetTime();
        int state = record->GetState();
        // An age equal to the lifetime is still kept. Expiry drops just the cache's reference: a
        // caller that holds the record can go on using it.
        bool expired = (state == CDnsRecord::RSV_SUCCESS && age > successLife) ||
                       (state == CDnsRecord::RSV_FAILED && age > failureLife);
        it = expired ? m_CacheRecords.erase(it) : std::next(it);
    }
}
