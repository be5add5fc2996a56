// The recorded-lecture player the SDK drives. It plays a downloaded lecture
// from its local files, or an online lecture after a session with the
// service and the record XML from one of its CDN bases; a source
// (IDFlvReader) reads the media and hands time-ordered packages back, which
// the player decodes and delivers to the host through IOfflinePlayerSink.
// Everything runs on the thread that created the player (the core's main
// thread) except H.264 decoding, which runs on one decode thread per player.
#ifndef HALVIC_OFFLINEPLAY_OFFLINEPLAYER_H
#define HALVIC_OFFLINEPLAY_OFFLINEPLAYER_H

#include <SoundTouch.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dflvreader.h"
#include "httprequest.h"
#include "msgqueue.h"
#include "offlineplayersink.h"
#include "refctl.h"
#include "timerwrapper.h"
#include "tsvideoflv.h"

class CThreadWrapper;
class IUniAudioDecoder;
class IUniVideoDecoder;

class IOfflinePlayer {
public:
    virtual int Play(const std::string& strFileName, IOfflinePlayerSink* pSink, uint8_t bDocByData,
                     const std::string& strRecordID, const std::string& strID, int64_t llHostid, uint8_t bAudioOnly,
                     const std::string& strCdnList) = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int Stop() = 0;
    virtual int Seek1(uint32_t dwTimeStamp) = 0;
    virtual int SpeedPlay(uint32_t nSpeedStep) = 0;
    virtual int CloseVideo(uint8_t bClose) = 0;
    // Stops and frees the player with everything it created.
    virtual ~IOfflinePlayer() = default;
};

class COfflinePlay : public IOfflinePlayer,
                     public IDFlvReaderSink,
                     public IHttpRequestSink,
                     public CTimerWrapperSink {
public:
    // Results the host's OnInit receives from the service exchange.
    enum : int { INIT_REQUEST_FAILED = 8, INIT_BAD_RECORD = 13, INIT_PARAMETER_ERROR = 18 };
    static constexpr uint32_t kReportIntervalMs = 15000;
    // A busy service ("-1") is asked again this often, until it has answered
    // so this many times.
    static constexpr uint32_t kSessionRetryMs = 1000;
    static constexpr int kMaxBusyAnswers = 10;
    // A batch with more media than this is caught up by skipping its media.
    static constexpr size_t kOverloadPackages = 100;
    // Priming after a seek shows one decoded frame in this many.
    static constexpr uint32_t kPrimingShowEvery = 10;
    // A camera size change reaches the host once this much later (a screen
    // share starting in between wins).
    static constexpr uint32_t kVideoParamDelayMs = 1000;
    // Units waiting for the decode thread beyond which it counts as behind.
    static constexpr int kDecodeBacklogUnits = 8;

    COfflinePlay(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                 int nVideoRawType, int nAudioType, uint8_t bIsMobile, const std::string& strCachePath,
                 uint8_t bDocBySWF, bool bWithChat, int nServiceType);
    ~COfflinePlay() override;
    COfflinePlay(const COfflinePlay&) = delete;
    COfflinePlay& operator=(const COfflinePlay&) = delete;

    // IOfflinePlayer
    int Play(const std::string& strFileName, IOfflinePlayerSink* pSink, uint8_t bDocByData,
             const std::string& strRecordID, const std::string& strID, int64_t llHostid, uint8_t bAudioOnly,
             const std::string& strCdnList) override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    int Seek1(uint32_t dwTimeStamp) override;
    int SpeedPlay(uint32_t nSpeedStep) override;
    int CloseVideo(uint8_t bClose) override;

    // IDFlvReaderSink
    void OnInit(int nResult, uint8_t nFlvCount, uint8_t bHasVideo, uint32_t dwWidth, uint32_t dwHeight,
                uint32_t dwTotalTimeStamp, CReaderRecordLists* pDocs, uint32_t dwAudioCodec,
                uint32_t dwVideoCodec) override;
    int OnDocIndex(CDocPageTimestampIndex* pIndex, uint32_t dwDocNum) override;
    void OnPackage(CReaderPackageList& packages) override;
    uint32_t OnGetAudioQueueLen() override;
    void OnStop(uint32_t dwTotalPlayedTimestamp) override;
    // IHttpRequestSink
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override;
    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* inTimer) override;

    // State for tests and diagnostics.
    const std::string& GetServiceRequest() const { return m_strServiceRequest; }
    const std::vector<std::string>& GetBaseUrls() const { return m_vectorBaseUrl; }
    bool IsCdnEnabled() const { return m_bEnableCdn != 0; }
    uint32_t GetSessionID() const { return m_dwSessionID; }
    bool IsFlvMode() const { return m_bFlvMode != 0; }
    bool HasSource() const { return m_flv_reader != nullptr; }
    bool IsSourceReady() const { return m_bOnInitOK; }
    bool IsSessionReady() const { return m_bSessionReady; }
    bool IsXmlParsed() const { return m_bXmlParsed; }
    uint32_t GetSampleRate() const { return m_dwSampleRate; }
    uint32_t GetChannels() const { return m_dwChannels; }
    uint32_t GetTotalTime() const { return m_dwTotalTime; }
    float GetSpeed() const { return m_bSpeedPlay ? m_fSpeed : 1.0f; }
    // No compressed unit waits for the decode thread or is being decoded.
    bool IsDecodeIdle() const { return m_decode->unitsQueued.load(std::memory_order_acquire) == 0; }

    // Speed steps 0 to 8 and their factors.
    static constexpr uint32_t kSpeedSteps = 9;
    static float SpeedFactor(uint32_t nStep);
    // Taps of SoundTouch's anti-alias filter in speed play (its shortest).
    static constexpr int kAntiAliasFilterLength = 8;

private:
    // Where decoded pictures go: the sink of one Play, read and cleared only
    // on the player's thread. A picture message holds the outlet, never the
    // player, so one that arrives after Stop or teardown finds no sink.
    struct CVideoOutlet {
        IOfflinePlayerSink* sink = nullptr;
        uint32_t dwFirstOpenVideoTime = 0xFFFFFFFFu;  // tick at Play until the first picture
    };
    // What the decode thread uses, shared with the player: the decoder under
    // one lock (the decode thread, the CloseVideo replay and teardown take it).
    struct CDecodeShared {
        std::mutex decoderLock;
        IUniVideoDecoder* decoder = nullptr;
        std::atomic<bool> waitKeyFrame{false};
        std::atomic<bool> hasSource{false};
        uint32_t dwDecodedWidth = 0;   // decode thread only
        uint32_t dwDecodedHeight = 0;
        IMsgQueue* mainQueue = nullptr;
        std::atomic<int> unitsQueued{0};
    };
    class CVideoMsg;
    class CVideoDecodeMsg;
    // A document index in the host's form, owned by the player.
    struct CDocumentIndex {
        std::vector<CDocumentPageInfo> docs;
        std::vector<std::vector<CPageTimeInfo>> pages;
    };

    // ---- offlineplayer.cpp ----
    int PlayOnline(const std::string& strFileName, const std::string& strCdnList);
    int PlayLocal(const std::string& strFileName);
    void CallBackOnInit();
    // The host's OnInit with a failure, once per Play.
    void FailOnInit(int nResult, bool bHaveVideo = false, uint32_t dwTotalTime = 0);
    void DeleteSource();
    CDocumentPageInfo* KeepDocumentIndex(const CDocPageTimestampIndex* pIndex, uint32_t dwCount);
    static int SaveFileData(const std::string& strPath, const std::string& strData);
    // Writes the file whole with mode 0600 (an older file is replaced and
    // made 0600 too); a symbolic link at the path is refused.
    static int WritePrivateFile(const std::string& strPath, const std::string& strData);
    static int GetFileData(const std::string& strPath, std::string& strData);

    // ---- offlineplayer_service.cpp ----
    // False when the request could not even start (the host heard 8).
    bool CheckAllow();
    // The host's OnInit with a session failure; the record XML request and
    // the source go with it.
    void FailSession(int nResult);
    // Drops a request; one that is handing over its answer goes only later.
    void Retire(CSmartPointer<IHttpRequest>& request);
    void OnSessionAnswer(int inResult, const std::string& strBody);
    void OnXmlAnswer(int inResult, const std::string& strChunk);
    bool StartXmlRequest(const std::string& strUrl);
    void ParseCdnList(const std::string& strCdnList, const std::string& strXmlBaseURL);
    int ParseRecordXml(const std::string& strXml, bool bComplete);
    void Report(int nType);

    // ---- offlineplayer_decode.cpp ----
    void OnPackage_i(CReaderPackageList& packages, bool bDeliver);
    void HandleAudio(uint32_t dwTimeStamp, const std::string& strData, bool bDeliver);
    void DeliverAudio(uint32_t dwTimeStamp, const uint8_t* pPcm, uint32_t dwLength, uint16_t wLevel);
    void HandleAvcConfig(const std::string& strData);
    // False when the rest of the batch is dropped.
    void HandleVideoFrame(uint32_t dwTimeStamp, bool bKey, const std::string& strData, bool bDeliver,
                          uint32_t& ioPrimingCount);
    void HandleData(uint32_t dwTimeStamp, const std::string& strPayload, const CXmlDataItem* pRecord);
    void HandlePage(uint32_t dwTimeStamp, const std::string& strPayload, const CXmlDataItem& record);
    void HandleAction(const std::string& strXml);
    void DeliverRawVideo(uint32_t dwTimeStamp, int nKind, const std::string& strData);
    bool EnsureDecodeThread();
    void PostVideo(int nKind, uint32_t dwTimeStamp, const std::string& strData);
    std::string PageAnimationFolder() const;
    void DestroyDecoders();

    // The source and the host.
    IDFlvReader* m_flv_reader = nullptr;
    IOfflinePlayerSink* m_pSink = nullptr;
    std::shared_ptr<CVideoOutlet> m_outlet;
    std::shared_ptr<CDecodeShared> m_decode;
    IUniAudioDecoder* m_pAudioDecoder = nullptr;
    CThreadWrapper* m_video_thread = nullptr;
    std::deque<CDocumentIndex> m_docIndexes;

    // Construction settings.
    int m_nVideoRawType = -1;
    bool m_bRawVideo = false;
    uint32_t m_dwSampleRate = 16000;
    uint32_t m_dwChannels = 1;
    int m_nServiceType = 0;
    uint8_t m_bMobile = 0;
    uint8_t m_bDocBySwf = 0;
    bool m_bWithChat = false;
    std::string m_strCachePath;
    std::string m_strServiceRequest;

    // This Play.
    std::string m_strFileName;
    std::string m_strFileURL;
    std::string m_strXmlFileName;
    std::string m_strRecordID;
    std::string m_strID;
    int64_t m_llHostid = 0;
    uint8_t m_bDocByData = 0;
    uint8_t m_bAudioOnly = 0;
    bool m_bLocal = false;
    bool m_bSwfPages = false;
    bool m_bSessionReady = false;
    bool m_bOnInitOK = false;
    bool m_bCallBackOnInit = false;
    bool m_bXmlParsed = false;
    bool m_bFlvMode = false;
    bool m_bAacAudio = false;
    bool m_bHaveVideo = true;
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
    uint32_t m_dwTotalTime = 0;

    // Service exchange.
    CSmartPointer<IHttpRequest> m_httprequest;
    CSmartPointer<IHttpRequest> m_httprequest_xml;
    // Report requests under way, and requests dropped while they could be
    // calling back (freed on the next timer tick, Play or teardown).
    std::list<CSmartPointer<IHttpRequest>> m_reportRequests;
    std::list<CSmartPointer<IHttpRequest>> m_retired;
    std::string m_strXmlData;
    uint32_t m_dwSessionID = 0;
    int m_nBusyAnswers = 0;
    bool m_bEnableCdn = false;
    uint32_t m_dwCurUrlIndex = 0;
    std::vector<std::string> m_vectorBaseUrl;
    CTimerWrapper m_timer;
    CTimerWrapper m_sessionRetryTimer;
    uint32_t m_dwCurPos = 0;
    uint32_t m_dwLastReportPos = 0;
    uint32_t m_dwPlayedTime = 0;
    uint32_t m_dwStartTick = 0;

    // Decoding and output.
    CFlv2TsH264 m_h264Packer;
    soundtouch::SoundTouch m_soundTouch;
    std::vector<float> m_speedSamples;
    std::vector<int16_t> m_speedPcm;
    bool m_bSpeedPlay = false;
    float m_fSpeed = 1.0f;
    bool m_bNoVideo = false;
    bool m_bCacheVideo = false;
    uint32_t m_dwCacheTime = 0;
    std::list<std::string> m_listVideoCache;
    bool m_bBuffering = false;
    uint32_t m_dwLastDocID = 0;
    std::map<std::pair<uint32_t, uint32_t>, std::string> m_mapFileData;
    uint32_t m_dwSeekTime = 0;
    uint32_t m_dwFirstOpenAudioTime = 0xFFFFFFFFu;
    uint32_t m_dwLastOnVideoParamTime = 0;
    uint32_t m_dwVideoParamWidth = 0;
    uint32_t m_dwVideoParamHeight = 0;
};

#endif
