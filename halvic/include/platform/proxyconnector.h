// The proxy connector (connection type 0x20): reaches the peer through the
// proxy that the proxy manager names.
//
// Placeholder until the proxy connectors and the proxy manager are built:
// no proxy can be obtained yet, so every attempt fails at once (the base
// connector reports 20004, "no proxy").
#ifndef HALVIC_PLATFORM_PROXYCONNECTOR_H
#define HALVIC_PLATFORM_PROXYCONNECTOR_H

#include "connector.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "observer.h"

template <class UpperType, class TransportType, class SocketType>
class CProxyConnectorT : public IInternalConnector, public IObserver {
public:
    // Tunnel mode: the tunnel's socket is handed up as a plain TCP transport.
    explicit CProxyConnectorT(UpperType* inUpper, bool inTunnelMode = true)
        : m_upper(inUpper), m_tunnelMode(inTunnelMode)
    {
    }
    ~CProxyConnectorT() override { Close(); }

    int Connect(const CNetAddress& inPeer, const CNetAddress* /*inLocalAddr*/ = nullptr) override
    {
        m_peer = inPeer;
        UC_ERROR_TRACE("CProxyConnectorT::Connect, no proxy available! peer="
                       << inPeer.ToString() << " this=" << static_cast<const void*>(this));
        return -1;
    }

    void Close() override {}

    void OnObserve(const char* /*inTopic*/, void* /*inData*/) override {}

    bool IsTunnelMode() const { return m_tunnelMode; }
    UpperType* GetUpper() const { return m_upper; }

private:
    UpperType* m_upper;
    bool m_tunnelMode;
    CNetAddress m_peer;
};

#endif
