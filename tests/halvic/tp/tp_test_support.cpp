/*
 * Gives the TP tests a network they control: bytes an endpoint sends go to a fake lower transport,
 * which records them or passes them to the relay's queue. Pumping the relay calls OnReceive on the
 * other end, and the sinks store what the endpoints report. UdpPair wires a client and a server to
 * one relay; Open must succeed before a test sends data. Relay, sinks and endpoints have no locks
 * of their own here, so tests touch them inside RunOnNet. Time moves only through the manual
 * clock, followed by KickNet.
 */
#include "tp_test_support.h"

#include <algorithm>

#include "acereactorthread.h"

namespace hvtest {

// m_events belongs to the test and must outlive this transport, because the destructor still
// writes to it.
FakeLowerTransport::~FakeLowerTransport()
{
    if (m_events)
        m_events->push_back("lower destroyed");
}

int FakeLowerTransport::OpenWithSink(ITransportSink* inSink)
{
    m_sink = inSink;
    return RV_OK;
}

int FakeLowerTransport::SendData(CDataPackage& inData)
{
    // m_onSend is consulted in datagram mode alone; a stream records into m_sent regardless.
    if (m_datagram) {
        const std::string bytes = inData.FlattenPackage();
        if (m_onSend)
            m_onSend(bytes);
        else
            m_sent.push_back(bytes);
        return RV_OK;
    }
    const uint32_t len = inData.GetPackageLength();
    uint32_t take = len;
    // With a budget of 5 and a package of 8, five bytes are taken, the budget drops to 0 and the
    // result is partial. The next send then takes nothing and records nothing.
    if (m_budget >= 0)
        take = static_cast<uint32_t>(std::min<int64_t>(m_budget, len));
    if (take > 0) {
        std::string bytes(take, '\0');
        inData.Read(bytes.data(), take);
        m_sent.push_back(bytes);
        if (m_budget >= 0)
            m_budget -= take;
    }
    return take == len ? RV_OK : RV_ERROR_PARTIAL_DATA;
}

std::string FakeLowerTransport::AllSent() const
{
    std::string all;
    for (const std::string& piece : m_sent)
        all += piece;
    return all;
}

int FakeLowerTransport::SetOption(uint32_t inCommand, void* inArg)
{
    m_setOptions.push_back(inCommand);
    if (inCommand == TP_OPT_BIND_THREAD) {
        // As a socket transport does: the layers' messages run on the new thread.
        CTransportThreadInfo* info = static_cast<CTransportThreadInfo*>(inArg);
        // Posts from the back of the list to the front, so the message at the back runs first.
        // Clearing the list afterwards keeps the same messages from being posted twice.
        for (auto it = info->m_msgList.rbegin(); it != info->m_msgList.rend(); ++it)
            info->m_thread->GetMsgQueue()->Post(*it);
        info->m_msgList.clear();
    }
    return RV_OK;
}

int FakeLowerTransport::GetOption(uint32_t inCommand, void* outArg)
{
    if (inCommand == TP_OPT_TRANSPORT_PEER_ADDR) {
        *static_cast<CNetAddress*>(outArg) = CNetAddress("127.0.0.1", 4000);
        return RV_OK;
    }
    return RV_ERROR_INVALID_ARG;
}

int FakeLowerTransport::Disconnect(int inReason)
{
    m_disconnects.push_back(inReason);
    if (m_events)
        m_events->push_back("lower Disconnect " + std::to_string(inReason));
    return RV_OK;
}

void TpSink::OnReceive(CDataPackage& inData, ITransport* inTransport)
{
    // Recorded before the hook runs, so a hook that closes the endpoint still leaves this message
    // in the list. Both vectors share one index.
    m_received.push_back(inData.FlattenPackage());
    m_receiveTransports.push_back(inTransport);
    if (m_onReceive)
        m_onReceive();
}

void TpSink::OnSend(ITransport* /*inTransport*/)
{
    ++m_sends;
}

void TpSink::OnDisconnect(int inReason, ITransport* /*inTransport*/)
{
    m_disconnects.push_back(inReason);
}

// Bypasses the relay and its faults. The call is synchronous, so its effects can be checked on the
// next line.
void Feed(CTPBase* inEndpoint, ITransport* inLower, const std::string& inBytes)
{
    CDataPackage packet(static_cast<uint32_t>(inBytes.size()), inBytes.data(), 0, static_cast<uint32_t>(inBytes.size()));
    inEndpoint->OnReceive(packet, inLower);
}

std::unique_ptr<CDataPackage> Package(const std::string& inBytes)
{
    return std::make_unique<CDataPackage>(static_cast<uint32_t>(inBytes.size()), inBytes.data(),
                                          CDataPackage::OWN_MEMORY, static_cast<uint32_t>(inBytes.size()));
}

std::string Encoded(const std::function<void(CDataPackage&)>& inEncode, uint32_t inSize)
{
    CDataPackage* packet = TPNewPackage(inSize);
    inEncode(*packet);
    // The bytes are copied out before DestroyPackage ends the package.
    std::string bytes = packet->FlattenPackage();
    packet->DestroyPackage();
    return bytes;
}

std::string Le32(uint32_t inValue)
{
    return std::string(reinterpret_cast<const char*>(&inValue), 4);
}

std::string Le16(uint16_t inValue)
{
    return std::string(reinterpret_cast<const char*>(&inValue), 2);
}

// The i >> 8 term breaks the 256-byte period of i * 31: with seed 1, byte 0 is 7 and byte 256 is
// 8. Misplaced blocks therefore show.
std::string Payload(size_t inSize, uint32_t inSeed)
{
    std::string bytes(inSize, '\0');
    for (size_t i = 0; i < inSize; ++i)
        bytes[i] = static_cast<char>((i * 31 + inSeed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

void AdvanceNet(CScopedManualTime& ioClock, int64_t inTotalMs, int64_t inStepMs)
{
    for (int64_t done = 0; done < inTotalMs; done += inStepMs) {
        // The last step is shortened to hit the total: 1000 in steps of 300 gives 300, 300, 300,
        // 100. The step must be above zero or the loop would not end.
        ioClock.AdvanceMs(std::min(inStepMs, inTotalMs - done));
        KickNet();
    }
}

DatagramRelay::DatagramRelay(uint32_t inSeed, RelayFaults inFaults)
    : m_toServer(new FakeLowerTransport(true)),
      m_toClient(new FakeLowerTransport(true)),
      m_seed(inSeed),
      m_faults(inFaults),
      m_random(inSeed)
{
    m_toServer->m_onSend = [this](const std::string& bytes) { Queue(true, bytes); };
    m_toClient->m_onSend = [this](const std::string& bytes) { Queue(false, bytes); };
}

void DatagramRelay::Queue(bool inToServer, const std::string& inBytes)
{
    // The filter comes before the random draws, so a datagram it drops does not shift the seeded
    // sequence for later ones.
    if (m_dropIf && m_dropIf(inToServer, inBytes))
        return;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(m_random) < m_faults.drop)
        return;
    const int copies = chance(m_random) < m_faults.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        // Copies draw separately, so a duplicate can land far from its twin. The empty check also
        // protects size() - 1 below from wrapping.
        if (!m_queue.empty() && chance(m_random) < m_faults.reorder) {
            std::uniform_int_distribution<size_t> where(0, m_queue.size() - 1);
            m_queue.insert(m_queue.begin() + static_cast<std::ptrdiff_t>(where(m_random)), Datagram{inToServer, inBytes});
        } else {
            m_queue.push_back(Datagram{inToServer, inBytes});
        }
    }
}

int DatagramRelay::Pump()
{
    int delivered = 0;
    // Deliveries make answers, which are queued behind and pumped as well.
    while (!m_queue.empty() && delivered < 100000) {
        // Copied and popped first, because OnReceive may send and so insert into this queue.
        Datagram datagram = m_queue.front();
        m_queue.pop_front();
        ITransportSink* target = datagram.toServer ? m_server : m_client;
        // The receiver sees its own lower transport as the source, which for the server is
        // m_toClient.
        ITransport* from = datagram.toServer ? static_cast<ITransport*>(m_toClient.Get())
                                             : static_cast<ITransport*>(m_toServer.Get());
        if (!target)
            continue;
        CDataPackage packet(static_cast<uint32_t>(datagram.bytes.size()), datagram.bytes.data(), 0,
                            static_cast<uint32_t>(datagram.bytes.size()));
        target->OnReceive(packet, from);
        ++delivered;
    }
    return delivered;
}

UdpPair::UdpPair(uint32_t inSeed, RelayFaults inFaults) : m_relay(inSeed, inFaults)
{
    RunOnNet([&] {
        m_server = new TestUdpServer(NetThread(), m_relay.m_toClient.Get());
        m_server->OpenWithSink(&m_serverSink);
        m_relay.m_server = m_server.Get();
        m_relay.m_client = m_rig.m_client.Get();
        return 0;
    });
}

UdpPair::~UdpPair()
{
    RunOnNet([&] {
        // Detached first, so a later pump discards datagrams instead of reaching a closed
        // endpoint. The client is closed by m_rig, which is destroyed before m_relay.
        m_relay.m_client = nullptr;
        m_relay.m_server = nullptr;
        if (m_server)
            m_server->Disconnect(0);
        m_server = nullptr;
        return 0;
    });
}

bool UdpPair::Open(CScopedManualTime& ioClock)
{
    RunOnNet([&] {
        m_rig.Connect(0, m_relay.m_toServer.Get());
        return 0;
    });
    // 60 steps of 100 ms outlast the client's 51 requests, so a failed connect is reported within
    // the bound.
    for (int i = 0; i < 60 && m_rig.m_connectSink.Count() == 0; ++i)
        Step(ioClock, 100);
    if (m_rig.m_connectSink.Count() != 1 || m_rig.m_connectSink.At(0).result != 0)
        return false;
    RunOnNet([&] {
        Client()->OpenWithSink(&m_clientSink);
        return 0;
    });
    return true;
}

void UdpPair::Step(CScopedManualTime& ioClock, int64_t inMs)
{
    // Datagrams sent by the timers below wait in the queue until the next pump.
    RunOnNet([&] { return m_relay.Pump(); });
    ioClock.AdvanceMs(inMs);
    KickNet();
}

TestUdpServer::TestUdpServer(CThreadWrapper* inThread, ITransport* inLower) : CTPUdpBase(inThread, std::string(), true)
{
    m_lowerTransport = inLower;
    m_status = STATUS_HANDSHAKE;
}

void TestUdpServer::OnRecvConnReq()
{
    // Repeated requests are answered again, since the first response may have been lost.
    ++m_connReqs;
    CTPPduConnResp resp(7);
    CDataPackage packet(TPPduFixedSize(TP_PDU_CONN_RESP));
    resp.Encode(packet);
    SendStraight(packet);
    m_status = STATUS_OPEN;
}

} // namespace hvtest
