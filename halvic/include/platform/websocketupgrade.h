// The HTTP upgrade that opens a WebSocket: a GET with the upgrade headers on
// a plain HTTP client, checked against a 101 answer, after which the
// client's TCP connection is handed to the WebSocket transport.
#ifndef HALVIC_PLATFORM_WEBSOCKETUPGRADE_H
#define HALVIC_PLATFORM_WEBSOCKETUPGRADE_H

#include <string>

#include "httpurl.h"
#include "ihttpclient.h"
#include "refctl.h"

class IHttpUpgradeSink {
public:
    // 0 with the upgraded TCP connection, or a failure code without one.
    virtual void OnUpgrade(int inResult, ITransport* inTransport) = 0;

protected:
    virtual ~IHttpUpgradeSink() = default;
};

class CHttpUpgrade : public IHttpClientSink {
public:
    CHttpUpgrade() = default;
    // Stops the client: it never calls this object again.
    ~CHttpUpgrade() override;
    CHttpUpgrade(const CHttpUpgrade&) = delete;
    CHttpUpgrade& operator=(const CHttpUpgrade&) = delete;

    // Starts the handshake for a "ws://" URL (or one without a scheme): 0
    // started, RV_ERROR_FAILURE for a refused URL, or the client's error.
    int Upgrade(const std::string& inUrl, IHttpUpgradeSink* inSink);
    // The sink is told nothing more; the connection is dropped unless it
    // was already handed over.
    void Cancel();

    // The value a server must answer in "Sec-WebSocket-Accept" for a key.
    static std::string ComputeAccept(const std::string& inKey);
    // A fresh key: 16 random bytes in Base64; empty when no random bytes
    // could be had.
    static std::string NewKey();

    const std::string& GetKey() const { return m_key; }
    bool IsFinished() const { return m_bReported; }

    // IHttpClientSink
    void OnConnect(int inResult, IHttpClient* inClient) override;
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

private:
    void Report(int inResult, ITransport* inTransport);
    void DropClient();
    bool CheckAnswer();

    CSmartPointer<IHttpClient> m_httpclient;
    CSmartPointer<CHttpUrl> m_url;
    IHttpUpgradeSink* m_sink = nullptr;
    std::string m_key;
    // The connection handed over: bytes that came behind the 101 in the
    // same read are passed on to its new sink.
    CSmartPointer<ITransport> m_upgraded;
    bool m_bReported = false;
};

#endif
