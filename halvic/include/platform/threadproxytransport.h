// The transport that code off the network thread holds: its calls are
// carried to the real (lower) transport on the network thread as messages,
// and the lower transport's callbacks come back to the user's own thread as
// messages. The user may hold it beyond the network thread's life (at process
// exit): the lower transport then goes with that thread, the user is told of
// the disconnect, and the proxy is deleted where it is released.
#ifndef HALVIC_PLATFORM_THREADPROXYTRANSPORT_H
#define HALVIC_PLATFORM_THREADPROXYTRANSPORT_H

#include <atomic>
#include <cstdint>
#include <deque>

#include "netaddress.h"
#include "refctl.h"
#include "threadwrapper.h"
#include "timerwrapper.h"
#include "transport.h"
#include "utilobj.h"

class CSendDataMsg;
class CDisconnectMsg;
class COnReceiveMsg;
class COnSendMsg;
class COnDisconnectMsg;

class CThreadProxyTransport : public ITransport,
                              public ITransportSink,
                              public CReferenceControlT<CMutexWrapper>,
                              public CStopFlag,
                              public CTimerWrapperSink,
                              public IThreadEndParty {
public:
    // Takes a reference on the lower transport and reads its peer address.
    CThreadProxyTransport(int inConnType, ITransport* inLowerTransport, CThreadWrapper* inUserThread,
                          CThreadWrapper* inNetworkThread);

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }

    // ITransport, on the user thread.
    int OpenWithSink(ITransportSink* inSink) override;
    ITransportSink* GetSink() override { return m_sink; }
    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) override;
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;
    int Disconnect(int inReason) override;

    // ITransportSink, called by the lower transport on the network thread.
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    void OnTimer(CTimerWrapper* inTimer) override;

    // The network thread's loop has ended, on that thread.
    void OnThreadEnding(std::vector<std::function<void()>>& outLater) override;

    int GetConnType() const { return m_connType; }
    // The user's thread as given at construction (it may have ended since).
    CThreadWrapper* GetUserThread() const { return m_userThread.Get(); }
    // The network thread as given at construction (it may have ended since).
    CThreadWrapper* GetNetworkThread() const { return m_networkThread.Get(); }
    bool IsNeedOnSend() const { return m_needOnSend.load(std::memory_order_acquire); }
    // Packages waiting for the lower transport (network thread only).
    size_t GetPendingCount() const { return m_pendingList.size(); }

    // Deleted on the network thread, or where it is released once that
    // thread's loop has ended (see OnReferenceDestroy).
    ~CThreadProxyTransport() override;

protected:
    // The last release: stop, then delete on the network thread (from a
    // zero-delay timer there, or by a message to it) while it lives.
    void OnReferenceDestroy() override;

private:
    friend class CSendDataMsg;
    friend class CDisconnectMsg;
    friend class COnReceiveMsg;
    friend class COnSendMsg;
    friend class COnDisconnectMsg;

    struct CPendingData {
        CDataPackage* m_package;  // owned
        int m_mode;
        int m_modeParam;
        uint8_t m_channel;
    };

    // A reference for a message made on the network thread, taken only while
    // another one is held: once the last reference is gone the proxy is on
    // its way to deletion and must not come back to life.
    bool TryAddReference();
    // Posts a callback message to the user thread, unless the proxy is dying.
    template <class MakeMsg>
    void PostCallbackToUser(MakeMsg inMake);
    bool IsLowerUsable() const { return !m_lowerGone.load(std::memory_order_acquire); }
    bool IsOnNetworkThread() const;
    // True when the user's thread is stopping or already gone.
    bool IsUserStopping() const;
    bool IsOnUserThread() const;
    int SendToLower(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel);
    // The send of a user on the network thread itself.
    int SendOnNetworkThread(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel,
                            const char* inWhere);
    int Send(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel, const char* inWhere);
    void AppendPending(CDataPackage* inPackage, int inMode, int inModeParam, uint8_t inChannel);
    // Runs the call on the lower transport unless it is gone (user threads).
    template <class Fn>
    int WithLower(Fn inFn);
    void DeleteOnNetworkThread();

    ITransportSink* m_sink = nullptr;
    const int m_connType;
    // Held until destruction on the network thread, or until that thread's
    // loop ends; marked gone once it reported a disconnect or went with the
    // thread. User calls read it under m_lowerMutex, which the end takes.
    CSmartPointer<ITransport> m_lowerTransport;
    CMutexWrapper m_lowerMutex;
    std::atomic<bool> m_lowerGone{false};
    // Not owned: the user's thread may end while the connection is up, and
    // the lower transport's reports then find it gone and are dropped.
    const CThreadLink m_userThread;
    // Not owned either: reached only while it exists; its identity is kept
    // by value for the thread checks.
    const CThreadLink m_networkThread;
    const CThreadId m_networkThreadId;
    CTimerWrapper m_destroyTimer;
    std::deque<CPendingData> m_pendingList;
    std::atomic<bool> m_needOnSend{false};
    CNetAddress m_peerAddr;
};

#endif
