/*
 * Keeps a load count and a receive buffer for each network thread, and a second count for each
 * multicast id. The constructor fills m_threads from CThreadManager, and the methods then look
 * threads up by id without a lock, since none of them alters that map. m_multicast does change as
 * ids come and go, so m_multicastMutex guards it. Each counter has its own lock inside
 * CNetworkThreadInfo. Binding and unbinding must be paired with the same thread, type and id for
 * the counts to return to zero.
 */
#include "netthreadmgr.h"

#include <vector>

#include "logwrapper.h"
#include "resultcode.h"
#include "threadmgr.h"

CNetworkThreadInfo::CNetworkThreadInfo(CThreadWrapper* inThread, bool inWithRecvBuffer, int32_t inLoad)
    : m_thread(inThread), m_load(inLoad)
{
    // Thread entries ask for a buffer; the entries kept per multicast id only count and go without
    // one.
    if (inWithRecvBuffer)
        m_recvBuffer.reset(new char[kRecvBufferSize]);
}

int32_t CNetworkThreadInfo::IncreaseLoad()
{
    CMutexGuard<CMutexWrapper> guard(m_lock);
    // The new value is returned from under the lock, so the caller sees the result of its own step
    // and not that of a concurrent one.
    return ++m_load;
}

int32_t CNetworkThreadInfo::DecreaseLoad()
{
    CMutexGuard<CMutexWrapper> guard(m_lock);
    return --m_load;
}

int32_t CNetworkThreadInfo::GetLoad()
{
    CMutexGuard<CMutexWrapper> guard(m_lock);
    return m_load;
}

CNetworkThreadManager::CNetworkThreadManager()
{
    std::vector<CThreadWrapper*> threads;
    // Without a manager the list stays empty, and later lookups by thread id end in
    // RV_ERROR_NOT_FOUND.
    if (CThreadManager* manager = CThreadManager::Instance())
        manager->GetNetworkThreadList(threads);
    UC_ASSERTE(threads.size() > 0);
    for (auto it = threads.begin(); it != threads.end(); ++it) {
        UC_ASSERTE_AS(UC_HERE, *it, "*it");
        if (*it)
            m_threads[(*it)->GetId()] = new CNetworkThreadInfo(*it, true);
    }
    UC_INFO_TRACE("CNetworkThreadManager::CNetworkThreadManager, num=" << static_cast<int>(m_threads.size())
                                                                       << " this=" << static_cast<const void*>(this));
}

CNetworkThreadManager::~CNetworkThreadManager()
{
    UC_INFO_TRACE("CNetworkThreadManager::~CNetworkThreadManager");
    {
        CMutexGuard<CMutexWrapper> guard(m_multicastMutex);
        m_multicast.clear();
    }
    m_threads.clear();
}

// The returned pointer is still owned by m_threads; callers use it without deleting it.
CNetworkThreadInfo* CNetworkThreadManager::FindThread(CThreadId inThreadId) const
{
    auto it = m_threads.find(inThreadId);
    return it == m_threads.end() ? nullptr : it->second.Get();
}

int CNetworkThreadManager::GetThreadLoad(CThreadId inThreadId, int& outLoad)
{
    CNetworkThreadInfo* info = FindThread(inThreadId);
    if (!info) {
        UC_WARNING_TRACE("CNetworkThreadManager::GetThreadLoad, network thread not found! threadid="
                         << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(inThreadId));
        return RV_ERROR_NOT_FOUND;
    }
    outLoad = info->GetLoad();
    return RV_OK;
}

int CNetworkThreadManager::IncreaseThreadLoad(CThreadId inThreadId, int inType, const std::string& inMulticastId)
{
    CNetworkThreadInfo* info = FindThread(inThreadId);
    if (!info) {
        UC_WARNING_TRACE("CNetworkThreadManager::IncreaseThreadLoad, network thread not found! threadid="
                         << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(inThreadId));
        return RV_ERROR_NOT_FOUND;
    }
    // Every bind counts towards the thread, whatever its type; a multicast bind is counted a
    // second time under its id below.
    info->IncreaseLoad();
    if (inType != BIND_TYPE_MULTICAST)
        return RV_OK;
    UC_ASSERTE_RETURN(inMulticastId.length(), RV_ERROR_FAILURE);

    CMutexGuard<CMutexWrapper> guard(m_multicastMutex);
    auto mapIt = m_multicast.find(inMulticastId);
    if (mapIt == m_multicast.end()) {
        // The entry starts at 1, which already accounts for this bind. It remembers the thread,
        // since one multicast id is meant to stay on one thread.
        m_multicast[inMulticastId] = new CNetworkThreadInfo(info->m_thread, false, 1);
        return RV_OK;
    }
    UC_ASSERTE_AS(UC_HERE,
                    CThreadWrapper::IsThreadEqual(mapIt->second->m_thread->GetId(), inThreadId),
                    "mapIt->second->m_thread->GetId()==inThreadId");
    mapIt->second->IncreaseLoad();
    return RV_OK;
}

int CNetworkThreadManager::DecreaseThreadLoad(CThreadId inThreadId, int inType, const std::string& inMulticastId)
{
    CNetworkThreadInfo* info = FindThread(inThreadId);
    if (!info) {
        UC_WARNING_TRACE("CNetworkThreadManager::DecreaseThreadLoad, network thread not found! threadid="
                         << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(inThreadId));
        return RV_ERROR_NOT_FOUND;
    }
    int32_t load = info->DecreaseLoad();
    UC_ASSERTE_AS(UC_HERE, load >= 0, "it->second->m_load>=0");
    if (inType != BIND_TYPE_MULTICAST)
        return RV_OK;
    UC_ASSERTE_RETURN(inMulticastId.length(), RV_ERROR_FAILURE);

    // Held until the return, so that no other bind can pick up the entry between its count
    // reaching zero and its removal.
    CMutexGuard<CMutexWrapper> guard(m_multicastMutex);
    auto mapIt = m_multicast.find(inMulticastId);
    // An id that is bound to a different thread is treated like an unknown one, and its count is
    // left alone.
    if (mapIt == m_multicast.end() || !CThreadWrapper::IsThreadEqual(mapIt->second->m_thread->GetId(), inThreadId)) {
        UC_ERROR_TRACE("CNetworkThreadManager::DecreaseThreadLoad, multicastid not found! multicastid="
                       << inMulticastId << " threadid=" << "0x" << CLogWrapper::CRecorder::hex
                       << CThreadWrapper::IdForLog(inThreadId));
        return RV_ERROR_NOT_FOUND;
    }
    int32_t multicastLoad = mapIt->second->DecreaseLoad();
    UC_ASSERTE_AS(UC_HERE, multicastLoad >= 0, "mapIt->second->m_load>=0");
    if (multicastLoad > 0)
        return RV_OK;
    // The last unbind removes the entry: two binds take the count to 2, two unbinds take it
    // through 1 to 0. A later bind of the same id may then choose another thread.
    m_multicast.erase(mapIt);
    UC_INFO_TRACE("CNetworkThreadManager::DecreaseThreadLoad, now load is 0! multicastid="
                  << inMulticastId << " threadid=" << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(inThreadId));
    return RV_OK;
}

// One buffer serves everything that runs on the thread, so its contents last only until the next
// user there writes to it. The manager keeps ownership, and an unknown thread yields null with
// size 0.
char* CNetworkThreadManager::GetThreadRecvBuffer(CThreadId inThreadId, uint32_t* outSize)
{
    CNetworkThreadInfo* info = FindThread(inThreadId);
    if (!info) {
        UC_WARNING_TRACE("CNetworkThreadManager::GetThreadRecvBuffer, network thread not found! threadid="
                         << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(inThreadId));
        if (outSize)
            *outSize = 0;
        return nullptr;
    }
    if (outSize)
        *outSize = CNetworkThreadInfo::kRecvBufferSize;
    return info->m_recvBuffer.get();
}

int CNetworkThreadManager::GetMulticastLoad(const std::string& inMulticastId, int& outLoad)
{
    // The lock covers the read of the count too, because a concurrent last unbind would erase the
    // entry.
    CMutexGuard<CMutexWrapper> guard(m_multicastMutex);
    auto mapIt = m_multicast.find(inMulticastId);
    if (mapIt == m_multicast.end())
        return RV_ERROR_NOT_FOUND;
    outLoad = mapIt->second->GetLoad();
    return RV_OK;
}
