// The HTTP request over the core's HTTP client. It lives on the thread that
// calls Get or Post: its timer binds there and the client's callbacks arrive
// there. One timer serves both the one-second retry delay and the 60-second
// wait for the first answer bytes.
#ifndef HALVIC_PLATFORM_HTTPREQUESTNET_H
#define HALVIC_PLATFORM_HTTPREQUESTNET_H

#include <cstdint>
#include <string>

#include "httprequest.h"
#include "httpurl.h"
#include "ihttpclient.h"
#include "threadctl.h"
#include "timerwrapper.h"

class CNetHttpRequest : public IHttpRequest,
                        public CReferenceControlT<CSingleThreadMutexWrapper>,
                        public IHttpClientSink,
                        public CTimerWrapperSink {
public:
    static constexpr int kAnswerTimeoutSec = 60;
    static constexpr int kRetryDelaySec = 1;
    // Answers up to this size are too short to measure a rate.
    static constexpr uint32_t kRateMinBytes = 20480;

    CNetHttpRequest() = default;
    ~CNetHttpRequest() override;

    // IReferenceControl
    uint32_t AddReference() override { return CReferenceControlT::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT::ReleaseReference(); }

    // IHttpRequest
    int Get(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRetry, uint32_t inRangeStart) override;
    int GetStreaming(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRangeStart) override;
    int Post(const std::string& inUrl, CDataPackage& inBody, IHttpRequestSink* inSink, uint32_t inRetry) override;
    int32_t GetDownloadRate() override { return m_nBitRate; }
    uint32_t GetRecvLength(bool inAbsolute) override;
    uint32_t GetContentLength(bool inAbsolute) override;
    CDataPackage* GetResponseData() override { return m_response; }
    uint32_t GetBodyStart() override { return m_dwBodyStart; }

    // IHttpClientSink
    void OnConnect(int inResult, IHttpClient* inClient) override;
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* inTimer) override;

    // Retries left (tests and diagnostics).
    uint32_t GetRetryLeft() const { return m_nRetry; }
    // Whether a request is under way.
    bool IsBusy() const { return m_url.Get() != nullptr; }

private:
    // Parses the URL into m_url; RV_ERROR_FAILURE (assertion "bOK") when it does not parse.
    int TakeUrl(const std::string& inUrl);
    int StartGet(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRetry, uint32_t inRangeStart,
                 bool inStreaming);
    // Sends on a kept client at once, or opens a new one.
    int Start(const std::string& inUrl);
    // Releases any old client, creates one and opens it.
    int Connect();
    // No Content-Length on a GET; body pieces as they arrive when streaming.
    int SetClientOptions();
    // Uses up one retry and writes the request for the path.
    int SendRequest(const std::string& inPath);
    // Starts the wait for the answer's first bytes.
    void OnRequestSent();
    // After a failed connect: a retry after the delay, or the end with RV_ERROR_FAILURE.
    void RetryOrFail();
    void ReleaseClient();
    void ClearResponse();
    void ScheduleTimer(int inSeconds, bool inWaitingAnswer);
    void CancelTimer();
    // Ends the request with a result and an empty package.
    void EndWithEmpty(int inResult);
    void MeasureRate();

    CSmartPointer<CHttpUrl> m_url;
    CSmartPointer<IHttpClient> m_http_get;
    uint32_t m_nRetry = 0;
    CTimerWrapper m_timer;
    IHttpRequestSink* m_pSink = nullptr;
    CDataPackage* m_data = nullptr;
    bool m_bGet = true;
    int32_t m_dwLength = -1;
    CDataPackage* m_response = nullptr;
    bool m_bStreaming = false;
    uint32_t m_dwRecvLen = 0;
    uint32_t m_dwStartTick = 0;
    int32_t m_nBitRate = -1;
    uint32_t m_dwRangeStart = 0;
    uint32_t m_dwBodyStart = kBodyStartUnknown;
    // The range start until an answer says where its body starts.
    uint32_t AbsoluteStart() const { return m_dwBodyStart != kBodyStartUnknown ? m_dwBodyStart : m_dwRangeStart; }
    // The timer runs the 60-second wait for the answer (not the retry delay).
    bool m_bWaitingAnswer = false;
    // A streamed answer has begun and its last piece has not arrived yet.
    bool m_bStreamOpen = false;
};

#endif
