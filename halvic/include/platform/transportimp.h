// The socket transports' common base, the TCP transport and the small socket
// helpers. A socket transport lives on one network thread: the reactor calls
// it there, and it calls its sink there.
#ifndef HALVIC_PLATFORM_TRANSPORTIMP_H
#define HALVIC_PLATFORM_TRANSPORTIMP_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "acereactor.h"
#include "netaddress.h"
#include "refctltimerdelete.h"
#include "threadwrapper.h"
#include "timerwrapper.h"
#include "transport.h"

#ifndef OS_INVALID_HANDLE
#define OS_INVALID_HANDLE (-1)
#endif

class CReactorThread;

// One socket descriptor, -1 when closed.
class CIPCSap {
public:
    enum { NON_BLOCK = 0 };

    CIPCSap() = default;
    CIPCSap(const CIPCSap&) = delete;
    CIPCSap& operator=(const CIPCSap&) = delete;

    int GetHandle() const { return m_handle; }
    // A live descriptor is never overwritten by another live one.
    void SetHandle(int inNew);

    // NON_BLOCK sets O_NONBLOCK; 0 or -1.
    int Enable(int inValue);
    int Control(int inCmd, void* inArg);
    // Closes a previous descriptor first; -1 (errno kept) on failure.
    int Open(int inFamily, int inType, int inProtocol, bool inReuseAddr);
    int Close();
    int GetLocalAddr(CNetAddress& outAddr) const;
    int GetRemoteAddr(CNetAddress& outAddr) const;

protected:
    // Atomic: option queries that a thread-proxy's user makes on its own
    // thread read it while the network thread may be closing it.
    std::atomic<int> m_handle{OS_INVALID_HANDLE};
};

class CTcpSocket : public CIPCSap {
public:
    CTcpSocket() = default;
    ~CTcpSocket() { Close(); }

    int Open(bool inReuseAddr = false);
    // One recv; -1 with errno EAGAIN when nothing is waiting.
    ssize_t Recv(char* outBuf, uint32_t inLen, int inFlag = 0);
    // One send. Always with MSG_NOSIGNAL: a reset peer gives EPIPE, never a
    // signal that ends the process.
    ssize_t Send(const char* inBuf, uint32_t inLen, int inFlag = 0);
};

class CTransportBase : public ITransport,
                       public IEventHandler,
                       public CReferenceControlTimerDeleteT<CMutexWrapper> {
public:
    CTransportBase() = default;
    ~CTransportBase() override = default;

    uint32_t AddReference() override { return CReferenceControlTimerDeleteT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlTimerDeleteT<CMutexWrapper>::ReleaseReference(); }

    // A null sink is refused (RV_ERROR_INVALID_ARG); on an open transport only the sink is
    // replaced; else the transport opens, and on failure closes again.
    int OpenWithSink(ITransportSink* inSink) override;
    ITransportSink* GetSink() override { return m_sink; }
    // Closes without a callback.
    int Disconnect(int inReason) override;
    // The reactor or the error timer dropped the transport: close and tell
    // the sink with RV_ERROR_NETWORK_CONNECT_ERROR.
    int OnClose(int inFd, int inMask) override;

    virtual int RegisterHandler() = 0;
    virtual int Open_t() = 0;
    virtual int Close_t() = 0;

    // Sets IP_TOS from *inValue; RV_ERROR_NETWORK_CONNECT_ERROR when it cannot be set.
    static int SetTos2Socket(int inFd, void* inValue);

    // Name used in log lines ("CTcpTransport").
    virtual const char* ClassName() const = 0;

protected:
    ITransportSink* m_sink = nullptr;
    // Set while the transport's binding is counted in the network thread manager.
    bool m_bound = false;
};

// Moves a transport to its new network thread: registers it there, runs the
// carried messages and waits on the carried event.
class COnBindThreadMsg : public IMsg {
public:
    COnBindThreadMsg(CTransportBase* inTransport, CEventWrapper* inEvent, const TransportMsgList& inMsgs);
    // Carried messages that never ran are disposed of here.
    ~COnBindThreadMsg() override;

    int OnEventFire() override;

private:
    CSmartPointer<CTransportBase> m_transport;
    CEventWrapper* m_event;
    TransportMsgList m_msgs;
};

class CTcpTransport : public CTransportBase, public CTimerWrapperSink {
public:
    static constexpr uint32_t kSocketBufferSize = 65535;
    static constexpr int64_t kPollIntervalUsec = 40000;

    explicit CTcpTransport(CReactorThread* inThread);
    ~CTcpTransport() override;

    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) override;
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;

    int RegisterHandler() override;
    int Open_t() override;
    int Close_t() override;
    const char* ClassName() const override { return "CTcpTransport"; }

    int GetHandle() override { return m_socket.GetHandle(); }
    int OnInput(int inFd) override;
    int OnOutput(int inFd) override;
    void OnTimer(CTimerWrapper* inTimer) override;

    // The socket the connector connects and hands over.
    CTcpSocket& GetPeer() { return m_socket; }
    CReactorThread* GetThread() const { return m_thread; }
    bool IsSendBlocked() const { return m_sendBlocked; }

private:
    IACEReactor* Reactor() const;
    void TakeThread(CReactorThread* inThread);
    int BindThread(const CTransportThreadInfo& inInfo);

    CReactorThread* m_thread = nullptr;
    CThreadId m_threadId{};
    char* m_recvBuffer = nullptr;
    uint32_t m_recvBufferSize = 0;
    CTcpSocket m_socket;
    bool m_sendBlocked = false;
    CNetAddress m_peerAddr;
    int m_bindType = 0;
    std::string m_multicastId;
    CTimerWrapper m_errorTimer;
    CMutexWrapper m_optionMutex;
    CTimerWrapper m_pollTimer;
    // The contiguous copy of a package chain being sent; kept to avoid an
    // allocation per send.
    std::vector<char> m_sendBuffer;
};

#endif
