// The detection connector (connection type 0x21): connects to one peer by
// trying its candidate connection types one after another and keeps the first
// that succeeds. The connector factory gives it the candidates 0x20 (TCP
// through the configured proxy) and then 1 (direct TCP).
//
// Interim form: the candidates are tried in order, each through a connector
// of the factory, and the first success (or the last failure) is reported;
// the per-candidate guard timer and the split of the caller's timeout come
// with the full detection connector.
#ifndef HALVIC_PLATFORM_DETECTIONCONNECTOR_H
#define HALVIC_PLATFORM_DETECTIONCONNECTOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "connector.h"
#include "netaddress.h"
#include "refctl.h"
#include "threadctl.h"
#include "timevaluewrapper.h"

class IDetectionConnector : public IConnector {
public:
    // Appends a candidate; the timeout is ignored. 0.
    virtual int AddConnection(uint32_t inType, const std::string& inAddress, const CTimeValueWrapper* inTimeout) = 0;
    // Starts the attempt over the candidates added so far.
    virtual int StartConnect(IAcceptorConnectorSink* inSink, const CTimeValueWrapper* inTimeout,
                             const std::string& inMulticastId) = 0;
};

class CDetectionConnector : public IDetectionConnector,
                            public IAcceptorConnectorSink,
                            public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    CDetectionConnector() = default;
    ~CDetectionConnector() override;

    uint32_t AddReference() override { return CReferenceControlT<CSingleThreadMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CSingleThreadMutexWrapper>::ReleaseReference(); }
    int IsConnector() override { return 1; }

    int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId, const CNetAddress* inLocalAddr) override;
    int CancelConnect() override;

    int AddConnection(uint32_t inType, const std::string& inAddress, const CTimeValueWrapper* inTimeout) override;
    int StartConnect(IAcceptorConnectorSink* inSink, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId) override;

    // A candidate's report.
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;

    // The candidate types in the order added.
    std::vector<uint32_t> GetCandidateTypes() const;
    // The types started so far in the running attempt, in order (tests).
    const std::vector<uint32_t>& GetStartedTypes() const { return m_startedTypes; }

private:
    struct Candidate {
        uint32_t type = 0;
        uint16_t id = 0;
        std::string address;
        CSmartPointer<IConnector> connector;
    };
    // Starts the candidate at m_next; reports the last failure when none is left.
    void StartNext(int inLastResult);
    void StopAll();

    uint16_t m_nextId = 1;
    std::vector<Candidate> m_conns;
    IAcceptorConnectorSink* m_sink = nullptr;
    CNetAddress m_peer;
    std::string m_multicastId;
    size_t m_next = 0;
    bool m_running = false;
    std::vector<uint32_t> m_startedTypes;
};

#endif
