#include "detectionconnector.h"

#include "logwrapper.h"
#include "resultcode.h"
#include "tpmgr.h"
#include "transport.h"

CDetectionConnector::~CDetectionConnector()
{
    StopAll();
}

int CDetectionConnector::AddConnection(uint32_t inType, const std::string& inAddress,
                                       const CTimeValueWrapper* /*inTimeout*/)
{
    Candidate candidate;
    candidate.type = inType;
    candidate.id = m_nextId++;
    candidate.address = inAddress;
    m_conns.push_back(candidate);
    return RV_OK;
}

std::vector<uint32_t> CDetectionConnector::GetCandidateTypes() const
{
    std::vector<uint32_t> types;
    for (const Candidate& candidate : m_conns)
        types.push_back(candidate.type);
    return types;
}

int CDetectionConnector::AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer,
                                      const CTimeValueWrapper* inTimeout, const std::string& inMulticastId,
                                      const CNetAddress* /*inLocalAddr*/)
{
    m_peer = inPeer;
    return StartConnect(inSink, inTimeout, inMulticastId);
}

int CDetectionConnector::StartConnect(IAcceptorConnectorSink* inSink, const CTimeValueWrapper* /*inTimeout*/,
                                      const std::string& inMulticastId)
{
    UC_ASSERTE(!m_conns.empty());
    StopAll();
    m_sink = inSink;
    m_multicastId = inMulticastId;
    m_next = 0;
    m_running = true;
    m_startedTypes.clear();
    StartNext(RV_ERROR_FAILURE);
    return RV_OK;
}

void CDetectionConnector::StartNext(int inLastResult)
{
    while (m_running && m_next < m_conns.size()) {
        Candidate& candidate = m_conns[m_next++];
        if (!candidate.connector) {
            IConnector* connector = nullptr;
            int rv = CTPMgr::Instance()->CreateConnector(candidate.type, connector, 0);
            if (rv != RV_OK) {
                inLastResult = rv;
                continue;
            }
            candidate.connector = connector;
            connector->ReleaseReference();  // the smart pointer keeps one
        }
        m_startedTypes.push_back(candidate.type);
        candidate.connector->AsyncConnect(this, m_peer, nullptr, m_multicastId, nullptr);
        return;
    }
    if (!m_running)
        return;
    // Every candidate failed.
    m_running = false;
    IAcceptorConnectorSink* sink = m_sink;
    m_sink = nullptr;
    if (sink)
        sink->OnConnectIndication(inLastResult, nullptr, this);
}

void CDetectionConnector::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId)
{
    bool known = m_next > 0 && m_next <= m_conns.size() && m_conns[m_next - 1].connector.Get() == inId;
    UC_ASSERTE_TEXT(UcBaseName(__FILE__), __LINE__, known, "m_connector.Get() == inRequestId");
    if (!m_running || !known) {
        if (inTransport)
            inTransport->Disconnect(0);
        return;
    }
    if (inResult != RV_OK) {
        StartNext(inResult);
        return;
    }
    // The sink may release this connector from inside the report.
    CSmartPointer<CDetectionConnector> self(this);
    m_running = false;
    IAcceptorConnectorSink* sink = m_sink;
    m_sink = nullptr;
    if (sink)
        sink->OnConnectIndication(RV_OK, inTransport, this);
    else if (inTransport)
        inTransport->Disconnect(0);
}

int CDetectionConnector::CancelConnect()
{
    StopAll();
    return RV_OK;
}

void CDetectionConnector::StopAll()
{
    m_running = false;
    m_sink = nullptr;
    for (Candidate& candidate : m_conns) {
        if (candidate.connector)
            candidate.connector->CancelConnect();
    }
}
