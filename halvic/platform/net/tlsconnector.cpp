// TLS client connections over the core's transports, with OpenSSL's memory
// BIOs: ciphertext from the lower transport is written into the session's
// read BIO, and whatever the session writes into its write BIO goes out
// through the lower transport. The session never touches a socket itself,
// so the reactor, the thread proxies and the send-blocking rules of the
// transports below stay as they are.
#include "tlsconnector.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cryptorandom.h"
#include "logwrapper.h"
#include "timerwrapper.h"
#include "transport.h"
#include "util.h"

namespace {

// A plaintext chunk handed to the sink at most.
constexpr int kReadChunk = 16 * 1024;

std::string OpenSslErrors()
{
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof(buf));
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text;
}

bool IsIpLiteral(const std::string& inName)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, inName.c_str(), buf) == 1 || inet_pton(AF_INET6, inName.c_str(), buf) == 1;
}

// The CA file of the configuration, read at each connection so that a changed
// file takes effect without a restart.
std::string ConfiguredCaFile()
{
    char value[1024] = {0};
    GetProfileString("general", "CAFile", value, sizeof(value));
    return value;
}

// One client context per CA file (the empty name: the system store only),
// kept for the life of the process.
SSL_CTX* ClientContext(const std::string& inCaFile)
{
    struct FreeContext {
        void operator()(SSL_CTX* inCtx) const { SSL_CTX_free(inCtx); }
    };
    InitOpenSsl();
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<SSL_CTX, FreeContext>> contexts;
    std::lock_guard<std::mutex> guard(lock);
    auto it = contexts.find(inCaFile);
    if (it != contexts.end())
        return it->second.get();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        UC_ERROR_TRACE("TLS, cannot create a context: " << OpenSslErrors());
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(ctx) != 1)
        UC_WARNING_TRACE("TLS, the system CA store is not usable: " << OpenSslErrors());
    if (!inCaFile.empty() && SSL_CTX_load_verify_locations(ctx, inCaFile.c_str(), nullptr) != 1) {
        // A configured CA that cannot be read must not silently fall back.
        UC_ERROR_TRACE("TLS, cannot read the CA file " << inCaFile << ": " << OpenSslErrors());
        SSL_CTX_free(ctx);
        return nullptr;
    }
    contexts.emplace(inCaFile, std::unique_ptr<SSL_CTX, FreeContext>(ctx));
    return ctx;
}

class CTlsConnector;

// The plaintext transport of one TLS session over a lower transport.
class CTlsTransport : public ITransport,
                      public ITransportSink,
                      public CTimerWrapperSink,
                      public CReferenceControlT<CMutexWrapper> {
public:
    CTlsTransport(ITransport* inLower, CTlsConnector* inConnector) : m_lower(inLower), m_connector(inConnector)
    {
        m_lower->AddReference();
    }

    ~CTlsTransport() override
    {
        if (m_lower) {
            m_lower->Disconnect(0);
            m_lower->ReleaseReference();
        }
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_pending)
            m_pending->DestroyPackage();
    }

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }

    // Opens the lower transport and sends the client hello; the connector
    // hears of the outcome through HandshakeDone.
    int StartHandshake(SSL_CTX* inCtx, const std::string& inHostName)
    {
        m_ssl = SSL_new(inCtx);
        if (!m_ssl)
            return RV_ERROR_NETWORK_TLS_FAILURE;
        BIO* rbio = BIO_new(BIO_s_mem());
        BIO* wbio = BIO_new(BIO_s_mem());
        if (!rbio || !wbio) {
            BIO_free(rbio);
            BIO_free(wbio);
            return RV_ERROR_NETWORK_TLS_FAILURE;
        }
        SSL_set_bio(m_ssl, rbio, wbio);
        SSL_set_connect_state(m_ssl);
        if (IsIpLiteral(inHostName)) {
            if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), inHostName.c_str()) != 1)
                return RV_ERROR_NETWORK_TLS_FAILURE;
        } else {
            if (SSL_set1_host(m_ssl, inHostName.c_str()) != 1 ||
                SSL_set_tlsext_host_name(m_ssl, inHostName.c_str()) != 1)
                return RV_ERROR_NETWORK_TLS_FAILURE;
        }
        int rv = m_lower->OpenWithSink(this);
        if (rv != RV_OK)
            return rv;
        return Handshake();
    }

    // Forgets the connector (cancelled or reported) and closes everything.
    void Abandon()
    {
        m_connector = nullptr;
        CloseLower(0);
    }

    // The connector has handed the transport to its caller.
    void DetachConnector() { m_connector = nullptr; }

    // ITransport
    int OpenWithSink(ITransportSink* inSink) override
    {
        if (!inSink)
            return RV_ERROR_INVALID_ARG;
        m_sink = inSink;
        // Bytes that came with the end of the handshake, or the end of the
        // connection, are handed over from the loop, not from inside this call.
        if (m_established)
            m_readTimer.Schedule(this, CTimeValueWrapper(0, 0), 1);
        return RV_OK;
    }
    ITransportSink* GetSink() override { return m_sink; }

    int SendData(CDataPackage& inData) override
    {
        if (!m_lower || !m_established)
            return RV_ERROR_NOT_READY;
        if (m_pending) {
            // The lower transport still holds ciphertext back: the caller
            // keeps its package and hears OnSend once it has drained.
            m_needOnSend = true;
            return RV_ERROR_PARTIAL_DATA;
        }
        for (CDataPackage* block = &inData; block; block = block->GetNext()) {
            const uint32_t length = block->GetTopLevelLength();
            if (length == 0)
                continue;
            if (SSL_write(m_ssl, block->GetReadPtr(), static_cast<int>(length)) <= 0) {
                UC_WARNING_TRACE("CTlsTransport::SendData, encryption failed: " << OpenSslErrors()
                                                                                 << " this=" << this);
                return RV_ERROR_NETWORK_TLS_FAILURE;
            }
        }
        inData.AdvancePackageReadPtr(inData.GetPackageLength());
        FlushOut();
        return RV_OK;
    }

    int SendDataByUDP(CDataPackage& inData, int, int, uint8_t) override { return SendData(inData); }

    int SetOption(uint32_t inCommand, void* inArg) override
    {
        return m_lower ? m_lower->SetOption(inCommand, inArg) : RV_ERROR_NOT_READY;
    }

    int GetOption(uint32_t inCommand, void* outArg) override
    {
        if (!outArg)
            return RV_ERROR_INVALID_ARG;
        if (inCommand == TP_OPT_LOWER_TRANSPORT) {
            *static_cast<ITransport**>(outArg) = m_lower;
            return m_lower ? RV_OK : RV_ERROR_NOT_READY;
        }
        return m_lower ? m_lower->GetOption(inCommand, outArg) : RV_ERROR_NOT_READY;
    }

    int Disconnect(int inReason) override
    {
        m_sink = nullptr;
        if (m_established && m_lower) {
            SSL_shutdown(m_ssl);   // close_notify, best effort
            FlushOut();
        }
        CloseLower(inReason);
        return RV_OK;
    }

    // ITransportSink, from the lower transport
    void OnReceive(CDataPackage& inData, ITransport*) override
    {
        CSmartPointer<CTlsTransport> keep(this);
        for (CDataPackage* block = &inData; block; block = block->GetNext()) {
            const uint32_t length = block->GetTopLevelLength();
            if (length && BIO_write(SSL_get_rbio(m_ssl), block->GetReadPtr(), static_cast<int>(length)) <= 0) {
                Fail(RV_ERROR_NETWORK_TLS_FAILURE, "buffering failed");
                return;
            }
        }
        if (!m_established) {
            Handshake();
            if (!m_established)
                return;
        }
        ReadPlaintext();
    }

    void OnSend(ITransport*) override
    {
        CSmartPointer<CTlsTransport> keep(this);
        FlushOut();
        if (!m_pending && m_needOnSend && m_sink) {
            m_needOnSend = false;
            m_sink->OnSend(this);
        }
    }

    void OnDisconnect(int inReason, ITransport*) override
    {
        CSmartPointer<CTlsTransport> keep(this);
        if (m_lower) {
            m_lower->ReleaseReference();
            m_lower = nullptr;
        }
        if (!m_established) {
            UC_WARNING_TRACE("CTlsTransport, the peer closed during the handshake, reason=" << inReason
                                                                                          << " this=" << this);
            ReportHandshake(RV_ERROR_NETWORK_TLS_FAILURE);
            return;
        }
        // What the session already holds still goes to the sink first.
        m_connectionEnded = true;
        m_closedReason = inReason;
        ReadPlaintext();
    }

private:
    // Drives the handshake as far as the bytes received allow.
    int Handshake()
    {
        int rv = SSL_do_handshake(m_ssl);
        FlushOut();
        if (rv == 1) {
            m_established = true;
            ReportHandshake(RV_OK);
            return RV_OK;
        }
        int error = SSL_get_error(m_ssl, rv);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            return RV_OK;
        long verify = SSL_get_verify_result(m_ssl);
        if (verify != X509_V_OK)
            UC_WARNING_TRACE("CTlsTransport, certificate refused: " << X509_verify_cert_error_string(verify)
                                                                    << " this=" << this);
        else
            UC_WARNING_TRACE("CTlsTransport, handshake failed: " << OpenSslErrors() << " this=" << this);
        ERR_clear_error();
        CloseLower(0);
        ReportHandshake(RV_ERROR_NETWORK_TLS_FAILURE);
        return RV_ERROR_NETWORK_TLS_FAILURE;
    }

    void ReportHandshake(int inResult);

    void OnTimer(CTimerWrapper*) override
    {
        CSmartPointer<CTlsTransport> keep(this);
        ReadPlaintext();
    }

    void ReadPlaintext()
    {
        // Without a sink the bytes wait in the session, as they would in a
        // socket's buffer, until someone opens the transport; so does the
        // news that the connection is gone.
        while (m_ssl && m_sink) {
            CDataPackage chunk(kReadChunk);
            int n = SSL_read(m_ssl, chunk.GetTopLevelWritePtr(), kReadChunk);
            if (n > 0) {
                chunk.AdvanceTopLevelWritePtr(static_cast<uint32_t>(n));
                m_sink->OnReceive(chunk, this);
                continue;
            }
            int error = SSL_get_error(m_ssl, n);
            FlushOut();   // post-handshake messages (tickets, key updates)
            if (error == SSL_ERROR_WANT_READ) {
                if (m_connectionEnded)
                    ReportDisconnect(m_closedReason);
                return;
            }
            if (error == SSL_ERROR_ZERO_RETURN) {
                Fail(RV_ERROR_NETWORK_CONNECT_ERROR, "the peer closed the session");
                return;
            }
            Fail(RV_ERROR_NETWORK_TLS_FAILURE, "decryption failed");
            return;
        }
    }

    // Sends what the session wrote, keeping back what the lower transport
    // does not take yet; nothing newer goes out before it.
    void FlushOut()
    {
        if (!m_lower)
            return;
        if (m_pending && !SendPending())
            return;
        BIO* wbio = SSL_get_wbio(m_ssl);
        while (m_lower && BIO_ctrl_pending(wbio) > 0) {
            const int available = static_cast<int>(BIO_ctrl_pending(wbio));
            CDataPackage out(static_cast<uint32_t>(available));
            const int n = BIO_read(wbio, out.GetTopLevelWritePtr(), available);
            if (n <= 0)
                return;
            out.AdvanceTopLevelWritePtr(static_cast<uint32_t>(n));
            const int rv = m_lower->SendData(out);
            if (rv == RV_OK)
                continue;
            if (rv == RV_ERROR_PARTIAL_DATA) {
                m_pending = out.DuplicatePackage();   // only the rest is left in it
                return;
            }
            Fail(rv, "the lower transport refused data");
            return;
        }
    }

    // True when the held-back ciphertext has gone out.
    bool SendPending()
    {
        const int rv = m_lower->SendData(*m_pending);
        if (rv == RV_ERROR_PARTIAL_DATA && m_pending->GetPackageLength() > 0)
            return false;
        m_pending->DestroyPackage();
        m_pending = nullptr;
        if (rv != RV_OK && rv != RV_ERROR_PARTIAL_DATA) {
            Fail(rv, "the lower transport refused data");
            return false;
        }
        return true;
    }

    void Fail(int inReason, const char* inWhy)
    {
        UC_WARNING_TRACE("CTlsTransport, " << inWhy << ", reason=" << inReason << " this=" << this);
        ERR_clear_error();
        CloseLower(inReason);
        if (!m_established) {
            ReportHandshake(RV_ERROR_NETWORK_TLS_FAILURE);
            return;
        }
        m_connectionEnded = true;
        m_closedReason = inReason;
        ReportDisconnect(inReason);
    }

    // Tells the sink once; without a sink yet, the sink that opens the
    // transport later hears it.
    void ReportDisconnect(int inReason)
    {
        ITransportSink* sink = m_sink;
        if (!sink)
            return;
        m_sink = nullptr;
        m_connectionEnded = false;
        sink->OnDisconnect(inReason, this);
    }

    void CloseLower(int inReason)
    {
        if (!m_lower)
            return;
        ITransport* lower = m_lower;
        m_lower = nullptr;
        lower->Disconnect(inReason);
        lower->ReleaseReference();
    }

    ITransport* m_lower = nullptr;
    CTlsConnector* m_connector = nullptr;
    ITransportSink* m_sink = nullptr;
    SSL* m_ssl = nullptr;
    CDataPackage* m_pending = nullptr;
    CTimerWrapper m_readTimer;
    bool m_connectionEnded = false;   // the sink is still to hear it, with this reason:
    int m_closedReason = 0;
    bool m_established = false;
    bool m_needOnSend = false;
};

class CTlsConnector : public IConnector,
                      public IAcceptorConnectorSink,
                      public CTimerWrapperSink,
                      public CReferenceControlT<CMutexWrapper> {
public:
    CTlsConnector(IConnector* inTcp, std::string inHostName) : m_tcp(inTcp), m_hostName(std::move(inHostName))
    {
        m_tcp->AddReference();
    }

    ~CTlsConnector() override
    {
        Close();
        m_tcp->ReleaseReference();
    }

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int IsConnector() override { return 1; }

    int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId, const CNetAddress* inLocalAddr) override
    {
        if (!inSink)
            return RV_ERROR_INVALID_ARG;
        Close();
        m_sink = inSink;
        m_hasTimeout = inTimeout != nullptr;
        if (inTimeout)
            m_timeout = *inTimeout;
        return m_tcp->AsyncConnect(this, inPeer, inTimeout, inMulticastId, inLocalAddr);
    }

    int CancelConnect() override
    {
        m_sink = nullptr;
        m_tcp->CancelConnect();
        Close();
        return RV_OK;
    }

    // The TCP connection is up (or failed): start the handshake on it.
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId*) override
    {
        CSmartPointer<CTlsConnector> keep(this);
        if (inResult != RV_OK || !inTransport) {
            Report(inResult != RV_OK ? inResult : RV_ERROR_NETWORK_CONNECT_ERROR, nullptr);
            return;
        }
        SSL_CTX* ctx = ClientContext(ConfiguredCaFile());
        if (!ctx) {
            inTransport->Disconnect(0);
            Report(RV_ERROR_NETWORK_TLS_FAILURE, nullptr);
            return;
        }
        m_tls = new CTlsTransport(inTransport, this);
        m_tls->AddReference();
        // The handshake gets the caller's timeout again, counted from now.
        if (m_hasTimeout)
            m_timer.Schedule(this, m_timeout, 1);
        int rv = m_tls->StartHandshake(ctx, m_hostName);
        if (rv != RV_OK && m_tls)
            HandshakeDone(rv);
    }

    void OnTimer(CTimerWrapper*) override
    {
        CSmartPointer<CTlsConnector> keep(this);
        UC_WARNING_TRACE("CTlsConnector, handshake timed out, host=" << m_hostName << " this=" << this);
        Report(RV_ERROR_NETWORK_CONNECT_TIMEOUT, nullptr);
    }

    void HandshakeDone(int inResult)
    {
        CSmartPointer<CTlsConnector> keep(this);
        if (!m_tls)
            return;
        if (inResult != RV_OK) {
            Report(inResult, nullptr);
            return;
        }
        m_timer.Cancel();
        CTlsTransport* tls = m_tls;
        m_tls = nullptr;   // now the caller's
        IAcceptorConnectorSink* sink = m_sink;
        m_sink = nullptr;
        tls->DetachConnector();
        if (sink)
            sink->OnConnectIndication(RV_OK, tls, this);
        tls->ReleaseReference();
    }

private:
    void Report(int inResult, ITransport* inTransport)
    {
        IAcceptorConnectorSink* sink = m_sink;
        m_sink = nullptr;
        Close();
        if (sink)
            sink->OnConnectIndication(inResult, inTransport, this);
    }

    void Close()
    {
        m_timer.Cancel();
        if (m_tls) {
            CTlsTransport* tls = m_tls;
            m_tls = nullptr;
            tls->Abandon();
            tls->ReleaseReference();
        }
    }

    IConnector* m_tcp;
    std::string m_hostName;
    IAcceptorConnectorSink* m_sink = nullptr;
    CTlsTransport* m_tls = nullptr;
    CTimerWrapper m_timer;
    CTimeValueWrapper m_timeout;
    bool m_hasTimeout = false;
};

void CTlsTransport::ReportHandshake(int inResult)
{
    CTlsConnector* connector = m_connector;
    if (!connector)
        return;
    if (inResult != RV_OK)
        m_connector = nullptr;
    connector->HandshakeDone(inResult);
}

}  // namespace

int CreateTlsConnector(IConnector* inTcpConnector, const std::string& inHostName, IConnector*& outConnector)
{
    UC_ASSERTE(outConnector == nullptr);
    if (!inTcpConnector || inHostName.empty())
        return RV_ERROR_INVALID_ARG;
    outConnector = new CTlsConnector(inTcpConnector, inHostName);
    outConnector->AddReference();
    return RV_OK;
}
