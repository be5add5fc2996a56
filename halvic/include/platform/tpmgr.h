// The core's factory of connectors: every connector of the core comes from
// here. Types below 0x10000 give plain connectors (1 TCP, 2 UDP, 0x20 TCP
// through the configured proxy, 0x21 detection over 0x20 then 1); types with
// TP attribute bits give a TP connector over such a plain one. The caller
// always gets a thread-proxy connector it may use from its own thread.
#ifndef HALVIC_PLATFORM_TPMGR_H
#define HALVIC_PLATFORM_TPMGR_H

#include <cstdint>

#include "connector.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "refctl.h"
#include "threadmgr.h"
#include "threadwrapper.h"

// TP attribute tests on a connection type.
enum : uint32_t {
    CT_TP_TCP_TEST = 0x10001u,  // TP over TCP when both bits are set
    CT_TP_UDP_TEST = 0x40002u,  // TP over reliable UDP when both bits are set
};

class CTPMgr {
public:
    // Registers the proxy connector with the connection wrappers.
    CTPMgr();
    ~CTPMgr() = default;
    CTPMgr(const CTPMgr&) = delete;
    CTPMgr& operator=(const CTPMgr&) = delete;

    // Makes sure the network thread manager exists first, so that it is
    // destroyed after this manager.
    static CTPMgr* Instance();

    // outConnector must be empty. 0 with a thread-proxy connector holding one
    // reference, or the creator's code with outConnector left empty. Every
    // caller passes flag 0.
    int CreateConnector(uint32_t inConnType, IConnector*& outConnector, int inFlag = 0);

    // A plain connector with one reference: 1, 2, 0x20 (CConnectorWrapper) or
    // 0x21 (detection); RV_ERROR_INVALID_ARG for any other type.
    int CreateBaseConnector(uint32_t inConnType, IConnector*& outConnector);
    // A TP connector over the plain connector of the low 16 bits.
    int CreateTPConnector(uint32_t inConnType, IConnector*& outConnector);
};

// What a TP client knows of the connector that made it: the base connector
// (the request id of the lower connect) and the sink of the connect result.
class CTPConnectorBase : public IConnector, public CReferenceControlT<CMutexWrapper> {
public:
    CTPConnectorBase(uint32_t inType, IConnector* inBaseConnector) : m_type(inType), m_baseConnector(inBaseConnector) {}
    ~CTPConnectorBase() override = default;

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int IsConnector() override { return 1; }

    IConnector* GetBaseConnector() const { return m_baseConnector.Get(); }
    IAcceptorConnectorSink* GetConnectorSink() const { return m_sink; }
    uint32_t GetConnectionType() const { return m_type; }
    // The caller's peer, or the connect-address hook's replacement.
    const CNetAddress& GetPeerAddress() const { return m_peerAddr; }
    CThreadWrapper* GetNetworkThread() const { return m_networkThread; }

protected:
    // Steps 1 to 3 of a connect: the network thread, the sink, the peer and
    // the hook's answer.
    void PrepareConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer);

    IAcceptorConnectorSink* m_sink = nullptr;
    const uint32_t m_type;
    CSmartPointer<IConnector> m_baseConnector;
    CNetAddress m_peerAddr;
    CThreadWrapper* m_networkThread = nullptr;
};

// Connects the base connector and runs a TP client of the given class
// (CTcpTPClient, CUdpTPClient) on the new transport; the client reports the
// one connect result. One attempt at a time: each AsyncConnect makes a new
// client. Runs on a network thread only.
template <class ClientType>
class CTPConnectorT : public CTPConnectorBase {
public:
    CTPConnectorT(uint32_t inType, IConnector* inBaseConnector) : CTPConnectorBase(inType, inBaseConnector) {}
    ~CTPConnectorT() override
    {
        if (m_client)
            m_client->DetachConnector();
    }

    int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId, const CNetAddress* inLocalAddr) override
    {
        PrepareConnect(inSink, inPeer);
        if (m_client)
            m_client->DetachConnector();
        m_client = new ClientType(this, m_networkThread, inMulticastId);
        // The base connector consults the connect-address hook itself.
        return m_baseConnector->AsyncConnect(static_cast<IAcceptorConnectorSink*>(m_client.Get()), inPeer,
                                             inTimeout, inMulticastId, inLocalAddr);
    }

    int CancelConnect() override
    {
        UC_ASSERTE_AS(UC_HERE, m_networkThread && CThreadWrapper::IsCurrentThread(m_networkThread->GetId()),
                      "IsEqualCurrentThread(m_networkThread->GetId())");
        UC_INFO_TRACE("CancelConnect, m_client =" << static_cast<const void*>(m_client.Get())
                                                   << " this=" << static_cast<const void*>(this));
        if (m_client) {
            m_client->CancelHandShake();
            m_client->DetachConnector();
            m_client = nullptr;
        }
        return m_baseConnector->CancelConnect();
    }

    ClientType* GetClient() const { return m_client.Get(); }

private:
    CSmartPointer<ClientType> m_client;
};

#endif
