// Sending, buffering and receiving of the HTTP clients.
#include "httpbase.h"

#include "logwrapper.h"

CHttpBase::CHttpBase(IHttpClient* inTransportId) : m_transportId(inTransportId)
{
    if (!m_transportId)
        UC_ASSERTE_AS(UC_AT("httpbase", 20), false, "m_transportId");
}

CHttpBase::~CHttpBase()
{
    // The backlog is this object's own duplicate, so it is destroyed here.
    if (m_pendingData) {
        m_pendingData->DestroyPackage();
        m_pendingData = nullptr;
    }
}

// Only sets a flag. The client resets its parser when the next bytes arrive, so the finished
// response's status and headers stay readable until then.
void CHttpBase::OnResponseComplete()
{
    m_bResponseComplete = 1;
}

// Bytes the transport does not take at once are kept in m_pendingData, and later packages queue
// behind them so that the order on the wire holds.
int CHttpBase::SendData_i(CDataPackage& inData)
{
    if (!m_transport) {
        UC_ASSERTE_AS(UC_AT("httpbase", 53), false, "m_transport");
        return RV_ERROR_NOT_READY;
    }
    if (m_bNeedOnSend)
        return RV_ERROR_PARTIAL_DATA;
    if (m_pendingData) {
        // The limit is tested before appending, so one package may overshoot it: with a limit of
        // 100 and 80 waiting, 50 more are accepted and the next package is refused. From then on
        // sends are refused until OnSend clears m_bNeedOnSend.
        if (static_cast<int64_t>(m_pendingData->GetPackageLength()) >= m_maxPendingLength) {
            m_bNeedOnSend = 1;
            return RV_ERROR_PARTIAL_DATA;
        }
        CDataPackage* copy = inData.DuplicatePackage();
        if (copy)
            m_pendingData->Append(copy);
        return RV_OK;
    }
    int rv = m_transport->SendData(inData);
    if (rv != RV_OK && inData.GetPackageLength() > 0) {
        m_pendingData = inData.DuplicatePackage();
        UC_INFO_TRACE("CHttpBase::SendData_i, part data, len=" << (m_pendingData ? m_pendingData->GetPackageLength() : 0u)
                      << " this=" << static_cast<const void*>(this));
    }
    return RV_OK;
}

void CHttpBase::OnSend(ITransport* inTransport)
{
    if (m_transport.Get() != inTransport)
        UC_ASSERTE_AS(UC_AT("httpbase", 130), false, "m_transport.Get() == inTrptId");
    if (!m_pendingData || !m_transport)
        return;
    // 0 means every byte was taken, whether or not the package was advanced.
    int rv = m_transport->SendData(*m_pendingData);
    uint32_t left = rv == RV_OK ? 0 : m_pendingData->GetPackageLength();
    UC_INFO_TRACE("CHttpBase::OnSend, rv=" << rv << ", leave len=" << left << " this=" << static_cast<const void*>(this));
    if (left == 0) {
        m_pendingData->DestroyPackage();
        m_pendingData = nullptr;
    } else {
        m_pendingData = m_pendingData->ReclaimGarbage();
    }
    if (!m_sink) {
        UC_ASSERTE_AS(UC_AT("httpbase", 145), false, "m_sink");
        return;
    }
    if (m_bNeedOnSend && static_cast<int64_t>(m_pendingData ? m_pendingData->GetPackageLength() : 0) < m_maxPendingLength) {
        // Cleared before the callback, so that a send made from inside the sink's OnSend is not
        // refused.
        m_bNeedOnSend = 0;
        m_sink->OnSend(m_transportId);
    }
}

void CHttpBase::OnReceive(CDataPackage& inData, ITransport* inTransport)
{
    if (m_transport.Get() != inTransport)
        UC_ASSERTE_AS(UC_AT("httpbase", 91), false, "m_transport.Get() == inTrptId");
    int rv = ParserHttpProtocol_t(inData);
    if (rv == RV_ERROR_PARTIAL_DATA)
        return;
    if (rv != RV_OK) {
        // CloseTransport clears m_sink, so the pointer is saved first. Closing can also deliver a
        // last body, during which the sink may call Disconnect; the changed count shows this, and
        // the sink must then not be called again.
        IHttpClientSink* sink = m_sink;
        uint32_t detachCount = m_sinkDetachCount;
        CloseTransport(rv);
        if (detachCount != m_sinkDetachCount)
            return;
        if (sink)
            sink->OnDisconnect(RV_ERROR_END_OF_DATA, m_transportId);
        else
            UC_ASSERTE_AS(UC_AT("httpbase", 122), false, "pSinkTmp");
        return;
    }
    // Bytes beyond the declared body go to the sink as they are.
    if (m_sink && inData.GetPackageLength() > 0)
        m_sink->OnReceive(inData, m_transportId);
}

// The reason goes to the sink unchanged, whereas a parse failure in OnReceive is reported as
// RV_ERROR_END_OF_DATA.
void CHttpBase::OnDisconnect(int inReason, ITransport* inTransport)
{
    if (m_transport.Get() != inTransport)
        UC_ASSERTE_AS(UC_AT("httpbase", 155), false, "m_transport.Get() == inTrptId");
    IHttpClientSink* sink = m_sink;
    uint32_t detachCount = m_sinkDetachCount;
    // Closing may hand a body that ran to the close to the sink first.
    CloseTransport(inReason);
    if (detachCount != m_sinkDetachCount)
        return;
    if (sink)
        sink->OnDisconnect(inReason, m_transportId);
    else
        UC_ASSERTE_AS(UC_AT("httpbase", 160), false, "pSinkTmp");
}

void CHttpBase::CloseTransport(int inReason)
{
    if (m_transport) {
        m_transport->Disconnect(inReason);
        m_transport = nullptr;
    }
    m_sink = nullptr;
}
