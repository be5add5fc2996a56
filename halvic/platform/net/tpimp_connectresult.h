// The outcome of a TP client's connect, told to its connector's sink once
// (the TCP and the UDP client alike): the client itself on success, none on
// failure; later outcomes are dropped.
#ifndef HALVIC_NET_TPIMP_CONNECTRESULT_H
#define HALVIC_NET_TPIMP_CONNECTRESULT_H

#include "resultcode.h"
#include "tpmgr.h"

inline void DeliverTPConnectResultOnce(bool& ioDelivered, CTPConnectorBase* inConnector, int inResult,
                                       ITransport* inClient)
{
    if (ioDelivered)
        return;
    ioDelivered = true;
    // The sink may release the connector: it lives until this call ends.
    CSmartPointer<CTPConnectorBase> connector(inConnector);
    IAcceptorConnectorSink* sink = connector ? connector->GetConnectorSink() : nullptr;
    if (sink)
        sink->OnConnectIndication(inResult, inResult == RV_OK ? inClient : nullptr, connector.Get());
}

// The end of a TP client's connection, told once: a connect not made yet
// gets its one result (refused); after it, the sink it was handed to hears
// of the end, when the connection had been open.
inline void TellTPClientEnded(bool& ioDelivered, CTPConnectorBase* inConnector, ITransport* inClient,
                              ITransportSink* inSink, bool inWasOpen, int inReason)
{
    if (!ioDelivered) {
        DeliverTPConnectResultOnce(ioDelivered, inConnector, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE, inClient);
        return;
    }
    if (inSink && inWasOpen)
        inSink->OnDisconnect(inReason, inClient);
}

#endif
