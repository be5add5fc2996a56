// The TCP transport a proxy connector hands to its caller: it owns the
// tunnel's socket and first delivers the bytes that arrived together with the
// proxy's reply, before anything read from the socket itself.
#ifndef HALVIC_PLATFORM_TUNNELTRANSPORT_H
#define HALVIC_PLATFORM_TUNNELTRANSPORT_H

#include <string>

#include "timerwrapper.h"
#include "transportimp.h"

class CTcpTunnelTransport : public CTcpTransport {
public:
    CTcpTunnelTransport(CReactorThread* inThread, std::string inReceivedAhead);
    ~CTcpTunnelTransport() override;

    // Once open, the bytes received ahead go to the sink from the thread's
    // loop (never inside this call), or with the first read, whichever
    // comes first.
    int OpenWithSink(ITransportSink* inSink) override;
    int OnInput(int inFd) override;
    void OnTimer(CTimerWrapper* inTimer) override;

    size_t GetReceivedAheadSize() const { return m_receivedAhead.size(); }

private:
    // False when the transport was closed or moved during the callback.
    bool DeliverReceivedAhead();
    bool OnOwnThread() const;

    std::string m_receivedAhead;
    CTimerWrapper m_aheadTimer;
};

#endif
