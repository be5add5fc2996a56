// The byte-stream contract of the core: every socket transport, the thread
// proxy and the protocol layers above them implement ITransport, and their
// users receive data, send-ready and disconnect callbacks through
// ITransportSink.
#ifndef HALVIC_PLATFORM_TRANSPORT_H
#define HALVIC_PLATFORM_TRANSPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "datapackage.h"
#include "logwrapper.h"
#include "msgqueue.h"
#include "refctl.h"
#include "resultcode.h"
#include "threadctl.h"

class ITransportSink;
class CReactorThread;

// Option numbers shared by all transports; values are 32-bit ints unless the
// comment says otherwise. The TP layer defines further ones.
constexpr uint32_t TP_OPT_TRANSPORT_FIO_NREAD = 1001;   // bytes waiting to be read
constexpr uint32_t TP_OPT_TRANSPORT_HANDLE = 1003;      // descriptor; set only to -1 (forget without closing)
constexpr uint32_t TP_OPT_TRANSPORT_LOCAL_ADDR = 1004;  // CNetAddress
constexpr uint32_t TP_OPT_TRANSPORT_PEER_ADDR = 1005;   // CNetAddress
constexpr uint32_t TP_OPT_TRANSPORT_ALIVE = 1006;       // bool
constexpr uint32_t TP_OPT_TRANSPORT_TYPE = 1007;        // 1 TCP, 2 UDP
constexpr uint32_t TP_OPT_TRANSPORT_KEEPALIVE = 1008;
constexpr uint32_t TP_OPT_TRANSPORT_RCVBUF = 1009;
constexpr uint32_t TP_OPT_TRANSPORT_SNDBUF = 1010;
constexpr uint32_t TP_OPT_LOWER_TRANSPORT = 1011;       // ITransport*
constexpr uint32_t TP_OPT_TRANSPORT_TOS = 1012;
constexpr uint32_t TP_OPT_BIND_THREAD = 1014;           // set: CTransportThreadInfo; get: CThreadId
constexpr uint32_t TP_OPT_TRANSPORT_1016 = 1016;        // read as 0 by socket transports; meaning belongs to TP
constexpr uint32_t TP_OPT_TRANSPORT_1021 = 1021;        // refused by socket transports; meaning belongs to TP
constexpr uint32_t TP_OPT_TRANSPORT_TCP_NODELAY = 1022;
constexpr uint32_t TP_OPT_FORCE_SEND = 1024;            // clears the send-blocked state
constexpr uint32_t TP_OPT_TRANSPORT_RCVLOWAT = 1033;

// Options of the TP endpoints (tpbase.h, tpudp.h).
constexpr uint32_t TP_OPT_TP_KEEPALIVE_INTERVAL = 1015;  // uint16_t seconds
constexpr uint32_t TP_OPT_TP_MULTICAST_ID = 1017;        // get: std::string
constexpr uint32_t TP_OPT_TP_RTT = 1023;                 // get: uint32_t ms
constexpr uint32_t TP_OPT_TP_1025 = 1025;                // not answered by TP endpoints
constexpr uint32_t TP_OPT_TP_LOSS_RATE = 1026;           // get: uint8_t percent
constexpr uint32_t TP_OPT_TP_LOSS_STATISTICS = 1027;     // set: uint8_t on/off
constexpr uint32_t TP_OPT_TP_LOSS_RATE_INTERVAL = 1028;  // get: uint8_t percent
constexpr uint32_t TP_OPT_TP_MAX_PACK_SIZE = 1030;       // set: uint16_t bytes, at most 1450
constexpr uint32_t TP_OPT_TP_CHANNEL_WAIT = 1031;        // set: uint16_t ms
constexpr uint32_t TP_OPT_TP_CHANNEL_ORDERED = 1032;     // set: uint8_t on/off

// Transport kinds answered by TP_OPT_TRANSPORT_TYPE.
constexpr int TP_TRANSPORT_TYPE_TCP = 1;
constexpr int TP_TRANSPORT_TYPE_UDP = 2;

// Disconnect reasons seen at the socket level: the peer closed or a socket
// call failed (RV_ERROR_NETWORK_CONNECT_ERROR); a datagram came from another
// address.
constexpr int TP_REASON_FOREIGN_DATAGRAM = RV_ERROR_FAILURE;

class ITransport : public IReferenceControl {
public:
    uint32_t AddReference() override = 0;
    uint32_t ReleaseReference() override = 0;
    ~ITransport() override = default;

    // Starts delivering callbacks to the sink.
    virtual int OpenWithSink(ITransportSink* inSink) = 0;
    virtual ITransportSink* GetSink() = 0;
    // 0 when everything went out. RV_ERROR_PARTIAL_DATA when the socket would block: the
    // package was advanced past the bytes sent and holds only the rest, which
    // the caller sends again after OnSend.
    virtual int SendData(CDataPackage& inData) = 0;
    // The datagram-style send of the TP layer; mode 0 is a plain SendData.
    virtual int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) = 0;
    virtual int SetOption(uint32_t inCommand, void* inArg) = 0;
    virtual int GetOption(uint32_t inCommand, void* outArg) = 0;
    // Closes without calling the sink back.
    virtual int Disconnect(int inReason) = 0;
};

// The transport holds no reference on its sink: a sink that goes away first
// calls Disconnect.
class ITransportSink {
public:
    // For socket transports the package points into the network thread's
    // receive buffer: valid only during the call; duplicate it to keep it.
    virtual void OnReceive(CDataPackage& inData, ITransport* inTransport) = 0;
    // A transport that answered RV_ERROR_PARTIAL_DATA takes data again.
    virtual void OnSend(ITransport* inTransport) = 0;
    // Closed by the peer or an error; the transport has already forgotten the sink.
    virtual void OnDisconnect(int inReason, ITransport* inTransport) = 0;
    virtual ~ITransportSink() = default;
};

// Messages carried along a move to another network thread; run there right
// after the transport is registered, from the last to the first.
typedef std::vector<IMsg*> TransportMsgList;

// The value of TP_OPT_BIND_THREAD, built on the caller's stack and read during
// the call.
class CTransportThreadInfo {
public:
    enum { BIND_TYPE_NORMAL = 0, BIND_TYPE_MULTICAST = 2 };

    explicit CTransportThreadInfo(CReactorThread* inThread, int inType = BIND_TYPE_NORMAL,
                                  const std::string& inMulticastId = std::string(),
                                  CEventWrapper* inEvent = nullptr)
        : m_thread(inThread), m_type(inType), m_multicastId(inMulticastId), m_event(inEvent)
    {
        UC_ASSERTE(m_thread);
    }

    CReactorThread* m_thread;
    int m_type;
    std::string m_multicastId;
    // When set, the target thread waits on it after the move and then deletes it.
    CEventWrapper* m_event;
    // A layer above appends its own messages before passing the record down.
    TransportMsgList m_msgList;
};

#endif
