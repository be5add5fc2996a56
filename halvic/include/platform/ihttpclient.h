// The HTTP client as a transport: a user opens it with a sink, sets path,
// method and headers once connected, and each SendData writes one request
// (head and body); the response body comes back through OnReceive.
#ifndef HALVIC_PLATFORM_IHTTPCLIENT_H
#define HALVIC_PLATFORM_IHTTPCLIENT_H

#include <string>

#include "transport.h"

class CHttpUrl;
class IHttpClientSink;

// Options of the HTTP client (beside those passed down to the connection).
constexpr uint32_t HTTP_OPT_NO_CONTENT_LENGTH = 311;  // uint8: do not add Content-Length
constexpr uint32_t HTTP_OPT_NO_CONTENT = 312;         // uint8: responses have no body
constexpr uint32_t HTTP_OPT_HEAD_ONCE = 313;          // uint8: one head, then raw bytes
constexpr uint32_t HTTP_OPT_PART_CALLBACK = 315;      // uint8, set only: body handed out as it arrives
constexpr uint32_t HTTP_OPT_KEEP_ALIVE = 316;         // uint8, get only: 0 when the response said "close"
constexpr uint32_t HTTP_OPT_RESPONSE_DONE = 317;      // uint8, get only: 1 once the response's body was read whole
constexpr int HTTP_TRANSPORT_TYPE = 4;                // answered for TP_OPT_TRANSPORT_TYPE

class IHttpClient : public ITransport {
public:
    ~IHttpClient() override = default;

    // Connects to the URL's host (or the proxy's); the sink then gets OnConnect.
    virtual int AsyncOpen(IHttpClientSink* inSink) = 0;
    // The URL with a new reference for the caller; RV_ERROR_NOT_READY when none.
    virtual int GetUrl(CHttpUrl*& outUrl) = 0;
    // An empty value removes the header; RV_ERROR_NOT_FOUND for an empty name.
    virtual int SetRequestHeader(const std::string& inName, const std::string& inValue) = 0;
    // One of the HTTP methods ("post" selects "POST"); RV_ERROR_NOT_FOUND for others.
    virtual int SetMethod(const std::string& inMethod) = 0;
    virtual int SetPath(const std::string& inPath) = 0;
    virtual int GetMethod(std::string& outMethod) = 0;
    // RV_ERROR_FAILURE while no status line was read.
    virtual int GetResponseStatus(int& outStatus) = 0;
    // 0 when the response has the header, RV_ERROR_FAILURE when not, RV_ERROR_NOT_FOUND for an empty name.
    virtual int GetResponseHeader(const std::string& inName, std::string& outValue) = 0;
};

class IHttpClientSink : public ITransportSink {
public:
    // The transport argument of every callback is the IHttpClient itself.
    ~IHttpClientSink() override = default;
    virtual void OnConnect(int inResult, IHttpClient* inClient) = 0;
};

#endif
