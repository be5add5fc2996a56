/*
 * Builds connectors by type and prepares the TP ones for connecting. CreateConnector picks the
 * plain or the TP path by the attribute bits; the TP path strips those bits, builds the plain
 * connector and wraps it. Either result is wrapped again in a CThreadProxyConnector. References
 * follow one pattern: a creator returns one, the wrapper takes its own, and the creator's is then
 * released.
 */
#include "tpmgr.h"

#include "connectorimp.h"
#include "detectionconnector.h"
#include "logwrapper.h"
#include "netthreadmgr.h"
#include "proxyconnector.h"
#include "resultcode.h"
#include "tpimp.h"
#include "tpudp.h"
#include "utiltemplate.h"

CTPMgr::CTPMgr()
{
    // Done at construction, so the factory is in place before CreateConnector can be called on the
    // manager.
    RegisterProxyConnectorFactory();
}

CTPMgr* CTPMgr::Instance()
{
    // The network thread manager must outlive the connectors made here.
    CNetworkThreadManager::Instance();
    return CSingletonT<CTPMgr>::Instance();
}

// On RV_OK the caller owns one reference to the proxy and must release it; on failure outConnector
// is null.
int CTPMgr::CreateConnector(uint32_t inConnType, IConnector*& outConnector, int inFlag)
{
    UC_ASSERTE_AS(UC_HERE, outConnector == nullptr, "outConnector==NULL");
    outConnector = nullptr;

    IConnector* base = nullptr;
    int rv = (inConnType & CT_ATTR_MASK) == 0 ? CreateBaseConnector(inConnType, base)
                                              : CreateTPConnector(inConnType, base);
    if (rv != RV_OK) {
        if (base)
            base->ReleaseReference();
        return rv;
    }
    CThreadProxyConnector* proxy = new CThreadProxyConnector(inConnType, base, inFlag);
    proxy->AddReference();
    // The proxy holds its own reference to the base connector.
    base->ReleaseReference();
    outConnector = proxy;
    return RV_OK;
}

int CTPMgr::CreateBaseConnector(uint32_t inConnType, IConnector*& outConnector)
{
    UC_ASSERTE_AS(UC_HERE, (inConnType & CT_ATTR_MASK) == 0,
                    "OS_BIT_DISABLED(inConnType, CT_ATTR_MASK)");
    outConnector = nullptr;
    switch (inConnType) {
    case CT_TCP:
    case CT_UDP:
    case CT_PROXY: {
        CConnectorWrapper* wrapper = new CConnectorWrapper();
        wrapper->AddReference();
        // The reference taken above lets the ReleaseReference on failure dispose of the wrapper.
        int rv = wrapper->Initialize(inConnType);
        if (rv != RV_OK) {
            wrapper->ReleaseReference();
            return rv;
        }
        outConnector = wrapper;
        return RV_OK;
    }
    case CT_DETECTION: {
        CDetectionConnector* detection = new CDetectionConnector();
        detection->AddReference();
        // Both connections are needed: if either can't be added, the whole creation fails.
        int rv = detection->AddConnection(CT_PROXY, std::string(), nullptr);
        if (rv == RV_OK)
            rv = detection->AddConnection(CT_TCP, std::string(), nullptr);
        if (rv != RV_OK) {
            detection->ReleaseReference();
            return rv;
        }
        outConnector = detection;
        return RV_OK;
    }
    default:
        UC_ERROR_TRACE("CTPMgr::CreateBaseConnector, invalid type=" << inConnType);
        return RV_ERROR_INVALID_ARG;
    }
}

int CTPMgr::CreateTPConnector(uint32_t inConnType, IConnector*& outConnector)
{
    outConnector = nullptr;
    IConnector* base = nullptr;
    // The base type without attribute bits decides the transport, while the TP connector still
    // gets the full inConnType.
    int rv = CreateBaseConnector(inConnType & ~CT_ATTR_MASK, base);
    if (rv != RV_OK)
        return rv;
    CTPConnectorBase* connector = nullptr;
    // The whole pattern must match, not just one of its bits. TCP is tested first, so a type that
    // matches both patterns gets a CTcpTPClient.
    if ((inConnType & CT_TP_TCP_TEST) == CT_TP_TCP_TEST)
        connector = new CTPConnectorT<CTcpTPClient>(inConnType, base);
    else if ((inConnType & CT_TP_UDP_TEST) == CT_TP_UDP_TEST)
        connector = new CTPConnectorT<CUdpTPClient>(inConnType, base);
    // The TP connector holds its own reference.
    base->ReleaseReference();
    // With no match, the release above gave up the only reference to the base connector, so
    // nothing is left to clean up.
    if (!connector) {
        UC_ERROR_TRACE("CTPMgr::CreateTPConnector, can't create the connector, type=" << inConnType);
        return RV_ERROR_INVALID_ARG;
    }
    connector->AddReference();
    outConnector = connector;
    return RV_OK;
}

void CTPConnectorBase::PrepareConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer)
{
    // The calling thread is remembered as the connector's network thread, so this has to run on
    // one.
    m_networkThread = CThreadManager::Instance()->GetCurrentThread();
    UC_ASSERTE_AS(UC_HERE, m_networkThread && m_networkThread->GetType() == CThreadManager::TT_NETWORK,
                  "m_networkThread->GetType()==CThreadManager::TT_NETWORK");
    m_sink = inSink;
    m_peerAddr = inPeer;
    CNetAddress hooked;
    // The hook writes to a separate address, so m_peerAddr stays inPeer unless the hook reports a
    // replacement.
    if (ApplyConnectAddressHook(inPeer, hooked)) {
        m_peerAddr = hooked;
        UC_INFO_TRACE("CTPConnectorT::AsyncConnect,proxy addr=" << (m_peerAddr.IsResolved() ? CNetAddress::IpToString(m_peerAddr.GetIpAddr()) : m_peerAddr.GetHostName()) << ",port="
                                                                << static_cast<uint32_t>(m_peerAddr.GetPort())
                                                                << " this=" << static_cast<const void*>(this));
    }
}
