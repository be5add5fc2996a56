#include "tpmgr.h"

#include "connectorimp.h"
#include "detectionconnector.h"
#include "logwrapper.h"
#include "netthreadmgr.h"
#include "proxyconnector.h"
#include "resultcode.h"
#include "utiltemplate.h"

CTPMgr::CTPMgr()
{
    RegisterProxyConnectorFactory();
}

CTPMgr* CTPMgr::Instance()
{
    // The network thread manager must outlive the connectors made here.
    CNetworkThreadManager::Instance();
    return CSingletonT<CTPMgr>::Instance();
}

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
    int rv = CreateBaseConnector(inConnType & ~CT_ATTR_MASK, base);
    if (rv != RV_OK)
        return rv;
    // The TP clients over TCP and over reliable UDP are not part of this
    // build yet: every TP type is refused like one that matches neither test.
    base->ReleaseReference();
    UC_ERROR_TRACE("CTPMgr::CreateTPConnector, can't create the connector, type=" << inConnType);
    return RV_ERROR_INVALID_ARG;
}
