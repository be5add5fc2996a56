/*
 * Carries reports from the client's thread to the test thread, and calls from the test thread to
 * the client. A callback first runs the test's action, then appends to its record through Update,
 * which wakes the waiters. The getters return copies taken under the same lock, and the waits
 * check the live record. The rig goes the other way, passing its client calls to the task thread
 * through Run.
 */
#include "http_client_test_support.h"

#include <utility>

#include "test_connector_support.h"

namespace hvtest {

int SendText(IHttpClient* inClient, const std::string& inBody)
{
    CDataPackage data(static_cast<uint32_t>(inBody.size()), inBody.data(), 0, static_cast<uint32_t>(inBody.size()));
    return inClient->SendData(data);
}

void RecordingHttpSink::OnConnect(int inResult, IHttpClient* inClient)
{
    // An action replaces the default send and also sees failed connections; without one, a failure
    // is only recorded.
    if (m_onConnect)
        m_onConnect(inResult, inClient);
    else if (inResult == 0)
        SendText(inClient, m_body);
    Update([&] { m_connects.push_back(inResult); });
}

void RecordingHttpSink::OnReceive(CDataPackage& inData, ITransport* inTransport)
{
    // Flattened once, so the action and the record see the same text; it is moved into the record
    // only after the action has used it.
    std::string text = inData.FlattenPackage();
    if (m_onReceive)
        m_onReceive(text, static_cast<IHttpClient*>(inTransport));
    Update([&] { m_receives.push_back(std::move(text)); });
}

void RecordingHttpSink::OnSend(ITransport* /*inTransport*/)
{
    Update([&] { ++m_sendReady; });
}

void RecordingHttpSink::OnDisconnect(int inReason, ITransport* /*inTransport*/)
{
    Update([&] { m_disconnects.push_back(inReason); });
}

int RecordingHttpSink::SendReadyCount() const
{
    return Read([&] { return m_sendReady; });
}

std::vector<int> RecordingHttpSink::Connects() const
{
    return Read([&] { return m_connects; });
}

std::vector<std::string> RecordingHttpSink::Receives() const
{
    return Read([&] { return m_receives; });
}

std::string RecordingHttpSink::ReceivedText() const
{
    std::string text;
    for (const auto& piece : Receives())
        text += piece;
    return text;
}

std::vector<int> RecordingHttpSink::Disconnects() const
{
    return Read([&] { return m_disconnects; });
}

bool RecordingHttpSink::WaitSendReady(int inCount, int inMaxMs) const
{
    // The waits ask for at least the count since the sink was made, so reports that came earlier
    // satisfy them at once.
    return WaitFor([&] { return m_sendReady >= inCount; }, inMaxMs);
}

bool RecordingHttpSink::WaitConnects(size_t inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_connects.size() >= inCount; }, inMaxMs);
}

bool RecordingHttpSink::WaitReceives(size_t inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_receives.size() >= inCount; }, inMaxMs);
}

bool RecordingHttpSink::WaitDisconnects(size_t inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_disconnects.size() >= inCount; }, inMaxMs);
}

bool RecordingHttpSink::WaitReceivedBytes(size_t inBytes, int inMaxMs) const
{
    // Adds up the pieces, so the split of the body doesn't matter. The predicate already runs
    // under the lock and must read m_receives directly: Receives() would lock the same mutex
    // again.
    return WaitFor(
        [&] {
            size_t n = 0;
            for (const auto& piece : m_receives)
                n += piece.size();
            return n >= inBytes;
        },
        inMaxMs);
}

void ClientRigBase::Release()
{
    // Clearing m_client makes a second call harmless, as when a test releases early and the
    // destructor calls this again.
    Run([&] {
        if (m_client) {
            m_client->Disconnect(0);
            m_client = nullptr;
        }
        return 0;
    });
}

int ClientRigBase::Open()
{
    return Run([&] { return m_client->AsyncOpen(&m_sink); });
}

std::string HttpClientRig::RequestHead() const
{
    std::string head;
    // Run hands back only an int, so the text leaves the client's thread through the captured
    // string.
    m_thread->Run([&] {
        head = Client()->GetRequestHeader().Flatten();
        return 0;
    });
    return head;
}

}  // namespace hvtest
