/*
 * Holds an IPv4 address and port in a sockaddr_in, next to the host name they belong to. Init and
 * Set store name and port with the address zeroed; SetIpAddr later fills in the address and drops
 * the name, but keeps the port. ToString relies on that exchange to choose what to print. The
 * addrinfo calls are passed on to the CDnsManager singleton with this object as the key.
 */
#include "netaddress.h"

#include <arpa/inet.h>

#include <cstring>

#include "dnsmanager.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "utiltemplate.h"

namespace {

void ResetSockAddr(sockaddr_in& outAddr, uint16_t inPort)
{
    memset(&outAddr, 0, sizeof outAddr);
    outAddr.sin_family = AF_INET;
    outAddr.sin_port = htons(inPort);
}

// Reads decimal digits as far as they go. False when the value cannot be a
// port: a port that does not fit must not wrap into another one.
bool ReadPort(const char* inText, long& outPort)
{
    long port = 0;
    for (const char* p = inText; *p >= '0' && *p <= '9'; ++p) {
        port = port * 10 + (*p - '0');
        // Checked after each digit, so a long run of digits is rejected before the sum can
        // overflow. Text without a leading digit gives port 0.
        if (port > CNetAddress::kMaxPort)
            return false;
    }
    outPort = port;
    return true;
}

} // namespace

CNetAddress::CNetAddress()
{
    ResetSockAddr(m_sockAddr, 0);
}

CNetAddress::CNetAddress(const char* inHost, long inPort) : CNetAddress()
{
    Init(inHost, inPort);
}

int CNetAddress::Init(const char* inHost, long inPort)
{
    if (inPort < 0 || inPort > kMaxPort) {
        UC_WARNING_TRACE("CNetAddress::Init, invalid port=" << inPort << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
    // Also zeroes the address, so one resolved for an earlier host does not survive a new name.
    ResetSockAddr(m_sockAddr, static_cast<uint16_t>(inPort));
    m_strHostName = inHost ? inHost : "";
    return RV_OK;
}

int CNetAddress::Set(const char* inIpAddrAndPort)
{
    UC_ASSERTE_RETURN(inIpAddrAndPort, RV_ERROR_INVALID_ARG);

    const char* part = inIpAddrAndPort;
    // The scheme is skipped before the search for a colon; otherwise the one in "://" would be
    // taken for the port separator.
    if (const char* scheme = strstr(inIpAddrAndPort, "://"))
        part = scheme + 3;

    std::string host;
    long port = 0;
    if (const char* colon = strchr(part, ':')) {
        host.assign(part, colon - part);
        // Reading stops at the first non-digit, so "host:8080/a" gives 8080.
        if (!ReadPort(colon + 1, port)) {
            UC_WARNING_TRACE("CNetAddress::Set, invalid port, IpAddrAndPort=" << part);
            return RV_ERROR_INVALID_ARG;
        }
    } else {
        host = part;
        if (strstr(inIpAddrAndPort, "https://")) {
            port = 443;
        } else if (strstr(inIpAddrAndPort, "http://")) {
            port = 80;
        } else {
            UC_WARNING_TRACE("CNetAddress::Set, unknow IpAddrAndPort=" << part);
            port = 0;
        }
    }

    size_t nAddrLen = host.length();
    char szBuf[kMaxHostLen];
    UC_ASSERTE_RETURN((size_t)nAddrLen < sizeof(szBuf), RV_ERROR_INVALID_STATE);

    // Members are written only after all checks have passed; a rejected string leaves the previous
    // address in place.
    ResetSockAddr(m_sockAddr, static_cast<uint16_t>(port));
    m_strHostName = host;
    return RV_OK;
}

void CNetAddress::SetIpAddr(uint32_t inIpNetOrder)
{
    // The value is already in network byte order and is stored without conversion.
    m_sockAddr.sin_addr.s_addr = inIpNetOrder;
    m_strHostName.clear();
}

std::string CNetAddress::IpToString(uint32_t inIpNetOrder)
{
    in_addr addr {};
    addr.s_addr = inIpNetOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

std::string CNetAddress::ToString(bool /*inPreferHost*/, uint16_t inDefaultPort) const
{
    // An address either still has its host name or has been resolved to an
    // address: never both, so the host wins whenever there is one.
    std::string text = m_strHostName.empty() ? IpToString(m_sockAddr.sin_addr.s_addr) : m_strHostName;
    // The port is left out when it equals inDefaultPort: port 443 with default 443 prints the bare
    // host, with default 80 it prints "host:443".
    if (GetPort() != inDefaultPort)
        text += ":" + std::to_string(GetPort());
    return text;
}

const sockaddr_in* CNetAddress::GetSockAddr() const
{
    UC_ASSERTE(IsResolved());
    return &m_sockAddr;
}

bool CNetAddress::operator==(const CNetAddress& inOther) const
{
    UC_ASSERTE(IsResolved());
    return m_sockAddr.sin_addr.s_addr == inOther.m_sockAddr.sin_addr.s_addr;
}

std::shared_ptr<const addrinfo> CNetAddress::GetAddrInfo() const
{
    return CSingletonT<CDnsManager>::Instance()->GetAddrInfo(*this);
}

void CNetAddress::ResetAddrInfo() const
{
    CSingletonT<CDnsManager>::Instance()->ResetAddrInfo(*this);
}
