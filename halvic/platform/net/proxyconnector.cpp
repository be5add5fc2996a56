/*
 * Hands CConnectorWrapper a function that builds TCP tunnel connectors; CProxyManager's
 * constructor registers it before any lookup runs.
 */
#include "proxyconnector.h"

#include "connectorimp.h"

namespace {

IInternalConnector* MakeTunnelProxyConnector(CConnectorWrapper* inUpper)
{
    return new CProxyConnectorT<CConnectorWrapper, CTcpTransport, CTcpSocket>(inUpper, true);
}

} // namespace

void RegisterProxyConnectorFactory()
{
    CConnectorWrapper::SetProxyConnectorFactory(&MakeTunnelProxyConnector);
}
