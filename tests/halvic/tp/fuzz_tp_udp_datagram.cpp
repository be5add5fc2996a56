// TP datagrams into an open UDP endpoint: reliable, channel, control and
// plain data PDUs in any order. The parser must never fault, must deliver no
// message above the peer bound, and must end the connection at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "logwrapper.h"
#include "resultcode.h"
#include "tpudp.h"

// Cuts the fuzzer's input into length-prefixed datagrams and feeds them to a UDP endpoint forced
// into the open state, above a lower transport that discards what it is given. The sink aborts on
// an oversized payload at once, while disconnects are only counted and checked after the last
// datagram. Logging is silenced here, before the first input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CLogWrapper::Instance()->SetSink([](int, const char*) {});
    return 0;
}

namespace {

class DatagramSink : public ITransport, public CReferenceControlT<CMutexWrapper> {
public:
    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int OpenWithSink(ITransportSink*) override { return RV_OK; }
    ITransportSink* GetSink() override { return nullptr; }
    int SendData(CDataPackage&) override { return RV_OK; }
    int SendDataByUDP(CDataPackage& inData, int, int, uint8_t) override { return SendData(inData); }
    int SetOption(uint32_t, void*) override { return RV_ERROR_INVALID_ARG; }
    int GetOption(uint32_t, void*) override { return RV_ERROR_INVALID_ARG; }
    int Disconnect(int) override { return RV_OK; }
};

class CountingSink : public ITransportSink {
public:
    void OnReceive(CDataPackage& inData, ITransport*) override
    {
        if (inData.GetPackageLength() > TP_MAX_PEER_DATA_LEN)
            abort();
    }
    void OnSend(ITransport*) override {}
    void OnDisconnect(int, ITransport*) override { ++m_disconnects; }
    int m_disconnects = 0;
};

class OpenEndpoint : public CTPUdpBase {
public:
    OpenEndpoint() : CTPUdpBase(nullptr, "id", false) {}
    void Open(ITransport* inLower)
    {
        m_lowerTransport = inLower;
        // Stands in for a handshake: the status has to be open before the first datagram reaches
        // OnReceive.
        m_status = STATUS_OPEN;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSmartPointer<DatagramSink> lower(new DatagramSink());
    CountingSink sink;
    OpenEndpoint* endpoint = new OpenEndpoint();
    // This reference is not given back, so the count cannot drop to zero while datagrams are
    // handled and the delete at the end stays valid.
    endpoint->AddReference();
    endpoint->Open(lower.Get());
    endpoint->OpenWithSink(&sink);
    // Datagrams: a length byte, then that many bytes.
    size_t pos = 0;
    while (pos < size) {
        size_t len = data[pos++];
        // A length above the remainder is cut: 200 with 5 bytes left gives a 5-byte datagram.
        if (len > size - pos)
            len = size - pos;
        // pos already moved past the length byte, so skipping still makes progress.
        if (len == 0)
            continue;
        CDataPackage packet(static_cast<uint32_t>(len), data + pos, 0, static_cast<uint32_t>(len));
        endpoint->OnReceive(packet, lower.Get());
        pos += len;
    }
    if (sink.m_disconnects > 1)
        abort();
    endpoint->Disconnect(0);
    delete endpoint;
    return 0;
}
