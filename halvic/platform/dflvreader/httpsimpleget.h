// Downloads one URL into one file: the body is appended as it arrives, an
// interrupted transfer resumes with a byte range from what is saved, a
// silent server is reconnected, and the start and end of the transfer reach
// the sink on the thread that started it. Started on the core's main thread,
// the connection, its timers and the file writes run on the default network
// thread; started on another core thread, everything runs there.
#ifndef HALVIC_DFLVREADER_HTTPSIMPLEGET_H
#define HALVIC_DFLVREADER_HTTPSIMPLEGET_H

#include <atomic>
#include <cstdint>
#include <string>

#include "httpurl.h"
#include "ihttpclient.h"
#include "msgqueue.h"
#include "refctl.h"
#include "threadctl.h"
#include "timerwrapper.h"

class CHttpSimpleGet;
class CThreadWrapper;

class IHttpSimpleGetSink {
public:
    // The first answer arrived (0), or the transfer failed before any answer.
    virtual void OnInit(int inResult, CHttpSimpleGet* inGet) = 0;
    // The whole body is in the file (0), or the transfer broke off (RV_ERROR_FAILURE).
    virtual void OnEnd(int inResult, CHttpSimpleGet* inGet) = 0;

protected:
    ~IHttpSimpleGetSink() = default;
};

class CHttpSimpleGet : public IHttpClientSink,
                       public CTimerWrapperSink,
                       public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    static constexpr size_t kBufferReserve = 65536;
    // The buffer goes to the file once it holds this much.
    static constexpr size_t kFlushBytes = 32768;
    // Unsaved bytes kept while the file cannot be reopened; beyond, the
    // transfer fails rather than grow without end.
    static constexpr size_t kMaxUnsavedBytes = 1048576;
    static constexpr int64_t kRetryDelayMs = 100;
    static constexpr int kWatchIntervalSec = 15;
    static constexpr uint32_t kSilenceMs = 30000;

    CHttpSimpleGet();
    ~CHttpSimpleGet() override;

    // 0 started; RV_ERROR_WRONG_STATUS a transfer is under way; RV_ERROR_INVALID_ARG an empty or unparsable
    // URL, or a save path with a ".." segment; RV_ERROR_FAILURE the file cannot be
    // opened; RV_ERROR_NOT_AVAILABLE the caller is not a core thread; or the failure of the
    // connect step. bContinue appends to the file and resumes behind it;
    // otherwise the file is truncated. bforce2Get keeps reconnecting instead
    // of reporting a failure before the first answer.
    int Init(const std::string& strURL1, const std::string& strSaveFile, IHttpSimpleGetSink* pSink, bool bforce2Get,
             bool bContinue);
    // Stops the transfer; no sink call follows. 0.
    int Destroy();
    bool IsDownloading() const { return m_bTransfer.load(std::memory_order_acquire); }
    // Appends the buffer to the file; 0, or RV_ERROR_FAILURE when it cannot be written.
    int SaveData();
    // Reports to the sink on the thread that called Init.
    void Callback(bool bInit, int nResult);

    // The requested URL with its time query (tests and diagnostics).
    const std::string& GetRequestUrl() const { return m_strURL; }
    // The resume offset: bytes of the body in the file and the buffer. Any
    // thread may ask while the network thread receives.
    uint64_t GetReceived() const { return m_dwRecved.load(std::memory_order_acquire); }
    // The body's total length once the answer says it; -1 before, or when
    // unknown. Any thread may ask.
    int64_t GetLength() const
    {
        int64_t length = m_dwLength.load(std::memory_order_acquire);
        return length < 0 ? -1 : length;
    }

    // IHttpClientSink
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;
    void OnConnect(int inResult, IHttpClient* inClient) override;
    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* inTimer) override;

    // Runs the connect step on the network thread.
    class CInitMsg : public IMsg {
    public:
        explicit CInitMsg(CHttpSimpleGet* inGet) : m_get(inGet) {}
        int OnEventFire() override;

    private:
        CSmartPointer<CHttpSimpleGet> m_get;
    };

    // Carries a report to the thread that called Init.
    class CCallbackMsg : public IMsg {
    public:
        CCallbackMsg(CHttpSimpleGet* inGet, bool inInit, int inResult)
            : m_get(inGet), m_bInit(inInit), m_nResult(inResult)
        {
        }
        int OnEventFire() override;

    private:
        CSmartPointer<CHttpSimpleGet> m_get;
        bool m_bInit;
        int m_nResult;
    };

    // Stops the transfer on the network thread while Destroy waits for it.
    class CDestroyMsg : public IMsg {
    public:
        explicit CDestroyMsg(CHttpSimpleGet* inGet) : m_get(inGet) {}
        int OnEventFire() override;

    private:
        CHttpSimpleGet* m_get;  // kept alive by the waiting sender
    };

private:
    int ConnectStep();
    // A connect step run later (message or timer) that failed reaches the sink.
    void ConnectStepLater();
    void ReleaseClient();
    void StopOnNetThread();
    void ScheduleRetry();
    void DeleteFile();
    // Empties the file (a server that ignored the range sends it all again).
    bool TruncateFile();
    bool IsOnThread(CThreadWrapper* inThread) const;
    // The transfer is over: a report with the result, nothing after it.
    void Finish(bool bInit, int nResult);
    // A failure: OnInit before the first answer was reported, else OnEnd.
    void Fail(int nResult);
    // Handles the head of an answer; false when the transfer goes no further
    // with this connection.
    bool OnAnswerHead();
    // Whether the client's parser has seen the end of the body.
    bool BodyFinished() const;
    void CheckComplete(bool inAtClose);

    std::string m_strURL;
    CSmartPointer<CHttpUrl> m_url;
    std::atomic<IHttpSimpleGetSink*> m_pSink{nullptr};
    CSmartPointer<IHttpClient> m_httpclient;
    std::string m_strSaveFile;
    CTimerWrapper m_retryTimer;
    CTimerWrapper m_watchTimer;
    std::string m_strBuf;
    // The body's total length (the final file length) once known; -1 before
    // the first answer and while unknown. Written on the network thread, read
    // by the getters on any thread.
    std::atomic<int64_t> m_dwLength{-1};
    // The length is unknown: the body runs until the close or the last chunk.
    bool m_bLengthUnknown = false;
    std::atomic<uint64_t> m_dwRecved{0};
    bool m_bSupportContinue = true;
    bool m_bWaitHead = false;
    bool m_bForce2Get = false;
    bool m_bInitReported = false;
    uint32_t m_dwLastRecvTick = 0;
    CThreadWrapper* m_pNetThread = nullptr;
    CThreadWrapper* m_pUserThread = nullptr;
    std::atomic<bool> m_bDestroy{false};
    std::atomic<bool> m_bTransfer{false};
};

#endif
