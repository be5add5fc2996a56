// Bytes of a TP stream over TCP in arbitrary pieces into an open client: the
// parser must never fault, never hand out more payload than it was given, and
// never a payload above the peer bound; after it ended the connection it
// takes nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "logwrapper.h"
#include "resultcode.h"
#include "tpimp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CLogWrapper::Instance()->SetSink([](int, const char*) {});
    return 0;
}

namespace {

// Takes everything it is given.
class SwallowTransport : public ITransport, public CReferenceControlT<CMutexWrapper> {
public:
    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int OpenWithSink(ITransportSink*) override { return RV_OK; }
    ITransportSink* GetSink() override { return nullptr; }
    int SendData(CDataPackage& inData) override { return inData.AdvancePackageReadPtr(inData.GetPackageLength()); }
    int SendDataByUDP(CDataPackage& inData, int, int, uint8_t) override { return SendData(inData); }
    int SetOption(uint32_t, void*) override { return RV_ERROR_INVALID_ARG; }
    int GetOption(uint32_t, void*) override { return RV_ERROR_INVALID_ARG; }
    int Disconnect(int) override { return RV_OK; }
};

class CountingSink : public ITransportSink {
public:
    void OnReceive(CDataPackage& inData, ITransport*) override
    {
        const uint32_t len = inData.GetPackageLength();
        if (len == 0 || len > TP_MAX_PEER_DATA_LEN)
            abort();
        m_bytes += len;
    }
    void OnSend(ITransport*) override {}
    void OnDisconnect(int, ITransport*) override { ++m_disconnects; }
    size_t m_bytes = 0;
    int m_disconnects = 0;
};

// A client already past its handshake; the response would need a network thread.
class OpenClient : public CTcpTPClient {
public:
    OpenClient() : CTcpTPClient(nullptr, nullptr, "id") {}
    void Open(ITransport* inLower)
    {
        m_lowerTransport = inLower;
        m_status = STATUS_OPEN;
    }
    void OnRecvConnResp() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CSmartPointer<SwallowTransport> lower(new SwallowTransport());
    CountingSink sink;
    OpenClient* client = new OpenClient();
    // Held here so that no deferred deletion is ever needed.
    client->AddReference();
    client->Open(lower.Get());
    client->OpenWithSink(&sink);
    // The first byte seeds the piece lengths.
    uint32_t state = data[0] | 1u;
    size_t pos = 1;
    while (pos < size) {
        state = state * 1103515245u + 12345u;
        size_t piece = 1 + (state >> 16) % 64;
        if (piece > size - pos)
            piece = size - pos;
        CDataPackage packet(static_cast<uint32_t>(piece), data + pos, 0, static_cast<uint32_t>(piece));
        client->OnReceive(packet, lower.Get());
        pos += piece;
    }
    if (sink.m_bytes > size || sink.m_disconnects > 1)
        abort();
    client->Disconnect(0);
    delete client;
    return 0;
}
