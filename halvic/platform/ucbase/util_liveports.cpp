/*
 * Works out the ports and host strings of the live services, asking the profile for the port at
 * each call and leaving a default port out of the string.
 */
#include "liveports.h"

#include <cerrno>
#include <cstdlib>

#include "util.h"

namespace {

uint16_t ReadPort(const char* inKey, uint16_t inDefault)
{
    char value[32] = {0};
    if (GetProfileString("general", inKey, value, sizeof value) <= 0)
        return inDefault;
    char* end = nullptr;
    errno = 0;
    const long port = strtol(value, &end, 10);
    // The whole value must be a number from 1 to 65535: "80x", "0" and "65536" all give the
    // default.
    if (errno != 0 || end == value || *end != '\0' || port < 1 || port > 65535)
        return inDefault;
    return static_cast<uint16_t>(port);
}

}  // namespace

uint16_t GetRtmpPort()
{
    return ReadPort("RtmpPort", kDefaultRtmpPort);
}

uint16_t GetLiveHttpPort()
{
    return ReadPort("LiveHttpPort", kDefaultLiveHttpPort);
}

std::string HostWithPort(const std::string& strHost, uint16_t nPort, uint16_t nDefaultPort)
{
    if (nPort == nDefaultPort)
        return strHost;
    return strHost + ":" + std::to_string(nPort);
}

std::string RtmpHost(const std::string& strHost)
{
    return HostWithPort(strHost, GetRtmpPort(), kDefaultRtmpPort);
}

std::string LiveHttpHost(const std::string& strHost)
{
    return HostWithPort(strHost, GetLiveHttpPort(), kDefaultLiveHttpPort);
}

std::string LiveSignallingHost(const std::string& strServer)
{
    std::string host = strServer;
    const size_t scheme = host.find("://");
    if (scheme != std::string::npos)
        host.erase(0, scheme + 3);
    const size_t port = host.find(':');
    if (port != std::string::npos)
        host.erase(port);
    return LiveHttpHost(host);
}
