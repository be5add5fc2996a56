// The connection side shared by HTTP clients: the request and response
// heads, buffered sending over the connected transport and the hand-over of
// received bytes to the protocol parser of the derived class.
#ifndef HALVIC_PLATFORM_HTTPBASE_H
#define HALVIC_PLATFORM_HTTPBASE_H

#include <cstdint>

#include "datapackage.h"
#include "httpheadermgr.h"
#include "ihttpclient.h"
#include "refctltimerdelete.h"
#include "transport.h"

class CHttpBase : public ITransportSink, public CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper> {
public:
    // Unsent bytes kept before the user is told to wait.
    static constexpr int kDefaultMaxPendingLength = 1048576;

    explicit CHttpBase(IHttpClient* inTransportId);
    ~CHttpBase() override;

    // ITransportSink, from the connected transport.
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    // The parser's report that the current response is complete.
    virtual void OnResponseComplete();

    CHttpRequestHeaderMgr& GetRequestHeader() { return m_requestHeader; }
    CHttpResponseHeaderMgr& GetResponseHeaderMgr() { return m_responseHeader; }

protected:
    // Parses a received block: 0 when something was delivered, RV_ERROR_PARTIAL_DATA when
    // more bytes are needed, any other code ends the connection.
    virtual int ParserHttpProtocol_t(CDataPackage& inData) = 0;
    // Ends the connection without telling the sink.
    virtual void CloseTransport(int inReason);
    // Sends through the transport, buffering what it does not take.
    int SendData_i(CDataPackage& inData);

    CHttpRequestHeaderMgr m_requestHeader;
    CHttpResponseHeaderMgr m_responseHeader;
    IHttpClient* m_transportId;
    IHttpClientSink* m_sink = nullptr;
    CSmartPointer<ITransport> m_transport;
    uint8_t m_bSendHead = 1;
    CDataPackage* m_pendingData = nullptr;
    int m_maxPendingLength = kDefaultMaxPendingLength;
    uint8_t m_bNoContentLength = 0;
    uint8_t m_bNeedOnSend = 0;
    uint8_t m_bHeadOnce = 0;
    uint8_t m_bResponseComplete = 0;
    // Counts the times the user let go of the sink (Disconnect, hand-over),
    // so that a sink that left during a callback is not called again.
    uint32_t m_sinkDetachCount = 0;
};

#endif
