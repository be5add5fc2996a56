/*
 * Tries a list of connection candidates one after another and reports a single outcome to the
 * sink. AddConnection fills the list; AsyncConnect gives the candidates the peer, StartConnect
 * resets the attempt and StartNextCandidate starts the first one that has not run. A candidate's
 * result or timeout comes back through OnItemResult, which reports a success at once or lets
 * CountFailure move on to the next candidate. m_sink doubles as the mark of a running attempt: it
 * is cleared before any report, so results that come later are dropped.
 */
#include "detectionconnector.h"

#include "logwrapper.h"
#include "resultcode.h"
#include "tpmgr.h"
#include "transport.h"

// ---------------------------------------------------------------- CConnectorItem

CDetectionConnector::CConnectorItem::CConnectorItem(CDetectionConnector* inOwner, uint32_t inType, uint16_t inId)
    : m_type(inType), m_id(inId), m_owner(inOwner)
{
}

CDetectionConnector::CConnectorItem::~CConnectorItem()
{
    Stop();
}

int CDetectionConnector::CConnectorItem::CreateConnector()
{
    if (m_connector)
        return RV_OK;
    IConnector* connector = nullptr;
    int rv = CTPMgr::Instance()->CreateConnector(m_type, connector, 0);
    if (rv != RV_OK || !connector) {
        UC_ERROR_TRACE("CDetectionConnector::CConnectorItem::CreateConnector, failed! type=" << m_type << " rv=" << rv
                       << " this=" << static_cast<const void*>(this));
        // A call that claims success without giving a connector still counts as a failure, so
        // RV_OK from here means m_connector is set.
        return rv != RV_OK ? rv : RV_ERROR_FAILURE;
    }
    m_connector = connector;
    connector->ReleaseReference();  // the smart pointer keeps one
    return RV_OK;
}

int CDetectionConnector::CConnectorItem::Start(const CTimeValueWrapper& inTimeout, const std::string& inMulticastId)
{
    // Set before anything can fail, and left set on failure: StartNextCandidate skips started
    // items, so a candidate whose connector cannot be made is not tried again until StopAll clears
    // the mark.
    m_started = true;
    m_result = 0;
    m_transport = nullptr;
    int rv = CreateConnector();
    if (rv != RV_OK) {
        m_result = rv;
        return rv;
    }
    // The guard timer is armed before the connect call. Should the connector report from inside
    // AsyncConnect, OnConnectIndication then finds a timer to cancel; in the other order the timer
    // would be armed after the result was in.
    m_timer.Schedule(this, CTimeValueWrapper(kGuardSeconds, 0), 1);
    const CTimeValueWrapper* timeout = inTimeout.GetTotalInUsec() > 0 ? &inTimeout : nullptr;
    // Keeps the connector alive should this candidate be stopped meanwhile.
    CSmartPointer<IConnector> connector = m_connector;
    connector->AsyncConnect(this, m_peer, timeout, inMulticastId, nullptr);
    return RV_OK;
}

// Clears the started mark before cancelling, so an indication raised by CancelConnect or arriving
// later is taken as stale, and its transport is disconnected instead of reaching the owner.
void CDetectionConnector::CConnectorItem::Stop()
{
    m_transport = nullptr;
    m_timer.Cancel();
    m_started = false;
    // A cancelled connector cannot start again: a later attempt makes a new one.
    if (m_connector) {
        CSmartPointer<IConnector> connector = m_connector;
        m_connector = nullptr;
        connector->CancelConnect();
    }
}

void CDetectionConnector::CConnectorItem::OnConnectIndication(int inResult, ITransport* inTransport,
                                                              IAcceptorConnectorId* inId)
{
    m_timer.Cancel();
    // A candidate stopped meanwhile has nothing to tell.
    if (!m_started) {
        if (inTransport)
            inTransport->Disconnect(RV_ERROR_FAILURE);
        return;
    }
    UC_ASSERTE_AS(UC_HERE, static_cast<IAcceptorConnectorId*>(m_connector.Get()) == inId,
                    "m_connector.Get() == inRequestId");
    m_result = inResult;
    m_transport = inTransport;
    // Holds the item through the report: the sink may release the owner, whose destructor clears
    // the list that references this item.
    CSmartPointer<CConnectorItem> self(this);
    m_owner->OnItemResult(this, inResult, inTransport);
}

void CDetectionConnector::CConnectorItem::OnTimer(CTimerWrapper* /*inTimer*/)
{
    UC_WARNING_TRACE("CDetectionConnector::CConnectorItem::OnTimer, connect timeout,address="
                     << m_peer.ToString(true, 80) << " this=" << static_cast<const void*>(this));
    CSmartPointer<CConnectorItem> self(this);
    if (m_connector)
        m_connector->CancelConnect();
    m_result = RV_ERROR_FAILURE;
    m_transport = nullptr;
    m_owner->OnItemResult(this, RV_ERROR_FAILURE, nullptr);
}

// ---------------------------------------------------------------- CDetectionConnector

CDetectionConnector::CDetectionConnector() = default;

CDetectionConnector::~CDetectionConnector()
{
    CancelConnect();
    m_conns.clear();
}

int CDetectionConnector::AddConnection(uint32_t inType, const std::string& inAddress,
                                       const CTimeValueWrapper* /*inTimeout*/)
{
    CSmartPointer<CConnectorItem> item(new CConnectorItem(this, inType, m_nextId++));
    // The candidate's own address; AsyncConnect gives every candidate the peer.
    if (!inAddress.empty()) {
        CNetAddress address;
        if (address.Set(inAddress.c_str()) == RV_OK)
            item->SetPeer(address);
    }
    m_conns.push_back(item);
    return RV_OK;
}

std::vector<uint32_t> CDetectionConnector::GetCandidateTypes() const
{
    std::vector<uint32_t> types;
    for (const CSmartPointer<CConnectorItem>& item : m_conns)
        types.push_back(item->GetType());
    return types;
}

int CDetectionConnector::AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer,
                                      const CTimeValueWrapper* inTimeout, const std::string& inMulticastId,
                                      const CNetAddress* /*inLocalAddr*/)
{
    for (const CSmartPointer<CConnectorItem>& item : m_conns)
        item->SetPeer(inPeer);
    return StartConnect(inSink, inTimeout, inMulticastId);
}

int CDetectionConnector::StartConnect(IAcceptorConnectorSink* inSink, const CTimeValueWrapper* inTimeout,
                                      const std::string& inMulticastId)
{
    UC_ASSERTE_AS(UC_HERE, !m_conns.empty(), "!m_conns.empty()");
    // A new attempt starts from fresh candidates.
    StopAll();
    if (inTimeout && !m_conns.empty()) {
        // The total is shared equally because candidates run one at a time: 10000 ms over three
        // candidates gives 3333 ms each, passed on as 3 s and 333000 us. A negative total counts
        // as zero, for which Start hands the connector a null timeout.
        const uint64_t total = static_cast<uint64_t>(inTimeout->GetTotalInMsec() > 0 ? inTimeout->GetTotalInMsec() : 0);
        const uint64_t each = total / m_conns.size();
        m_timeout = CTimeValueWrapper(static_cast<int64_t>(each / 1000), static_cast<int64_t>(each % 1000) * 1000);
    }
    m_failedCount = 0;
    m_candidateCount = m_conns.size();
    m_sink = inSink;
    m_multicastId = inMulticastId;
    m_startedTypes.clear();
    m_pendingFailure = 0;
    if (!m_conns.empty())
        StartNextCandidate();
    return RV_OK;
}

// Walks the list in the order of AddConnection and returns after the first candidate that starts.
// With three candidates, of which the first cannot be made, the failure count goes to 1 and the
// second starts; if that one fails too, the count is 2 and CountFailure brings control back here
// for the third.
void CDetectionConnector::StartNextCandidate()
{
    for (const CSmartPointer<CConnectorItem>& item : m_conns) {
        if (!m_sink)
            return;
        if (item->IsStarted())
            continue;
        CSmartPointer<CConnectorItem> holder = item;
        int rv = holder->Start(m_timeout, m_multicastId);
        if (rv == RV_OK) {
            m_startedTypes.push_back(holder->GetType());
            return;
        }
        // A candidate that cannot be made counts as failed; the attempt goes
        // on with the next one, and still ends with an indication.
        ++m_failedCount;
        if (m_failedCount >= m_candidateCount) {
            // No candidate is left, but this may still run inside the caller's AsyncConnect. A
            // zero-delay timer puts the report off, so the sink hears of the failure from OnTimer
            // rather than from inside this call.
            m_pendingFailure = rv;
            if (!m_failTimer.IsScheduled())
                m_failTimer.Schedule(this, CTimeValueWrapper::s_zero, 1);
            return;
        }
    }
}

void CDetectionConnector::OnItemResult(CConnectorItem* inItem, int inResult, ITransport* inTransport)
{
    if (!m_sink)
        return;
    // The sink may release this connector from inside the report.
    CSmartPointer<CDetectionConnector> self(this);
    if (inResult == RV_OK) {
        IAcceptorConnectorSink* sink = m_sink;
        m_sink = nullptr;
        sink->OnConnectIndication(RV_OK, inTransport, this);
        // The winner is left alone, since Stop would drop its transport and cancel its connector.
        for (const CSmartPointer<CConnectorItem>& item : m_conns) {
            if (item.Get() != inItem)
                item->Stop();
        }
        return;
    }
    CountFailure(inResult);
}

void CDetectionConnector::CountFailure(int inResult)
{
    ++m_failedCount;
    if (m_failedCount < m_candidateCount) {
        StartNextCandidate();
        return;
    }
    IAcceptorConnectorSink* sink = m_sink;
    m_sink = nullptr;
    StopAll();
    if (sink)
        sink->OnConnectIndication(inResult, nullptr, this);
}

void CDetectionConnector::OnTimer(CTimerWrapper* /*inTimer*/)
{
    if (!m_sink)
        return;
    CSmartPointer<CDetectionConnector> self(this);
    IAcceptorConnectorSink* sink = m_sink;
    m_sink = nullptr;
    const int result = m_pendingFailure != 0 ? m_pendingFailure : RV_ERROR_FAILURE;
    StopAll();
    sink->OnConnectIndication(result, nullptr, this);
}

int CDetectionConnector::CancelConnect()
{
    m_sink = nullptr;
    StopAll();
    return RV_OK;
}

void CDetectionConnector::StopAll()
{
    // A failure report still waiting from an earlier attempt must not reach the sink of the next
    // one.
    m_failTimer.Cancel();
    // Stopping may release the last outside reference of a candidate's connector.
    std::vector<CSmartPointer<CConnectorItem>> items = m_conns;
    for (const CSmartPointer<CConnectorItem>& item : items)
        item->Stop();
}
