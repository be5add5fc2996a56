// The factory through which every user obtains HTTP clients, URLs and
// WebSocket transports.
#ifndef HALVIC_PLATFORM_HTTPMANAGER_H
#define HALVIC_PLATFORM_HTTPMANAGER_H

#include <cstdint>
#include <string>

class CHttpUrl;
class IHttpClient;
class ITransport;

class CHttpManager {
public:
    // Creation flag: an "http" client falls back from the direct connection
    // to the proxies the proxy manager knows.
    static constexpr uint32_t FLAG_VIA_PROXY = 1;

    static CHttpManager* Instance();

    // outClient receives the client with one reference; RV_ERROR_INVALID_ARG for a null URL.
    // With FLAG_VIA_PROXY and an "http" URL the client is a
    // CHttpClientViaProxy, otherwise a plain CHttpClient.
    int CreateClient(IHttpClient*& outClient, CHttpUrl* inURL, uint32_t inFlags);
    // A WebSocket transport whose upgrade handshake has started; outTransport
    // receives it with one reference.
    int CreateWebSocketTransport(ITransport*& outTransport, const std::string& inUrl);
    // outUrl receives the parsed URL with one reference; RV_ERROR_FAILURE when the text
    // is not a URL.
    int CreateUrl(CHttpUrl*& outUrl, const std::string& inText);
};

#endif
