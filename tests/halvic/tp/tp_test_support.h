// Helpers of the TP tests: a recording lower transport standing for a TCP
// connection or a UDP socket, a recording sink, TP clients made through a
// TP connector over a scripted base connector, PDU bytes, and a seeded
// in-process datagram relay that drops, duplicates and reorders both ways.
// Everything runs on the default network thread (RunOnNet) under a manual
// clock, so timers fire only when a test moves the clock.
#ifndef TESTS_HALVIC_TP_TP_TEST_SUPPORT_H
#define TESTS_HALVIC_TP_TP_TEST_SUPPORT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scripted_byte_peer.h"
#include "test_connector_support.h"
#include "timesource.h"
#include "tpimp.h"
#include "tpudp.h"

namespace hvtest {

// A lower transport that records what goes down. As a stream it consumes
// what it takes and, with a budget, takes only that many bytes (then 10013);
// as a datagram socket it takes a package whole without consuming it.
class FakeLowerTransport : public ITransport, public CReferenceControlT<CMutexWrapper> {
public:
    explicit FakeLowerTransport(bool inDatagram = false, std::vector<std::string>* inEvents = nullptr)
        : m_datagram(inDatagram), m_events(inEvents)
    {
    }
    ~FakeLowerTransport() override;

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int OpenWithSink(ITransportSink* inSink) override;
    ITransportSink* GetSink() override { return m_sink; }
    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int, int, uint8_t) override { return SendData(inData); }
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;
    int Disconnect(int inReason) override;

    // Every send as it went down (one string per datagram or piece).
    std::vector<std::string> m_sent;
    std::string AllSent() const;
    void ClearSent() { m_sent.clear(); }
    // Bytes a stream still takes before refusing; -1 without limit.
    int64_t m_budget = -1;
    std::vector<int> m_disconnects;
    std::vector<uint32_t> m_setOptions;
    // When set, every send goes here instead (the relay).
    std::function<void(const std::string&)> m_onSend;

private:
    bool m_datagram;
    std::vector<std::string>* m_events;
    ITransportSink* m_sink = nullptr;
};

// Collects what a TP endpoint reports to its user (on the endpoint's thread).
class TpSink : public ITransportSink {
public:
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    std::vector<std::string> m_received;
    std::vector<ITransport*> m_receiveTransports;
    int m_sends = 0;
    std::vector<int> m_disconnects;
    // Runs after each OnReceive was recorded.
    std::function<void()> m_onReceive;
};

// Hands the bytes to the endpoint as its lower transport would.
void Feed(CTPBase* inEndpoint, ITransport* inLower, const std::string& inBytes);
// A package over a copy of the bytes.
std::unique_ptr<CDataPackage> Package(const std::string& inBytes);
// The bytes of a PDU encoder's output.
std::string Encoded(const std::function<void(CDataPackage&)>& inEncode, uint32_t inSize);
// Little-endian bytes of a 32-bit value.
std::string Le32(uint32_t inValue);
std::string Le16(uint16_t inValue);
// n bytes of a pattern that depends on the seed.
std::string Payload(size_t inSize, uint32_t inSeed = 1);

// A TP client of the given class made by a TP connector over a scripted base
// connector, on the default network thread; Connect reports the base
// connect with the given lower transport.
template <class ClientType>
class TpClientRig {
public:
    TpClientRig(const std::string& inMulticastId = "room-1")
    {
        RunOnNet([&] {
            m_base = new ScriptedConnector();
            m_connector = new CTPConnectorT<ClientType>(0x10001, m_base.Get());
            m_connector->AsyncConnect(&m_connectSink, CNetAddress("127.0.0.1", 9), nullptr, inMulticastId, nullptr);
            m_client = m_connector->GetClient();
            return 0;
        });
    }
    ~TpClientRig()
    {
        RunOnNet([&] {
            if (m_client)
                m_client->Disconnect(0);
            m_client = nullptr;
            m_connector = nullptr;
            m_base = nullptr;
            m_connectSink.Clear();
            return 0;
        });
        FlushTimers(NetThread());
    }
    // On the network thread.
    void Connect(int inResult, ITransport* inLower) { m_base->Report(inResult, inLower); }

    RecordingConnectSink m_connectSink;
    CSmartPointer<ScriptedConnector> m_base;
    CSmartPointer<CTPConnectorT<ClientType>> m_connector;
    CSmartPointer<ClientType> m_client;
};

// Moves the manual clock in steps and lets the network thread run its due
// timers after each.
void AdvanceNet(CScopedManualTime& ioClock, int64_t inTotalMs, int64_t inStepMs);

// Datagrams between two endpoints, delivered only when the test pumps them:
// each direction drops, duplicates and reorders with its seeded generator.
struct RelayFaults {
    double drop = 0;
    double duplicate = 0;
    double reorder = 0;
};

class DatagramRelay {
public:
    explicit DatagramRelay(uint32_t inSeed, RelayFaults inFaults = RelayFaults());

    // Lower transports for the two ends (hold them while the ends live).
    CSmartPointer<FakeLowerTransport> m_toServer;  // the client's lower transport
    CSmartPointer<FakeLowerTransport> m_toClient;  // the server's lower transport
    ITransportSink* m_client = nullptr;
    ITransportSink* m_server = nullptr;
    // Drops every datagram for which it answers true (both directions).
    std::function<bool(bool inToServer, const std::string& inDatagram)> m_dropIf;
    // Delivers what is queued, in the relay's order (network thread).
    int Pump();
    uint32_t Seed() const { return m_seed; }
    void SetFaults(RelayFaults inFaults) { m_faults = inFaults; }
    size_t Queued() const { return m_queue.size(); }

private:
    struct Datagram {
        bool toServer;
        std::string bytes;
    };
    void Queue(bool inToServer, const std::string& inBytes);

    uint32_t m_seed;
    RelayFaults m_faults;
    std::mt19937 m_random;
    std::deque<Datagram> m_queue;
};

// The passive end of the UDP tests: answers connect requests and opens.
// A client and the test server joined by a relay, on the default network
// thread; Open runs the handshake (moving the clock for repeated requests).
class UdpPair {
public:
    explicit UdpPair(uint32_t inSeed, RelayFaults inFaults = RelayFaults());
    ~UdpPair();
    // false when the handshake did not finish within the bound.
    bool Open(CScopedManualTime& ioClock);
    // Delivers what is queued, then moves the clock one step and lets the
    // timers run.
    void Step(CScopedManualTime& ioClock, int64_t inMs);

    DatagramRelay m_relay;
    TpClientRig<CUdpTPClient> m_rig;
    CSmartPointer<CTPUdpBase> m_server;
    TpSink m_clientSink;
    TpSink m_serverSink;
    CUdpTPClient* Client() { return m_rig.m_client.Get(); }
};

class TestUdpServer : public CTPUdpBase {
public:
    TestUdpServer(CThreadWrapper* inThread, ITransport* inLower);
    void OnRecvConnReq() override;
    int m_connReqs = 0;
};

} // namespace hvtest

#endif
