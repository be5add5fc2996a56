// UDP connections: a CUdpPort owns one socket registered with the reactor of
// its network thread and hands each datagram to the CUdpTransport of its
// source; CUdpPortManager shares ports by local address, so several
// transports can use one socket.
#ifndef HALVIC_PLATFORM_UDPPORT_H
#define HALVIC_PLATFORM_UDPPORT_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "acereactor.h"
#include "datapackage.h"
#include "msgqueue.h"
#include "netaddress.h"
#include "refctl.h"
#include "refctltimerdelete.h"
#include "threadctl.h"
#include "threadwrapper.h"
#include "timerwrapper.h"
#include "transport.h"
#include "transportimp.h"

class CReactorThread;
class CUdpPort;
class CUdpPortManager;

// One datagram socket; -1 when closed.
class CUdpSocket : public CIPCSap {
public:
    CUdpSocket() = default;
    ~CUdpSocket() { Close(); }

    // An IPv4 datagram socket without address reuse; -1 with errno on failure.
    int Open();
    int Bind(const CNetAddress& inLocal);
    int Connect(const CNetAddress& inPeer);
    // One recvfrom; outFrom gets the source of a datagram that was read.
    ssize_t RecvFrom(char* outBuf, uint32_t inLen, CNetAddress& outFrom);
    // Up to inCount datagrams into the buffers and source addresses the
    // headers name; how many were read, -1 with errno when none was.
    int RecvBatch(mmsghdr* ioMsgs, uint32_t inCount);
    // One datagram to the connected peer (inPeer null) or to inPeer. Always
    // with MSG_NOSIGNAL: a send on a shut-down socket never raises SIGPIPE.
    ssize_t Send(const char* inBuf, uint32_t inLen, const CNetAddress* inPeer);
    // The same for a datagram gathered from inCount pieces.
    ssize_t Send(const iovec* inIov, int inCount, const CNetAddress* inPeer);
    int SetOpt(int inLevel, int inName, int inValue);
    int GetOpt(int inLevel, int inName, int& outValue) const;
};

// An IPv4 socket address of an address that is resolved or holds a dotted
// IPv4 text; false for a host name.
bool UdpSockAddrOf(const CNetAddress& inAddr, sockaddr_in& outAddr);

// The key of a port's transport table: the full address pair, in network
// byte order as the socket addresses hold it.
struct CUdpTransportKey {
    uint32_t m_peerIp;
    uint16_t m_peerPort;
    uint32_t m_localIp;
    uint16_t m_localPort;

    CUdpTransportKey(const CNetAddress& inPeer, const CNetAddress& inLocal);
    bool operator<(const CUdpTransportKey& o) const;
    bool operator==(const CUdpTransportKey& o) const;
};

class CUdpTransport : public CTransportBase, public CTimerWrapperSink {
public:
    // Blocks of a package sent without copying; a longer chain is flattened.
    static constexpr int kMaxSendBlocks = 16;

    CUdpTransport(CUdpPort* inPort, const CNetAddress& inPeer, CThreadWrapper* inThread);
    ~CUdpTransport() override;

    // ITransport (OpenWithSink, GetSink, Disconnect and OnClose as the base's)
    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) override;
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;

    // CTransportBase
    int RegisterHandler() override;
    int Open_t() override;
    int Close_t() override;
    const char* ClassName() const override { return "CUdpTransport"; }

    // IEventHandler: a UDP transport is never registered with a reactor.
    int GetHandle() override { return -1; }
    int OnInput(int) override { return -1; }
    int OnOutput(int) override { return -1; }
    int OnException(int) override { return -1; }

    // The error timer.
    void OnTimer(CTimerWrapper* inTimer) override;

    // A datagram from the port, on the bound thread.
    void OnRecvData(CDataPackage& inData, const CNetAddress& inFrom);

    const CNetAddress& GetPeerAddr() const { return m_peerAddr; }
    CUdpPort* GetPort() const { return m_port.load(std::memory_order_acquire); }
    CThreadWrapper* GetBoundThread() const { return m_boundThread.load(std::memory_order_acquire); }

    // Sends a package on the port's thread.
    class CUdpSendData : public IMsg {
    public:
        CUdpSendData(CUdpTransport* inTransport, CDataPackage* inData);
        ~CUdpSendData() override;
        int OnEventFire() override;

    private:
        CSmartPointer<CUdpTransport> m_transport;
        CDataPackage* m_data;
    };

    // Delivers a datagram on the bound thread.
    class CUdpRecvData : public IMsg {
    public:
        CUdpRecvData(CUdpTransport* inTransport, CDataPackage* inData, const CNetAddress& inFrom);
        ~CUdpRecvData() override;
        int OnEventFire() override;

    private:
        CSmartPointer<CUdpTransport> m_transport;
        CDataPackage* m_data;
        CNetAddress m_from;
    };

    // Takes the transport off its port, on the port's thread.
    class CUdpPortClose : public IMsg {
    public:
        explicit CUdpPortClose(CUdpTransport* inTransport);
        int OnEventFire() override;

    private:
        CSmartPointer<CUdpTransport> m_transport;
    };

private:
    friend class CUdpPort;

    // The send itself, on the port's thread.
    int SendOnPortThread(CDataPackage& inData);
    int BindThread(const CTransportThreadInfo& inInfo);
    // Leaves the port, on the port's thread.
    void LeavePort();
    // The port dropped its socket: the sink hears of it on the bound thread.
    void OnPortClosed(int inHandle, int inMask);
    bool IsOnPortThread() const;

    // Cleared on the port's thread, read on the bound thread.
    std::atomic<CUdpPort*> m_port;
    std::atomic<CThreadWrapper*> m_boundThread;
    CTimerWrapper m_errorTimer;
    const CNetAddress m_peerAddr;
    int m_bindType = 0;
    std::string m_multicastId;
};

class CUdpPort : public IEventHandler, public CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper> {
public:
    static constexpr uint32_t kRecvBufferSize = 131072;
    static constexpr int kSocketBufferSize = 262144;
    // Datagrams read per system call, and the room for each but the first.
    static constexpr uint32_t kRecvBatch = 16;
    static constexpr uint32_t kBatchSlotSize = 65536;

    // On a network thread.
    explicit CUdpPort(CUdpPortManager* inManager);
    ~CUdpPort() override;

    // Makes the transport to the peer (opening the socket first); RV_ERROR_FOUND when
    // the peer has one on this port already, RV_ERROR_INVALID_STATE for a port connected to
    // another peer or a call from another thread, RV_ERROR_INVALID_ARG for a peer that is
    // not an IPv4 address.
    int Connect(const CNetAddress& inPeer, const CNetAddress* inLocal, CSmartPointer<CUdpTransport>& outTransport);
    int Open(const CNetAddress& inLocal, const CNetAddress* inPeer);
    void RemoveTransport(const CNetAddress& inPeer);

    // IEventHandler
    int GetHandle() override { return m_socket.GetHandle(); }
    int OnInput(int inHandle) override;
    int OnOutput(int) override { return 0; }
    int OnException(int) override { return -1; }
    int OnClose(int inHandle, int inMask) override;

    const CNetAddress& GetLocalAddr() const { return m_localAddr; }
    CThreadWrapper* GetNetworkThread() const { return m_networkThread; }
    CUdpSocket& GetSocket() { return m_socket; }
    // The socket is connected to one peer: it receives and sends only its datagrams.
    bool IsConnected() const { return m_connected; }
    size_t GetTransportCount() const { return m_transports.size(); }

private:
    typedef std::map<CUdpTransportKey, CSmartPointer<CUdpTransport>> TransportMap;

    CUdpTransport* FindTransport(const CNetAddress& inPeer);
    void CloseSocket();
    void DeliverDatagram(CUdpTransport* inTransport, char* inData, uint32_t inLen, const CNetAddress& inFrom);

    CUdpPortManager* m_manager;
    CThreadWrapper* m_networkThread;
    char* m_recvBuffer = nullptr;
    uint32_t m_recvBufferSize = kRecvBufferSize;
    // Only when the thread has no receive buffer of its own.
    std::unique_ptr<char[]> m_ownRecvBuffer;
    std::unique_ptr<char[]> m_batchBuffer;
    CUdpSocket m_socket;
    CNetAddress m_localAddr;
    // A port opened on the any-address with a peer is connected to it.
    bool m_connected = false;
    CNetAddress m_connectedPeer;
    bool m_registered = false;
    TransportMap m_transports;
};

class CUdpPortManager {
public:
    CUdpPortManager() = default;
    ~CUdpPortManager();
    CUdpPortManager(const CUdpPortManager&) = delete;
    CUdpPortManager& operator=(const CUdpPortManager&) = delete;

    // A transport to the peer, on the port that holds the local address or on
    // a new port of the calling network thread. 0 or the port's failure.
    int Connect(const CNetAddress& inPeer, const CNetAddress* inLocal, CSmartPointer<CUdpTransport>& outTransport);
    void RemovePort(CUdpPort* inPort);

    size_t GetPortCount();
    CSmartPointer<CUdpPort> FindPort(const CNetAddress& inLocal);

private:
    typedef std::pair<uint32_t, uint16_t> LocalKey;  // IPv4 address and port, network order

    CMutexWrapper m_mutex;
    std::map<LocalKey, CSmartPointer<CUdpPort>> m_ports;
};

#endif
