// The recorded-lecture source for lectures published as HLS: it fetches the
// playlist and the MPEG-TS segments ahead of playback into the cache folder
// (choosing among the lecture's CDNs by measured rate), fetches the document
// pages, annotation and chat files beside them, and hands the player reader
// records paced against the clock, with pause, seeking, speed and a switch
// to the audio-only playlist. Everything runs on the core's main thread.
#ifndef HALVIC_DFLVREADER_HLSPLAYER_H
#define HALVIC_DFLVREADER_HLSPLAYER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dflvreader.h"
#include "hlsplaylist.h"
#include "httprequest.h"
#include "localxmlreader.h"
#include "pageindex.h"
#include "timerwrapper.h"
#include "tsreader.h"
#include "tsvideoflv.h"
#include "vodchatsink.h"

class CVodChat;

class CHlsPlayer : public IDFlvReader, public IVodChatGetSink, public CTimerWrapperSink, public IHttpRequestSink {
public:
    enum : uint32_t { PS_NONE = 0, PS_INIT = 1, PS_PLAY = 2, PS_PAUSE = 3, PS_STOP = 4 };
    // Segments fetched ahead of the one the download restarted from.
    static constexpr uint32_t kDownloadAhead = 12;
    // Tick of the play timer; host audio buffers at which delivery waits.
    static constexpr uint32_t kPlayTickMs = 50;
    static constexpr uint32_t kFullAudioQueue = 4;
    // A playlist arriving slowly is parsed once this much of it is there.
    static constexpr size_t kEarlyPlaylistBytes = 512;
    // Wait before a failed segment is asked for again, and of the walk ahead
    // while the cache cannot take segments.
    static constexpr uint32_t kRetryMs = 500;
    // Segments kept in memory when their cache files cannot be written: the
    // two a seek reads.
    static constexpr size_t kHeldSegments = 2;

    // dwFlags: low byte bAudioOnly, second byte bMobile, third byte bDocBySWF.
    CHlsPlayer(IDFlvReaderSink* pSink, const std::vector<std::string>& baseURLs, const std::string& strXmlFile,
               const std::string& strM3u8Path, const std::string& strM3u8AudioOnlyPath,
               const std::string& strCachePath, uint32_t dwBandwidth, uint32_t dwFlags,
               const std::string& strRecordID);
    ~CHlsPlayer() override;
    CHlsPlayer(const CHlsPlayer&) = delete;
    CHlsPlayer& operator=(const CHlsPlayer&) = delete;

    // IDFlvReader
    int Init(uint32_t dwInitTime, uint8_t bDocByData, uint8_t bDocBySwf) override;
    int Start(uint32_t dwSecPackageWhenStart, uint8_t bAddAdtsHeader, uint8_t bForceGetAllDataInCall) override;
    int Pause(uint8_t bPause) override;
    int Stop() override;
    int Skip(uint32_t dwTimeStamp, uint32_t& dwReached) override;
    int GetKeyTimes(uint32_t dwTimeStamp, uint32_t& dwBefore, uint32_t& dwAfter) override;
    int GetRecordXml(std::string& strXml, uint8_t bWhole) override;
    int SkipByGetGroupVideo(uint32_t dwTimeStamp, uint32_t& dwReached, CReaderPackageList& packages) override;
    int GetGroupData(uint32_t dwTimeStamp, CReaderPackageList& packages) override;
    int GetPageTimestampIndex(CDocPageTimestampIndex*& pIndex, uint32_t& dwCount) override;
    int Speed(float fSpeed) override;
    int NotifyXmlOK() override;

    // Plays the audio-only playlist (1) or the full one (0) from the last
    // delivered time; 0, or RV_ERROR_FAILURE when that playlist has no name.
    virtual int SwitchAudioOnly(uint8_t bAudioOnly);
    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* pTimer) override;
    // IVodChatGetSink
    void OnChatGetEnd(const std::string& strChatFile) override;
    // IHttpRequestSink
    void OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& data) override;

    // State for tests and diagnostics.
    uint32_t GetState() const { return m_ps; }
    uint8_t IsAudioOnly() const { return m_bAudioOnly; }
    bool IsPlaylistComplete(bool bAudioOnly) const { return bAudioOnly ? m_bM3u8AudioOnlyOK : m_bM3u8OK; }
    const CHlsSegmentList& Segments(bool bAudioOnly) const { return bAudioOnly ? m_m3u8audios : m_m3u8s; }
    uint32_t GetSegDuration() const { return m_dwSegDuration; }
    uint32_t GetCurIndex() const { return m_dwCurIndex; }
    uint32_t GetCurDlIndex() const { return m_dwCurDlIndex; }
    uint32_t GetEndDlIndex() const { return m_dwEndDlIndex; }
    uint32_t GetCurUrlIndex() const { return m_dwCurUrlIndex_hls; }
    uint32_t GetDataUrlIndex() const { return m_dwCurUrlIndex_data; }
    uint32_t GetOtherUrlIndex() const { return m_dwCurUrlIndex_other; }
    const std::vector<uint32_t>& GetUrlRates() const { return m_vectorBpsURL; }
    uint32_t GetLastTagTime() const { return m_dwLastTagTime; }
    bool IsPlayInDownload() const { return m_bPlayInDownload != 0; }
    // Bytes of the first playlist received so far.
    size_t GetFirstPlaylistBytes() const { return m_strCacheM3u8.size(); }
    // The chat-history fetch has been started.
    bool IsChatFetchStarted() const { return m_chat.Get() != nullptr; }
    // A request of this source is under way.
    bool IsFetching() const
    {
        return m_bIsDownLoading || (m_ps == PS_NONE && m_mainRequest) || m_bDataBusy ||
               !m_strCurDownloadOtherFile.empty();
    }
    // A companion file (annotations, chat, a playlist) is being fetched.
    bool IsFetchingOtherFile() const { return !m_strCurDownloadOtherFile.empty(); }
    const std::deque<std::string>& DataList() const { return m_listData; }
    const std::deque<std::string>& OtherList() const { return m_listOther; }
    // The list string of the logs: "[data:a,b,] [other:c,]".
    std::string ListText() const;

private:
    // Playlists and segment downloads.
    int DownloadFirstM3u8();
    int ProsseM3u8(const std::string& source, bool bFromFile, bool bAudioOnly);
    void OnFirstM3u8(int nResult, const std::string& bytes);
    void OnMainRequestEnd(int nResult, const std::string& bytes);
    void OnDataRequestEnd(int nResult, const std::string& bytes);
    void OnOtherRequestEnd(int nResult, const std::string& bytes);
    void OnOtherPlaylist(bool bAudioOnly, const std::string& bytes);
    // A file of the other list that has arrived, or was found in the cache:
    // playlists are parsed, companion files folded into the record XML.
    void UseOtherFile(const std::string& name, bool bFromCache, const std::string& bytes);
    void OnTimerDownload();
    void OnTimerTimeout();
    // Whether the main request's answer lies where the kept prefix ends: a
    // whole body (200) replaces the prefix; a part starting anywhere else
    // drops the prefix and the request, and the segment is asked for whole
    // again (false).
    bool AdoptAnswerStart();
    // A segment playing can read: in the cache, or held in memory.
    bool HasSegment(const std::string& name) const;
    // Reads a segment's tags from memory (which lets it go) or the cache.
    int ReadSegmentTags(const std::string& name);
    // Lets go of held segments playing has passed, or (a seek to segment k)
    // every one but k - 1 and k.
    void ReleaseHeldBefore(uint32_t dwIndex);
    // The highest index held (0 when none).
    uint32_t HeldLastIndex() const;
    void ReleaseHeldOutside(uint32_t k);
    void OnTimerFiles(bool bData);
    void RestartFirstM3u8();
    void SetCdnBps(uint32_t dwIndex, IHttpRequest* pRequest);
    void ScheduleOnce(CTimerWrapper& timer, uint32_t ms);
    // Abandons a request: it is released on the next timer tick, never
    // inside one of its own callbacks; its late reports are ignored.
    void Retire(CSmartPointer<IHttpRequest>& request);
    void DestroyMain() { Retire(m_mainRequest); }
    std::string CachePath(const std::string& name) const { return m_strCachePath + name; }
    std::string RemoteUrl(uint32_t dwUrlIndex, const std::string& name) const;
    const CHlsSegmentList& Active() const { return m_bAudioOnly ? m_m3u8audios : m_m3u8s; }
    bool ActiveComplete() const { return m_bAudioOnly ? m_bM3u8AudioOnlyOK : m_bM3u8OK; }
    uint32_t ActiveTotal() const { return Active().empty() ? 0 : Active().back().m_dwEnd; }
    void PrintStatus();

    // Document files and record XML.
    void QueueDataFiles(uint32_t dwFrom, uint32_t dwTo);
    // Names that would leave the cache folder are dropped (logged), as are
    // names already queued; a page being fetched is not queued again.
    void QueueOther(const std::string& name);
    void QueuePage(const std::string& name);
    bool IsUsableName(const std::string& name) const;
    int ParseRecordXml();
    void RepositionDataItem();

    // Playing.
    int Play();
    int GetAllTags(const std::string& input, CTsReader* pReader, bool bInMemory, bool bFinished, bool bNeedInit);
    void SplitAudio(CTsTagList& tags);
    void FinishRemainingAudio();
    void HandleTsData();
    bool MakeRecord(const CSmartPointer<CTsTag>& tag, uint32_t t, CReaderPackageList& out);
    int DataChange(CXmlDataEntry* entry, CReaderPackage& out);
    uint32_t LectureTime(const CSmartPointer<CTsTag>& tag) const;
    int Skip_i(uint32_t t, uint32_t& reached, CReaderPackageList* pList);
    void SeekAV(CReaderPackageList* pList);
    void StartPlayInDownload(uint32_t dwEndIndex);
    void ApplyWaitingSeek();
    void ResetClock();
    void DeliverIfAny(CReaderPackageList& list);

    // Configuration.
    IDFlvReaderSink* m_pSink;
    std::vector<std::string> m_vectorBaseURL;
    std::vector<uint32_t> m_vectorBpsURL;
    std::string m_strXmlFileName;
    std::string m_strM3u8FileName;
    std::string m_strM3u8AudioFileName;
    std::string m_strCachePath;
    uint32_t m_dwBandwidth;
    uint8_t m_bAudioOnly;
    uint8_t m_bMobile;
    uint8_t m_bDocBySWF;
    uint8_t m_bDocByData = 0;
    std::string m_strRecordID;
    bool m_bHasRecordID;

    // Playlists.
    CHlsSegmentList m_m3u8s;
    CHlsSegmentList m_m3u8audios;
    uint32_t m_dwSegDuration = 0;
    bool m_bM3u8OK = false;
    bool m_bM3u8AudioOnlyOK = false;
    std::string m_strCacheM3u8;
    uint32_t m_dwM3u8StartTick = 0;

    // Downloads.
    CSmartPointer<IHttpRequest> m_mainRequest;
    CSmartPointer<IHttpRequest> m_dataRequest;
    CSmartPointer<IHttpRequest> m_otherRequest;
    std::vector<CSmartPointer<IHttpRequest>> m_retired;
    uint32_t m_dwCurDlIndex = 0;
    uint32_t m_dwEndDlIndex = 0;
    uint8_t m_bIsDownLoading = 0;
    uint8_t m_bPlayInDownload = 0;
    std::string m_strDownloadingTs;
    uint32_t m_dwDownloadStartTick = 0;
    std::string m_strPartTs;       // partial segment data
    size_t m_nPartTsHanded = 0;    // of it, bytes already given to the TS reader
    uint32_t m_dwOffset_hls = 0;
    uint32_t m_dwAskedOffset_hls = 0;  // where the main request's answer must start
    // Segments whose cache file could not be written, each kept to be played
    // once; while kHeldSegments are kept the walk ahead waits.
    struct CHeldSegment {
        uint32_t m_dwIndex = 0;
        std::string m_strName;
        std::string m_strBytes;
    };
    std::deque<CHeldSegment> m_held;
    uint32_t m_dwCurUrlIndex_hls = 0;
    uint32_t m_dwCurUrlIndex_data = 0;
    uint32_t m_dwCurUrlIndex_other = 0;
    std::deque<std::string> m_listData;
    std::string m_strCurDownloadDataFile;
    bool m_bDataFetched = false;
    bool m_bDataBusy = false;
    std::deque<std::string> m_listOther;
    std::string m_strCurDownloadOtherFile;

    // Record XML.
    CXmlReader m_xmlReader;
    bool m_bXmlOK = false;
    std::string ChatFile;
    std::string AnnoInFile;
    CSmartPointer<CVodChat> m_chat;
    CPageIndex m_pageIndex;

    // Timers.
    CTimerWrapper m_timerPlay;
    CTimerWrapper m_timerDownload;
    CTimerWrapper m_timerData;
    CTimerWrapper m_timerOther;
    CTimerWrapper m_timerTimeout;
    uint32_t m_dwLastStatusTick = 0;

    // Playing.
    uint32_t m_ps = PS_NONE;
    uint32_t m_dwCurIndex = 0;
    uint32_t m_dwSeekIndex = 0;
    uint32_t m_dwSeekTime = 0;
    uint32_t m_dwWaitingSeekTime = 0xFFFFFFFFu;
    std::unique_ptr<CTsReader> m_tsReader;
    CTsTagList m_tags;
    CTsTagList m_tags_remain;
    CTs2FlvH264 m_ts2flv;
    uint32_t m_dwClockStart = 0xFFFFFFFFu;
    uint32_t m_dwStartAdjustTime = 0xFFFFFFFFu;
    uint32_t m_dwStartTagTime = 0xFFFFFFFFu;
    uint32_t m_dwStartTsTime = 0;
    uint32_t m_dwLastTagTime = 0;
    float m_nSpeed = 1.0f;
    CXmlDataEntry* m_pPendingData = nullptr;
    bool m_bWaitingSent = false;
    bool m_bFirstAudio = false;
    bool m_bFirstVideo = false;
    uint32_t m_dwOpenAudioTick;
    uint32_t m_dwOpenVideoTick;
    bool m_bSwitchToAudioOnly = false;
    bool m_bSwitchToFull = false;
};

#endif
