// The UDP connector: resolves the peer (asynchronously when the DNS manager
// has no answer yet) and takes a UDP transport from the port manager. It runs
// on one network thread and reports to its upper object with
// (0, the transport, this) from a zero-delay timer, or (RV_ERROR_NETWORK_DNS_FAILURE, null, this)
// when the host cannot be resolved.
#ifndef HALVIC_PLATFORM_UDPCONNECTOR_H
#define HALVIC_PLATFORM_UDPCONNECTOR_H

#include <cstring>
#include <string>
#include <vector>

#include "connector.h"
#include "dnsmanager.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "observer.h"
#include "refctl.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "timerqueue.h"
#include "udpport.h"
#include "utiltemplate.h"

// The assertions below log the text the core has always logged, at this
// header's name and line.

template <class UpperType, class TransportType, class SocketType>
class CUdpConnector : public IInternalConnector, public ITimerHandler, public IObserver {
public:
    explicit CUdpConnector(UpperType* inUpper)
        : m_upper(inUpper), m_portManager(CSingletonT<CUdpPortManager>::Instance())
    {
    }
    ~CUdpConnector() override { Close(); }
    CUdpConnector(const CUdpConnector&) = delete;
    CUdpConnector& operator=(const CUdpConnector&) = delete;

    int Connect(const CNetAddress& inPeer, const CNetAddress* inLocalAddr = nullptr) override
    {
        if (inLocalAddr) {
            m_localAddr = *inLocalAddr;
            m_hasLocalAddr = true;
        }
        CNetAddress peer = inPeer;
        CThreadManager* manager = CThreadManager::Instance();
        CThreadWrapper* current = manager ? manager->GetCurrentThread() : nullptr;

        if (!peer.IsResolved()) {
            m_peer = peer;
            CDnsManager* dns = CSingletonT<CDnsManager>::Instance();
            CSmartPointer<CDnsRecord> record;
            int rv = dns->AsyncResolve(record, peer.GetHostName(), this, false, current);
            if (rv == RV_ERROR_WOULD_BLOCK) {
                m_resolving = true;
                return 0;
            }
            if (rv != RV_OK || !record)
                return -1;
            std::vector<uint32_t> addrs = record->GetAddrList();
            m_peer.SetIpAddr(addrs.empty() ? 0xFFFFFFFFu : addrs.front());
            if (m_resolving) {
                dns->RemoveObserver(this);
                m_resolving = false;
            }
            peer = m_peer;
        }

        CSmartPointer<TransportType> transport;
        if (m_portManager->Connect(peer, m_hasLocalAddr ? &m_localAddr : nullptr, transport) != RV_OK || !transport)
            return -1;

        ITimerQueue* queue = current ? current->GetTimerQueue() : nullptr;
        int rv = queue ? queue->Schedule(this, nullptr, CTimeValueWrapper::s_zero, 1) : RV_ERROR_NOT_AVAILABLE;
        UC_ASSERTE_AS(UC_HERE, RV_SUCCEEDED(rv) || rv == RV_ERROR_FOUND, "RV_SUCCEEDED(rv)");
        if (!RV_SUCCEEDED(rv) && rv != RV_ERROR_FOUND) {
            // Without the timer nobody would ever report: give the port back.
            transport->Disconnect(0);
            return -1;
        }
        m_timerThread = current;
        m_transport = transport;
        return 0;
    }

    void Close() override
    {
        if (m_timerThread) {
            if (ITimerQueue* queue = m_timerThread->GetTimerQueue())
                queue->Cancel(this);
            m_timerThread = nullptr;
        }
        if (m_transport) {
            // Not handed over: take it off its port so the peer's slot is free again.
            m_transport->Disconnect(0);
            m_transport = nullptr;
        }
        if (m_resolving) {
            CSingletonT<CDnsManager>::Instance()->RemoveObserver(this);
            m_resolving = false;
        }
    }

    // The success report, never from inside Connect.
    void OnTimeout(const CTimeValueWrapper& /*inNow*/, void* /*inArg*/) override
    {
        m_timerThread = nullptr;
        CSmartPointer<TransportType> transport = m_transport;
        m_transport = nullptr;
        UC_ASSERTE_AS(UC_HERE, transport, "m_transport");
        if (!transport)
            return;
        m_upper->OnConnectIndication(0, transport.Get(), this);
    }

    // The DNS manager's answer, on this connector's thread.
    void OnObserve(const char* inTopic, void* inData) override
    {
        UC_ASSERTE_AS(UC_HERE, inTopic && strcmp(inTopic, CDnsManager::kObserverTopic) == 0,
                      "!strcmp(inTopic, \"DnsManager\")");
        // The manager has already dropped this observer.
        m_resolving = false;
        int result = inData ? *static_cast<int*>(inData) : RV_ERROR_FAILURE;
        if (result == 0) {
            CNetAddress peer = m_peer;
            if (Connect(peer, m_hasLocalAddr ? &m_localAddr : nullptr) != -1)
                return;
        }
        Close();
        m_upper->OnConnectIndication(RV_ERROR_NETWORK_DNS_FAILURE, nullptr, this);
    }

    bool IsResolving() const { return m_resolving; }
    const CNetAddress& GetPeer() const { return m_peer; }

private:
    CThreadWrapper* m_timerThread = nullptr;
    UpperType* m_upper;
    CSmartPointer<TransportType> m_transport;
    CNetAddress m_peer;
    CNetAddress m_localAddr;
    bool m_hasLocalAddr = false;
    bool m_resolving = false;
    CUdpPortManager* m_portManager;
};

#endif
