// TLS for the core's clients: a connector that opens a connection through a
// given TCP connector and then runs a TLS client handshake on it. The peer's
// certificate chain is verified against the system's CA store, plus the CA
// file named by "CAFile" in section "general" of the core's configuration
// file when it is set, and its name must match the host name the caller
// asked for. The transport it reports is an ordinary ITransport that carries
// plaintext to and from its sink.
#ifndef HALVIC_PLATFORM_TLSCONNECTOR_H
#define HALVIC_PLATFORM_TLSCONNECTOR_H

#include <string>

#include "connector.h"

// Wraps `inTcpConnector` (which it takes a reference on) in a TLS connector
// for `inHostName`, which is checked against the peer's certificate (a host
// name, or an IP literal checked against the certificate's IP addresses).
// `outConnector` must be empty; on success it holds the new connector with
// one reference. The TLS connector reports OnConnectIndication once: 0 with
// the TLS transport after a verified handshake, the TCP connector's own code
// when the connection fails, RV_ERROR_NETWORK_TLS_FAILURE when the handshake
// or the verification fails, and RV_ERROR_NETWORK_CONNECT_TIMEOUT when the
// caller's timeout expires during the handshake. Use it on one thread: the
// thread whose callbacks the TCP connector delivers (a thread-proxy connector
// delivers them on the caller's thread).
int CreateTlsConnector(IConnector* inTcpConnector, const std::string& inHostName, IConnector*& outConnector);

#endif
