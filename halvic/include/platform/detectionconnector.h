// The detection connector (connection type 0x21): connects to one peer by
// trying its candidate connection types one after another and keeps the first
// that succeeds. The connector factory gives it the candidates 0x20 (TCP
// through the configured proxy) and then 1 (direct TCP). It runs on the
// network thread of the thread-proxy connector that wraps it; its candidates'
// connectors therefore report to it directly.
#ifndef HALVIC_PLATFORM_DETECTIONCONNECTOR_H
#define HALVIC_PLATFORM_DETECTIONCONNECTOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "connector.h"
#include "netaddress.h"
#include "refctl.h"
#include "refctltimerdelete.h"
#include "threadctl.h"
#include "timerwrapper.h"
#include "timevaluewrapper.h"

class IDetectionConnector : public IConnector {
public:
    // Appends a candidate; the timeout is ignored. 0.
    virtual int AddConnection(uint32_t inType, const std::string& inAddress, const CTimeValueWrapper* inTimeout) = 0;
    // Starts the attempt over the candidates added so far, each with its own
    // address.
    virtual int StartConnect(IAcceptorConnectorSink* inSink, const CTimeValueWrapper* inTimeout,
                             const std::string& inMulticastId) = 0;
};

class CDetectionConnector : public IDetectionConnector,
                            public CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper>,
                            public CTimerWrapperSink {
public:
    // A candidate that neither succeeds nor fails within this time counts as
    // failed (RV_ERROR_FAILURE), whatever its own timeout.
    static constexpr int64_t kGuardSeconds = 10;

    CDetectionConnector();
    ~CDetectionConnector() override;

    uint32_t AddReference() override { return CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override
    {
        return CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper>::ReleaseReference();
    }
    int IsConnector() override { return 1; }

    // Every candidate gets the peer (the local address is not used).
    int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId, const CNetAddress* inLocalAddr) override;
    // Stops every candidate; no indication follows.
    int CancelConnect() override;

    int AddConnection(uint32_t inType, const std::string& inAddress, const CTimeValueWrapper* inTimeout) override;
    int StartConnect(IAcceptorConnectorSink* inSink, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId) override;

    // Starts the next candidate not yet started; the report of an attempt
    // whose candidates could not be created.
    void OnTimer(CTimerWrapper* inTimer) override;

    // Inspection (tests).
    std::vector<uint32_t> GetCandidateTypes() const;
    // The types started in the running attempt, in order.
    const std::vector<uint32_t>& GetStartedTypes() const { return m_startedTypes; }
    const CTimeValueWrapper& GetCandidateTimeout() const { return m_timeout; }
    bool IsRunning() const { return m_sink != nullptr; }

    // One candidate: its own connector, created through the connector factory
    // on first use, and its 10-second guard timer.
    class CConnectorItem : public IAcceptorConnectorSink,
                           public CTimerWrapperSink,
                           public CReferenceControlT<CSingleThreadMutexWrapper> {
    public:
        CConnectorItem(CDetectionConnector* inOwner, uint32_t inType, uint16_t inId);
        ~CConnectorItem() override;

        void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;
        // The guard timer.
        void OnTimer(CTimerWrapper* inTimer) override;

        // The connector of the type; the factory's code when it cannot be made.
        int CreateConnector();
        // 0 when the attempt is under way, else the code of the failed creation.
        int Start(const CTimeValueWrapper& inTimeout, const std::string& inMulticastId);
        void Stop();

        uint32_t GetType() const { return m_type; }
        uint16_t GetId() const { return m_id; }
        bool IsStarted() const { return m_started; }
        bool HasConnector() const { return static_cast<bool>(m_connector); }
        int GetLastResult() const { return m_result; }
        void SetPeer(const CNetAddress& inPeer) { m_peer = inPeer; }
        const CNetAddress& GetPeer() const { return m_peer; }
        CTimerWrapper& GetGuardTimer() { return m_timer; }

    private:
        CSmartPointer<IConnector> m_connector;
        int m_result = 0;
        CSmartPointer<ITransport> m_transport;
        uint32_t m_type;
        uint16_t m_id;
        CNetAddress m_peer;
        CDetectionConnector* m_owner;
        CTimerWrapper m_timer;
        bool m_started = false;
    };

    const std::vector<CSmartPointer<CConnectorItem>>& GetCandidates() const { return m_conns; }

private:
    friend class CConnectorItem;

    // A candidate's outcome.
    void OnItemResult(CConnectorItem* inItem, int inResult, ITransport* inTransport);
    // Walks the candidates and starts the first one not yet started; a
    // candidate that cannot be created counts as failed with the factory's
    // code. False once the attempt ended meanwhile.
    void StartNextCandidate();
    // One more failed candidate; the last one ends the attempt with its code.
    void CountFailure(int inResult);
    void StopAll();

    uint16_t m_nextId = 1;
    std::vector<CSmartPointer<CConnectorItem>> m_conns;
    IAcceptorConnectorSink* m_sink = nullptr;
    size_t m_failedCount = 0;
    size_t m_candidateCount = 0;
    CTimeValueWrapper m_timeout;
    std::string m_multicastId;
    std::vector<uint32_t> m_startedTypes;
    // Reports a start that failed before any candidate ran, outside the
    // caller's AsyncConnect.
    CTimerWrapper m_failTimer;
    int m_pendingFailure = 0;
};

#endif
