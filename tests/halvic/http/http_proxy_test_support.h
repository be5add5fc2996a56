// Helpers of the proxy and authentication tests: a client made by the HTTP
// manager on a task thread of its own, a host application that answers the
// credential prompt when the test says so, and a plain sink for a tunnel.
#ifndef TESTS_HALVIC_HTTP_HTTP_PROXY_TEST_SUPPORT_H
#define TESTS_HALVIC_HTTP_HTTP_PROXY_TEST_SUPPORT_H

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_client_test_support.h"
#include "httpclient.h"
#include "httpurl.h"
#include "proxy_auth_test_support.h"
#include "runtime_test_support.h"

namespace hvtest {

// A whole reply of two bytes, "ok".
inline const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A client of any kind (plain, via-proxy, through a given proxy) living on a
// task thread; released there when the rig goes away.
class ProxyClientRig : public ClientRigBase {
public:
    // Through CHttpManager::CreateClient.
    int Create(const std::string& inUrl, uint32_t inFlags);
    // A client that talks to the given proxy.
    int CreateWithProxy(const std::string& inUrl, CHttpProxyInfo* inProxy) { return CreateHttpClient(inUrl, inProxy); }
    IHttpClient* Client() const { return m_client.Get(); }
    CThreadWrapper* Thread() const { return m_thread->Get(); }
    int Status() const;
};

// The host application's side of the credential prompt: records the
// questions (on the core's main thread, which the test pumps) and answers
// them from another thread when told.
class HostPrompt {
public:
    HostPrompt();
    ~HostPrompt();

    // Pumps the main thread until n questions were asked.
    bool WaitAsked(int inCount, int inMaxMs = 10000);
    int AskedCount() const { return m_observer.Count(); }
    std::string Prompt(int inIndex) const { return m_observer.At(inIndex).text; }
    std::string Topic(int inIndex) const { return m_observer.At(inIndex).topic; }
    // Answers the question on screen from a thread of its own.
    int AnswerFromAnotherThread(int inResult, const std::string& inUser, const std::string& inPassword);

private:
    RecordingObserver m_observer;
};

// Pumps the core's main thread (the test's) until the condition holds.
bool PumpUntil(const std::function<bool()>& inFn, int inMaxMs = 10000);

// A proxy descriptor for "host:port".
CSmartPointer<CHttpProxyInfo> MakeProxy(const std::string& inHostAndPort);

// Collects what a plain transport delivers.
class TextSink : public ITransportSink {
public:
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport*) override {}
    void OnDisconnect(int inReason, ITransport* inTransport) override;
    std::string Text() const;
    bool WaitText(const std::string& inPart, int inMaxMs = 10000) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::string m_text;
    int m_disconnects = 0;
};

// The core log lines that mention a secret (none may).
std::vector<std::string> LinesWith(const std::vector<std::string>& inLines, const std::string& inSecret);

}  // namespace hvtest

#endif
