// The core's endpoint value: an IPv4 socket address and port, optionally with
// a host name that still has to be resolved.
#ifndef HALVIC_PLATFORM_NETADDRESS_H
#define HALVIC_PLATFORM_NETADDRESS_H

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

struct addrinfo;

class CNetAddress {
public:
    static constexpr size_t kMaxHostLen = 256;
    static constexpr long kMaxPort = 65535;

    CNetAddress();
    CNetAddress(const char* inHost, long inPort);

    // Host text (or null) and port; a numeric text is kept as a host name and
    // resolved later like any name. Ports outside 0..65535 are refused (RV_ERROR_INVALID_ARG)
    // and leave the address unchanged.
    int Init(const char* inHost, long inPort);
    // "host:port", or a scheme and host ("http://host" gives 80, "https://host" 443).
    int Set(const char* inIpAddrAndPort);
    // Makes the address resolved: the IPv4 address (network order) replaces the host name.
    void SetIpAddr(uint32_t inIpNetOrder);

    static std::string IpToString(uint32_t inIpNetOrder);
    // The host name when one is held, else the dotted address; then ":" and
    // the port unless it equals the default port.
    std::string ToString(bool inPreferHost = true, uint16_t inDefaultPort = 0) const;

    bool IsResolved() const { return m_strHostName.empty(); }
    const sockaddr_in* GetSockAddr() const;
    uint16_t GetPort() const { return ntohs(m_sockAddr.sin_port); }
    uint32_t GetIpAddr() const { return m_sockAddr.sin_addr.s_addr; }
    const std::string& GetHostName() const { return m_strHostName; }

    // The DNS manager's address list for the host and port (shared with its
    // cache; null when the lookup failed), and forgetting it once every
    // address of it failed.
    std::shared_ptr<const addrinfo> GetAddrInfo() const;
    void ResetAddrInfo() const;

    // Resolved addresses compare by their IPv4 address only.
    bool operator==(const CNetAddress& inOther) const;
    bool operator!=(const CNetAddress& inOther) const { return !(*this == inOther); }

private:
    sockaddr_in m_sockAddr;
    std::string m_strHostName;
};

#endif
