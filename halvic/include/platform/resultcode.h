#pragma once

// Result codes returned by every fallible operation of the core and handed to
// its sinks. 0 is success; anything else is a failure. Sinks, peers and log
// lines carry the values as numbers, so a value never changes. Every code is
// one entry X(name, value) here: the constants and ResultCodeName are both
// generated from this list (a value listed twice does not compile).
#define HV_RESULT_CODES(X)                                                                 \
    X(RV_OK, 0)                                                                            \
    X(RV_ERROR_FAILURE, 10001)                                                             \
    X(RV_ERROR_NOT_READY, 10002)                                                           \
    X(RV_ERROR_ALREADY_INITIALIZED, 10003)                                                 \
    X(RV_ERROR_NOT_IMPLEMENTED, 10004)                                                     \
    X(RV_ERROR_NOT_AVAILABLE, 10005)                                                       \
    X(RV_ERROR_UNEXPECTED, 10006)                                                          \
    X(RV_ERROR_OUT_OF_MEMORY, 10007)                                                       \
    X(RV_ERROR_INVALID_ARG, 10008)                                                         \
    X(RV_ERROR_INVALID_STATE, 10009)                                                       \
    X(RV_ERROR_WOULD_BLOCK, 10010)                                                         \
    X(RV_ERROR_NOT_FOUND, 10011)                                                           \
    X(RV_ERROR_FOUND, 10012)                                                               \
    X(RV_ERROR_PARTIAL_DATA, 10013)                                                        \
    X(RV_ERROR_TIMEOUT, 10014)                                                             \
    X(RV_ERROR_WRONG_STATUS, 10015)                                                        \
    X(RV_ERROR_NO_QUEUE, 10016)                                                            \
    X(RV_ERROR_IO_FAILED, 10017)                                                           \
    X(RV_ERROR_END_OF_DATA, 10018)                                                         \
    /* a socket call failed, or the connection failed or closed */                         \
    X(RV_ERROR_NETWORK_CONNECT_ERROR, 20001)                                               \
    /* host name not resolved (asynchronous resolution) */                                 \
    X(RV_ERROR_NETWORK_DNS_FAILURE, 20002)                                                 \
    /* the connection attempt could not start */                                           \
    X(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE, 20004)                                     \
    /* the caller's timeout expired */                                                     \
    X(RV_ERROR_NETWORK_CONNECT_TIMEOUT, 20005)                                             \
    /* the HTTP proxy answered 500..599 */                                                 \
    X(RV_ERROR_NETWORK_PROXY_SERVER_ERROR, 20007)                                          \
    /* no proxy became ready */                                                            \
    X(RV_ERROR_NETWORK_NO_PROXY, 20008)                                                    \
    /* a UDP transport whose port is gone */                                               \
    X(RV_ERROR_NETWORK_NO_PORT, 20012)                                                     \
    /* an HTTP status other than 200, 206 and 416 */                                       \
    X(RV_ERROR_NETWORK_HTTP_BAD_STATUS, 20014)                                             \
    /* a TP peer never repaired a gap in its reliable stream */                             \
    X(RV_ERROR_NETWORK_RESEND_TIMEOUT, 20016)                                              \
    /* the TLS handshake failed or the peer's certificate was refused */                   \
    X(RV_ERROR_NETWORK_TLS_FAILURE, 20020)

#define HV_RESULT_CODE_CONSTANT(name, value) inline constexpr int name = value;
HV_RESULT_CODES(HV_RESULT_CODE_CONSTANT)
#undef HV_RESULT_CODE_CONSTANT

#define RV_SUCCEEDED(rv) ((rv) == RV_OK)
#define RV_FAILED(rv) ((rv) != RV_OK)

typedef int CmResult;

// Name of a result code ("RV_ERROR_TIMEOUT"), or nullptr for a code outside the list.
const char* ResultCodeName(int rv);
