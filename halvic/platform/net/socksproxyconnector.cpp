/*
 * Turns a peer address into what a SOCKS connect request can carry, preferring an IPv4 address
 * over a name, so that the proxy resolves names just for SOCKS 5.
 */
#include "socksproxyconnector.h"

#include <arpa/inet.h>
#include <netdb.h>

#include "dnsmanager.h"

bool MakeSocksDestination(const CNetAddress& inPeer, bool inSocks5, CSocksDestination& outDest)
{
    outDest = CSocksDestination();
    outDest.portNetOrder = htons(inPeer.GetPort());
    if (inPeer.IsResolved()) {
        outDest.ipNetOrder = inPeer.GetIpAddr();
        return true;
    }
    const std::string& host = inPeer.GetHostName();
    in_addr numeric{};
    // Succeeds for dotted IPv4 text alone, and gives s_addr in network order as ipNetOrder needs.
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        outDest.ipNetOrder = numeric.s_addr;
        return true;
    }
    if (inSocks5) {
        // The request gives the name's length in one byte, so longer names can't be sent.
        if (host.empty() || host.size() > 255)
            return false;
        outDest.byName = true;
        outDest.hostName = host;
        return true;
    }
    // SOCKS 4 carries only an IPv4 address: the name is resolved here.
    CAddrInfoList list = inPeer.GetAddrInfo();
    for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            outDest.ipNetOrder = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            return true;
        }
    }
    return false;
}
