// Helpers of the proxy connector tests: a proxy connector on the network
// thread whose upper object records its reports, and a sink that reads the
// tunnel it hands over; checks of a proxied connection made from a user
// thread.
#ifndef TESTS_HALVIC_NET_PROXYCONNECTOR_TEST_SUPPORT_H
#define TESTS_HALVIC_NET_PROXYCONNECTOR_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datapackage.h"
#include "httpurl.h"
#include "proxyconnector.h"
#include "proxymanager.h"
#include "runtime_test_support.h"
#include "test_connector_support.h"
#include "threadproxytransport.h"
#include "transportimp.h"
#include "tunneltransport.h"

namespace hvtest {

struct ProxyReport {
    int result = -1;
    CSmartPointer<ITransport> transport;
    IInternalConnector* reporter = nullptr;
};

// The upper object of the proxy connector under test.
class RecordingProxyUpper {
public:
    void OnConnectIndication(int inResult, ITransport* inTransport, IInternalConnector* inReporter)
    {
        ProxyReport report;
        report.result = inResult;
        report.transport = inTransport;
        report.reporter = inReporter;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_reports.push_back(report);
        m_cv.notify_all();
    }
    bool WaitCount(size_t inCount, int inMaxMs = 10000) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_reports.size() >= inCount; });
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_reports.size();
    }
    ProxyReport At(size_t inIndex) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_reports.at(inIndex);
    }
    // Network thread: disconnects and drops the transports.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (ProxyReport& report : m_reports) {
            if (report.transport)
                report.transport->Disconnect(0);
        }
        m_reports.clear();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<ProxyReport> m_reports;
};

typedef CProxyConnectorT<RecordingProxyUpper, CTcpTransport, CTcpSocket> TestProxyConnector;

inline CSmartPointer<CHttpProxyInfo> MakeProxyInfo(const std::string& inHostAndPort, CHttpProxyInfo::PROXY_TYPE inType,
                                                   const std::string& inUser = std::string(),
                                                   const std::string& inPassword = std::string())
{
    CSmartPointer<CHttpProxyInfo> info(new CHttpProxyInfo());
    EXPECT_EQ(info->Init(inHostAndPort, inType), 0);
    if (!inUser.empty())
        info->SetUserNameAndPassword(inUser, inPassword);
    return info;
}

// A proxy connector living on the network thread.
class ProxyConnectorRig {
public:
    ProxyConnectorRig()
    {
        RunOnNet([&] {
            m_connector.reset(new TestProxyConnector(&m_upper));
            return 0;
        });
    }
    ~ProxyConnectorRig()
    {
        RunOnNet([&] {
            if (m_tunnel)
                m_tunnel->Disconnect(0);
            m_tunnel = nullptr;
            m_upper.Clear();
            m_connector.reset();
            return 0;
        });
        FlushTimers(NetThread());
    }

    // Through the proxy manager.
    int Connect(const CNetAddress& inPeer)
    {
        return RunOnNet([&] { return m_connector->Connect(inPeer); });
    }
    int ConnectVia(const CNetAddress& inPeer, CHttpProxyInfo* inProxy)
    {
        return RunOnNet([&] { return m_connector->ConnectVia(inPeer, inProxy); });
    }

    // Waits for the one report and returns it.
    ProxyReport WaitReport()
    {
        EXPECT_TRUE(m_upper.WaitCount(1));
        return m_upper.Count() > 0 ? m_upper.At(0) : ProxyReport();
    }

    // Opens the tunnel of the first report with m_data as its sink.
    void OpenTunnel()
    {
        RunOnNet([&] {
            ProxyReport report = m_upper.At(0);
            m_tunnel = report.transport;
            EXPECT_TRUE(m_tunnel);
            return m_tunnel ? m_tunnel->OpenWithSink(&m_data) : -1;
        });
    }
    int Send(const std::string& inText)
    {
        return RunOnNet([&] {
            CDataPackage package(static_cast<uint32_t>(inText.size()), inText.data(), CDataPackage::DONT_DELETE,
                                 static_cast<uint32_t>(inText.size()));
            return m_tunnel ? m_tunnel->SendData(package) : -1;
        });
    }
    // Opens the tunnel: the peer's bytes that came right behind the proxy's
    // answer are read first, then the sent text comes back from the echo
    // (either may be empty).
    void ExpectTunnelEchoes(const std::string& inEarly, const std::string& inSent)
    {
        OpenTunnel();
        if (!inEarly.empty()) {
            ASSERT_TRUE(m_data.WaitReceived(inEarly.size()));
            EXPECT_EQ(m_data.Received(), inEarly);
        }
        if (inSent.empty())
            return;
        EXPECT_EQ(Send(inSent), 0);
        ASSERT_TRUE(m_data.WaitReceived(inEarly.size() + inSent.size()));
        EXPECT_EQ(m_data.Received(), inEarly + inSent);
    }
    // Closes the tunnel opened by OpenTunnel.
    void CloseTunnel()
    {
        RunOnNet([&] {
            if (m_tunnel)
                m_tunnel->Disconnect(0);
            m_tunnel = nullptr;
            m_upper.Clear();
            return 0;
        });
    }
    // The tunnel's peer address as its transport reports it.
    CNetAddress TunnelPeer()
    {
        CNetAddress peer;
        RunOnNet([&] {
            ProxyReport report = m_upper.At(0);
            return report.transport ? report.transport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &peer) : -1;
        });
        return peer;
    }

    TestProxyConnector& Connector() { return *m_connector; }
    RecordingProxyUpper m_upper;
    RecordingTransportSink m_data;

private:
    std::unique_ptr<TestProxyConnector> m_connector;
    CSmartPointer<ITransport> m_tunnel;
};

// A proxied connection asked for from the user's thread: the one indication
// is a success on that thread, behind a thread-proxy transport.
inline Indication ExpectProxiedIndication(const TaskThread& inUser, RecordingConnectSink& inSink)
{
    EXPECT_TRUE(inSink.WaitCount(1));
    if (inSink.Count() < 1)
        return Indication();
    Indication ind = inSink.At(0);
    EXPECT_EQ(ind.result, 0);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(ind.thread, inUser.Get()->GetId()));
    EXPECT_NE(dynamic_cast<CThreadProxyTransport*>(ind.transport.Get()), nullptr);
    return ind;
}

// Opens the indicated transport with `ioData` inside the indication, as the
// core's users do: the peer's first bytes may follow the indication at once,
// and reach the user's thread only for a transport that has its sink.
inline std::function<void(const Indication&)> OpenWithSinkOnIndication(RecordingTransportSink& ioData)
{
    return [&ioData](const Indication& inInd) {
        if (inInd.transport) {
            EXPECT_EQ(inInd.transport->OpenWithSink(&ioData), 0);
        }
    };
}

// On the user's thread: sends the text through the indication's transport
// (opened with `ioData` by OpenWithSinkOnIndication), waits until the
// expected bytes have arrived, then disconnects and drops it.
inline void ExpectRoundTripOn(const TaskThread& inUser, Indication& ioInd, RecordingTransportSink& ioData,
                              const std::string& inSent, const std::string& inExpected)
{
    if (!ioInd.transport) {
        ADD_FAILURE() << "no transport";
        return;
    }
    inUser.Run([&] {
        CDataPackage package(static_cast<uint32_t>(inSent.size()), inSent.data(), CDataPackage::DONT_DELETE,
                             static_cast<uint32_t>(inSent.size()));
        return ioInd.transport->SendData(package);
    });
    EXPECT_TRUE(ioData.WaitReceived(inExpected.size()));
    EXPECT_EQ(ioData.Received(), inExpected);
    inUser.Run([&] {
        ioInd.transport->Disconnect(0);
        ioInd.transport = nullptr;
        return 0;
    });
}

}  // namespace hvtest

#endif
