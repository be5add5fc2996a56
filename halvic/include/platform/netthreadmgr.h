// The process-wide record of the network threads: each thread's load (the
// transports bound to it), its receive buffer, and bindings per multicast id.
#ifndef HALVIC_PLATFORM_NETTHREADMGR_H
#define HALVIC_PLATFORM_NETTHREADMGR_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "refctl.h"
#include "threadctl.h"
#include "threadwrapper.h"
#include "utiltemplate.h"

class CNetworkThreadInfo : public CReferenceControlT<CMutexWrapper> {
public:
    static constexpr uint32_t kRecvBufferSize = 131072;

    // A thread's record has the receive buffer; a multicast id's has none.
    CNetworkThreadInfo(CThreadWrapper* inThread, bool inWithRecvBuffer, int32_t inLoad = 0);
    ~CNetworkThreadInfo() override = default;

    // Both under the record's own lock; return the new load.
    int32_t IncreaseLoad();
    int32_t DecreaseLoad();
    int32_t GetLoad();

    CThreadWrapper* m_thread;
    // Written only by the record's network thread.
    std::unique_ptr<char[]> m_recvBuffer;

private:
    int32_t m_load;
};

class CNetworkThreadManager {
public:
    // Binding type counted per multicast id too.
    enum { BIND_TYPE_MULTICAST = 2 };

    CNetworkThreadManager();
    ~CNetworkThreadManager();
    CNetworkThreadManager(const CNetworkThreadManager&) = delete;
    CNetworkThreadManager& operator=(const CNetworkThreadManager&) = delete;

    static CNetworkThreadManager* Instance() { return CSingletonT<CNetworkThreadManager>::Instance(); }

    int GetThreadLoad(CThreadId inThreadId, int& outLoad);
    int IncreaseThreadLoad(CThreadId inThreadId, int inType, const std::string& inMulticastId);
    int DecreaseThreadLoad(CThreadId inThreadId, int inType, const std::string& inMulticastId);

    // The thread's 128 KiB receive buffer; null (logged) for a thread that is
    // not a network thread known here.
    char* GetThreadRecvBuffer(CThreadId inThreadId, uint32_t* outSize = nullptr);
    // Load of a multicast id's record; RV_ERROR_NOT_FOUND when the id is not known.
    int GetMulticastLoad(const std::string& inMulticastId, int& outLoad);
    int GetThreadCount() const { return static_cast<int>(m_threads.size()); }

private:
    struct ThreadIdLess {
        bool operator()(CThreadId a, CThreadId b) const { return a < b; }
    };
    typedef std::map<CThreadId, CSmartPointer<CNetworkThreadInfo>, ThreadIdLess> ThreadTable;
    typedef std::map<std::string, CSmartPointer<CNetworkThreadInfo>> MulticastTable;

    CNetworkThreadInfo* FindThread(CThreadId inThreadId) const;

    // Filled once at construction; read without a lock.
    ThreadTable m_threads;
    CMutexWrapper m_multicastMutex;
    MulticastTable m_multicast;
};

#endif
