// Connectors open a transport to a peer asynchronously: the caller hands over
// a sink, the peer and an optional timeout, and the sink later gets exactly one
// OnConnectIndication with a result code and, on success, an open transport.
//
// The connect chain and its thread hops: the caller holds the thread-proxy
// connector the connector factory made (CThreadProxyConnector, connectorimp.h)
// and calls its AsyncConnect on its own thread, which must be a core thread.
// From a network thread the attempt starts right there; from any other thread
// it is posted to the default network thread. On that network thread the
// thread proxy arms its timeout and calls AsyncConnect of its base connector:
// a CConnectorWrapper, whose inner connector (TCP, UDP, or the proxy connector
// of type 0x20 that halvic_net registers through the wrapper's factory slot)
// opens the socket and reports back to the wrapper on the same network thread,
// or the detection connector (halvic_net), which tries its candidates, each a
// thread-proxy connector of its own started on that network thread, so their
// reports arrive there directly. The wrapper hands the report to the thread
// proxy, still on the network thread; the thread proxy delivers
// OnConnectIndication to the caller's sink on the caller's thread: for a caller
// that is not a network thread through a message posted to its queue, with the
// transport wrapped in a CThreadProxyTransport; for a network-thread caller
// directly. A failure to start is reported the same way, never from inside
// AsyncConnect.
#ifndef HALVIC_PLATFORM_CONNECTOR_H
#define HALVIC_PLATFORM_CONNECTOR_H

#include <cstdint>
#include <string>

#include "netaddress.h"
#include "refctl.h"
#include "resultcode.h"
#include "timevaluewrapper.h"

class ITransport;

// Connection types: the low 16 bits name the base type; the upper 16 bits
// carry attributes of the TP layer, which the base connectors refuse.
enum : uint32_t {
    CT_TCP = 1,
    CT_UDP = 2,
    CT_PROXY = 0x20,
    CT_DETECTION = 0x21,
    CT_ATTR_MASK = 0xFFFF0000u,
};

// Results reported through OnConnectIndication beside 0 and the general codes:
// the RV_ERROR_NETWORK_* codes of resultcode.h.

class IAcceptorConnectorId : public IReferenceControl {
public:
    ~IAcceptorConnectorId() override = default;
    // 1 for every connector.
    virtual int IsConnector() = 0;
};

class IAcceptorConnectorSink;

class IConnector : public IAcceptorConnectorId {
public:
    // The timeout and the local address may be null. The multicast id is
    // opaque here and passed on unchanged. The result is not meaningful:
    // the outcome always arrives through the sink.
    virtual int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer,
                             const CTimeValueWrapper* inTimeout, const std::string& inMulticastId,
                             const CNetAddress* inLocalAddr) = 0;
    // After this no indication reaches the sink.
    virtual int CancelConnect() = 0;
};

class IAcceptorConnectorSink {
public:
    // The transport is null unless the result is 0; it is open, without a
    // sink yet. The id is the connector that reports.
    virtual void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) = 0;
    virtual ~IAcceptorConnectorSink() = default;
};

// An optional process-wide replacement of the address a connection goes to
// (none by default). CConnectorWrapper and the TP connectors ask it before
// connecting.
class IConnectAddressHook {
public:
    static constexpr size_t kMaxHostLen = 256;
    virtual ~IConnectAddressHook() = default;
    // Asked with the peer's host text and port (host order). A non-zero
    // outPort replaces the peer; outHost (kMaxHostLen bytes) then holds the
    // host, zero-terminated.
    virtual void GetConnectAddress(const std::string& inHost, uint16_t inPort, char* outHost, uint16_t& outPort) = 0;
};

// Installs the hook and returns the one it replaces; null removes it. The
// caller keeps the hook alive while it is installed.
IConnectAddressHook* SetConnectAddressHook(IConnectAddressHook* inHook);
// The replacement the installed hook gives for the peer; false (and outPeer
// untouched) without a hook or without a replacement.
bool ApplyConnectAddressHook(const CNetAddress& inPeer, CNetAddress& outPeer);

// The connectors that open the actual sockets; owned by their upper object,
// which they report to with (result, transport, this).
class IInternalConnector {
public:
    // 0 when the attempt is under way, -1 when it failed at once (nothing
    // will be reported then).
    virtual int Connect(const CNetAddress& inPeer, const CNetAddress* inLocalAddr = nullptr) = 0;
    // Abandons the attempt without reporting and releases what it holds.
    virtual void Close() = 0;
    virtual ~IInternalConnector() = default;
};

#endif
