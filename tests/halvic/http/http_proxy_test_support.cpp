/*
 * Drives clients made by CHttpManager and plays the host that answers credential prompts. The
 * client's calls run on the rig's task thread, while the prompt's questions arrive on the main
 * thread, which moves only when PumpUntil beats it. So a test waits with WaitAsked, answers from a
 * second thread and pumps on. TextSink collects a transport's data under its own lock for a
 * waiting test.
 */
#include "http_proxy_test_support.h"

#include <chrono>
#include <thread>

#include "heartbeat.h"
#include "httpmanager.h"
#include "test_connector_support.h"

namespace hvtest {

int ProxyClientRig::Create(const std::string& inUrl, uint32_t inFlags)
{
    return Run([&] {
        CHttpUrl* url = nullptr;
        int rv = CHttpManager::Instance()->CreateUrl(url, inUrl);
        if (rv != RV_OK)
            return rv;
        IHttpClient* client = nullptr;
        rv = CHttpManager::Instance()->CreateClient(client, url, inFlags);
        // The URL reference is given back whether or not the client was made.
        url->ReleaseReference();
        if (rv == RV_OK) {
            // m_client takes hold of the client before the reference from CreateClient is given
            // back; the other order could drop the last one.
            m_client = client;
            client->ReleaseReference();
        }
        return rv;
    });
}

int ProxyClientRig::Status() const
{
    int status = -1;
    m_thread->Run([&] {
        m_client->GetResponseStatus(status);
        return 0;
    });
    return status;
}

bool PumpUntil(const std::function<bool()>& inFn, int inMaxMs)
{
    return WaitUntil(
        [&] {
            // Beats before each check, so work queued for the main thread can make the condition
            // true. Call it on that thread; a plain wait there would hold the queue up.
            OPHeartBeat();
            return inFn();
        },
        inMaxMs);
}

HostPrompt::HostPrompt()
{
    CGetAuthInfoByUpperLayer::Instance()->SetHostObserver(&m_observer);
}

HostPrompt::~HostPrompt()
{
    // Unhooked in the destructor's body, while m_observer is still alive.
    CGetAuthInfoByUpperLayer::Instance()->SetHostObserver(nullptr);
    // Events still queued for the main thread find no host any more.
    for (int i = 0; i < 3; ++i)
        OPHeartBeat();
}

bool HostPrompt::WaitAsked(int inCount, int inMaxMs)
{
    return PumpUntil([&] { return m_observer.Count() >= inCount; }, inMaxMs);
}

int HostPrompt::AnswerFromAnotherThread(int inResult, const std::string& inUser, const std::string& inPassword)
{
    int rv = -1;
    // The join makes the answer synchronous: the captured references stay valid and rv is set
    // before it is read. The calling thread pumps nothing meanwhile.
    std::thread answering([&] { rv = CGetAuthInfoByUpperLayer::Instance()->AnswerAuthInfo(inResult, inUser, inPassword); });
    answering.join();
    return rv;
}

CSmartPointer<CHttpProxyInfo> MakeProxy(const std::string& inHostAndPort)
{
    CSmartPointer<CHttpProxyInfo> info(new CHttpProxyInfo());
    info->Init(inHostAndPort, CHttpProxyInfo::HTTP_PROXY);
    return info;
}

void TextSink::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_text += inData.FlattenPackage();
    m_cv.notify_all();
}

void TextSink::OnDisconnect(int /*inReason*/, ITransport* /*inTransport*/)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_disconnects;
    m_cv.notify_all();
}

std::string TextSink::Text() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_text;
}

bool TextSink::WaitText(const std::string& inPart, int inMaxMs) const
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // Searches all the text gathered so far, so a part split over two deliveries is still found.
    return m_cv.wait_for(guard, std::chrono::milliseconds(inMaxMs),
                         [&] { return m_text.find(inPart) != std::string::npos; });
}

std::vector<std::string> LinesWith(const std::vector<std::string>& inLines, const std::string& inSecret)
{
    std::vector<std::string> found;
    for (const std::string& line : inLines) {
        // An empty inSecret would match every line.
        if (line.find(inSecret) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

}  // namespace hvtest
