/*
 * Turns a peer address into a URL: https without a port for 443, otherwise http with the port.
 */
#include "httpproxyconnector.h"

std::string MakeConnectTargetUrl(const CNetAddress& inPeer)
{
    const std::string host = ConnectorHostText(inPeer);
    if (inPeer.GetPort() == 443)
        return "https://" + host;
    return "http://" + host + ":" + std::to_string(inPeer.GetPort());
}
