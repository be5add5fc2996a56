// The core's factory of connectors: every connector of the core comes from
// here. Types below 0x10000 give plain connectors (1 TCP, 2 UDP, 0x20 TCP
// through the configured proxy, 0x21 detection over 0x20 then 1); types with
// TP attribute bits give a TP connector over such a plain one. The caller
// always gets a thread-proxy connector it may use from its own thread.
#ifndef HALVIC_PLATFORM_TPMGR_H
#define HALVIC_PLATFORM_TPMGR_H

#include <cstdint>

#include "connector.h"

// TP attribute tests on a connection type.
enum : uint32_t {
    CT_TP_TCP_TEST = 0x10001u,  // TP over TCP when both bits are set
    CT_TP_UDP_TEST = 0x40002u,  // TP over reliable UDP when both bits are set
};

class CTPMgr {
public:
    // Registers the proxy connector with the connection wrappers.
    CTPMgr();
    ~CTPMgr() = default;
    CTPMgr(const CTPMgr&) = delete;
    CTPMgr& operator=(const CTPMgr&) = delete;

    // Makes sure the network thread manager exists first, so that it is
    // destroyed after this manager.
    static CTPMgr* Instance();

    // outConnector must be empty. 0 with a thread-proxy connector holding one
    // reference, or the creator's code with outConnector left empty. Every
    // caller passes flag 0.
    int CreateConnector(uint32_t inConnType, IConnector*& outConnector, int inFlag = 0);

    // A plain connector with one reference: 1, 2, 0x20 (CConnectorWrapper) or
    // 0x21 (detection); RV_ERROR_INVALID_ARG for any other type.
    int CreateBaseConnector(uint32_t inConnType, IConnector*& outConnector);
    // A TP connector over the plain connector of the low 16 bits.
    int CreateTPConnector(uint32_t inConnType, IConnector*& outConnector);
};

#endif
