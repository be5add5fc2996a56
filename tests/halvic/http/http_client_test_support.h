// A client of the HTTP tests: a CHttpClient living on a task thread of its
// own (as on the core's main thread), and a sink that records what it
// reports and sends the request again on every connection.
#ifndef TESTS_HALVIC_HTTP_HTTP_CLIENT_TEST_SUPPORT_H
#define TESTS_HALVIC_HTTP_HTTP_CLIENT_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "client_thread_rig.h"
#include "httpclient.h"
#include "httpurl.h"

namespace hvtest {

// A body of `inLength` letters, a to z over and over.
inline std::string Pattern(size_t inLength)
{
    std::string text(inLength, '\0');
    for (size_t i = 0; i < inLength; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

class RecordingHttpSink : public IHttpClientSink, private RecordingSinkBase {
public:
    void OnConnect(int inResult, IHttpClient* inClient) override;
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    // Run on the client's thread inside the callbacks, before the call is
    // recorded (a waiter sees the call once its action is done). Without an
    // OnConnect action a successful connection sends m_body.
    std::function<void(int, IHttpClient*)> m_onConnect;
    std::function<void(const std::string&, IHttpClient*)> m_onReceive;
    std::string m_body;

    std::vector<int> Connects() const;
    std::vector<std::string> Receives() const;
    std::string ReceivedText() const;
    std::vector<int> Disconnects() const;
    int SendReadyCount() const;
    bool WaitSendReady(int inCount, int inMaxMs = 10000) const;
    bool WaitConnects(size_t inCount, int inMaxMs = 10000) const;
    bool WaitReceives(size_t inCount, int inMaxMs = 10000) const;
    bool WaitDisconnects(size_t inCount, int inMaxMs = 10000) const;
    bool WaitReceivedBytes(size_t inBytes, int inMaxMs = 10000) const;

private:
    std::vector<int> m_connects;
    std::vector<std::string> m_receives;
    std::vector<int> m_disconnects;
    int m_sendReady = 0;
};

// A client living on a task thread of its own (as on the core's main
// thread), opened with the recording sink.
class ClientRigBase : public ClientThreadRig {
public:
    // Disconnects and releases the client on its thread, then lets the
    // deferred deletions run before the thread ends.
    ~ClientRigBase()
    {
        Release();
        FinishThread();
    }

    // AsyncOpen with the recording sink.
    int Open();
    void Release();

    RecordingHttpSink m_sink;

protected:
    // Makes a CHttpClient for the URL text (on the client's thread); the
    // second argument is its flag or its proxy.
    template <class TArg>
    int CreateHttpClient(const std::string& inUrl, TArg inArg)
    {
        return Run([&] {
            CSmartPointer<CHttpUrl> url(new CHttpUrl());
            if (!url->Initialize(inUrl))
                return RV_ERROR_FAILURE;
            m_client = new CHttpClient(url.Get(), inArg);
            return RV_OK;
        });
    }

    CSmartPointer<IHttpClient> m_client;
};

class HttpClientRig : public ClientRigBase {
public:
    int Create(const std::string& inUrl, uint32_t inFlag = 0) { return CreateHttpClient(inUrl, inFlag); }
    int Create(const std::string& inUrl, CHttpProxyInfo* inProxy) { return CreateHttpClient(inUrl, inProxy); }
    // Only CHttpClient objects are made here.
    CHttpClient* Client() const { return static_cast<CHttpClient*>(m_client.Get()); }
    // The client's request head as it would be written now.
    std::string RequestHead() const;
};

// Sends a request with the given body from the client's thread.
int SendText(IHttpClient* inClient, const std::string& inBody);

}  // namespace hvtest

#endif
