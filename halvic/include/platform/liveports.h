// The ports of the live class servers, core settings of conf/setup.cfg
// (section "general"): "RtmpPort" for the RTMP servers (default 1935) and
// "LiveHttpPort" for the live page and media servers (default 80). An address
// carries ":port" only when the port differs from the default, so requests
// to the default ports stay exactly as the service expects them.
#ifndef HALVIC_PLATFORM_LIVEPORTS_H
#define HALVIC_PLATFORM_LIVEPORTS_H

#include <cstdint>
#include <string>

constexpr uint16_t kDefaultRtmpPort = 1935;
constexpr uint16_t kDefaultLiveHttpPort = 80;

// The configured port; the default when the key is missing or not a port
// number (1 to 65535).
uint16_t GetRtmpPort();
uint16_t GetLiveHttpPort();

// "host" on the default port, else "host:port".
std::string HostWithPort(const std::string& strHost, uint16_t nPort, uint16_t nDefaultPort);
std::string RtmpHost(const std::string& strHost);
std::string LiveHttpHost(const std::string& strHost);
// The live signalling and media host of a server address ("connectsvr"):
// a scheme ("...://") and a port are dropped, then LiveHttpHost applies.
std::string LiveSignallingHost(const std::string& strServer);

#endif
