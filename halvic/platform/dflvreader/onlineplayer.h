// The recorded-lecture source of a lecture published as FLV files on a web
// server: the record XML first (unless the player saved it), then the FLV
// files one after another into the cache folder with one request, and the
// pages, annotation and chat files with a second one. A file is played while
// it is still being written; tags are paced against the clock with a speed
// factor and handed to the sink as reader records; a seek picks the file
// that covers the time and decodes forward from its last key frame. Runs on
// the core thread that created it; its requests, chat fetch and timers call
// back there.
#ifndef HALVIC_DFLVREADER_ONLINEPLAYER_H
#define HALVIC_DFLVREADER_ONLINEPLAYER_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dflvreader.h"
#include "flvreader.h"
#include "httpsimpleget.h"
#include "localxmlreader.h"
#include "pageindex.h"
#include "refctl.h"
#include "timerwrapper.h"
#include "ucflvtag.h"
#include "vodchat.h"
#include "vodchatsink.h"

class COnlineVodPlayer : public IDFlvReader,
                         public IHttpSimpleGetSink,
                         public IVodChatGetSink,
                         public CTimerWrapperSink {
public:
    enum { PS_NONE = 0, PS_INIT = 1, PS_PLAY = 2, PS_PAUSE = 3 };
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kPlayIntervalMs = 50;
    // A failed FLV file is fetched this often in all, a second apart.
    static constexpr int kMaxFlvTries = 5;

    explicit COnlineVodPlayer(IDFlvReaderSink* pSink);
    ~COnlineVodPlayer() override;
    COnlineVodPlayer(const COnlineVodPlayer&) = delete;
    COnlineVodPlayer& operator=(const COnlineVodPlayer&) = delete;

    // The factory's half: 0, or 10015 (not new), 10008 (no request file, or a
    // cache folder that is "/" or the home folder: nothing is removed), 10001
    // (no "/" in the request file), or the failure of the XML request.
    int Initialize(const std::string& strRequestFile, const std::string& strLocalFolder, bool bDocBySwf,
                   const std::string& strConfID, bool bXmlSaved);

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

    // IHttpSimpleGetSink
    void OnInit(int inResult, CHttpSimpleGet* inGet) override;
    void OnEnd(int inResult, CHttpSimpleGet* inGet) override;
    // IVodChatGetSink
    void OnChatGetEnd(const std::string& strChatFile) override;
    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* inTimer) override;

    // State for tests and diagnostics.
    int GetState() const { return m_ps; }
    int GetDownloadIndex() const { return m_nIndex; }
    const std::string& GetLocalFolder() const { return m_strLocalFolder; }
    const std::string& GetUrlFolder() const { return m_strUrlFolder; }
    const std::string& GetAwaitedFlv() const { return m_strDownloadFLV; }
    const std::deque<std::string>& GetDataList() const { return m_dataList; }
    bool IsDone(const std::string& name) const;
    bool IsReaderOpen() const { return m_reader != nullptr; }
    uint32_t GetLastTagTimeStamp() const { return m_dwLastTagTimeStamp; }
    float GetSpeed() const { return m_fSpeed; }
    // A file's transfer is under way (its bytes arrive whatever the clock does).
    bool IsFetching() const;

private:
    struct Segment {
        std::string name;
        uint32_t start = 0;
        uint32_t end = 0;
    };

    // ---- files (onlineplayer_files.cpp) ----
    void GetXML(const std::string& path);
    void SendOnInit(int nResult);
    void StartChat();
    // Fetches FLV file number index (the first not yet fetched from there
    // on) and queues the data files of its span.
    void Download(int index);
    void StartNextData();
    // Queues the data files of [from, to) with the pages first.
    void QueueDataFiles(uint32_t from, uint32_t to);
    void FlvFailed();
    bool StartGet(CSmartPointer<CHttpSimpleGet>& request, const std::string& name, bool bForce, bool bContinue);
    void ReleaseRequest(CSmartPointer<CHttpSimpleGet>& request);
    std::string FileUrl(const std::string& name) const;
    std::string LocalPath(const std::string& name) const { return m_strLocalFolder + name; }
    // The segments of the lecture (one for a version-0 lecture).
    size_t SegmentCount() const;
    Segment SegmentAt(size_t index) const;

    // ---- playing (onlineplayer_play.cpp) ----
    int Play(uint32_t dwTimeStamp, const std::string& name, bool bSeek);
    // Opens a reader on a file; RV_OK or the open or header failure.
    int OpenReader(const std::string& path, bool bFinished);
    int SeekAV();
    int Skip_i(uint32_t dwTimeStamp, uint32_t& dwReached, const char* pauseText);
    void OnPlayTimer();
    void OnOpenTimer();
    bool IsDue(uint32_t ts, uint32_t now) const;
    // Moves a tag from its file's time to lecture time (not for version 5).
    void ShiftTag(CUCFlvTag* tag) const;
    // A reader record from a tag; RV_ERROR_FAILURE when the tag gives none.
    int MakeRecord(CUCFlvTag* tag, uint32_t timeStamp, uint16_t flag, CReaderPackage& record);
    int DataChange(CXmlDataEntry* entry, CReaderPackage& record);
    void EndPlayback(uint32_t dwTime);

    IDFlvReaderSink* m_pSink;
    std::string m_strLocalFolder;
    std::string m_strUrlFolder;
    std::string m_strRequestFile;
    std::string m_strXmlName;
    int m_ps = PS_NONE;
    CSmartPointer<CHttpSimpleGet> m_main_request;
    CSmartPointer<CHttpSimpleGet> m_data_request;
    std::string m_strDataName;  // the file the data request fetches
    CXmlReader m_xml_reader;
    bool m_bInitRendezvous = false;
    int m_nInitResult = RV_OK;
    std::string m_strDownloadFLV;
    std::deque<std::string> m_dataList;
    bool m_bHasSegments = false;
    int m_nIndex = -1;      // the file the main request fetches
    int m_nPlayIndex = -1;  // the file being played
    std::unique_ptr<CFlvReader> m_reader;
    // Local paths of every file whose request has ended.
    std::set<std::string> m_done;
    // Tries of FLV files that failed, by name.
    std::map<std::string, int> m_flvTries;
    std::set<std::string> m_failedFlv;
    int m_nRetryIndex = -1;
    CTimerWrapper m_playTimer;
    CTimerWrapper m_retryTimer;
    CTimerWrapper m_openTimer;
    CTimerWrapper m_endTimer;
    CSmartPointer<CUCFlvTag> m_heldTag;
    uint32_t m_dwStartTime = 0;
    uint32_t m_dwFlvOffSetTime = 0;
    uint32_t m_dwOffsetTimeStamp = 0;
    bool m_bAddAdtsHeader = false;
    int m_nAudioKind = 1;
    std::string m_strAACConfigure;
    bool m_bDocByData = false;
    bool m_bDocBySwf = false;
    CXmlDataEntry* m_pPendingData = nullptr;
    uint32_t m_dwPendingSeek = 0;
    uint32_t m_dwLastTagTimeStamp = 0;
    std::string m_strMainFile;
    float m_fSpeed = 1.0f;
    CPageIndex m_pageIndex;
    std::string m_strAnnoFile;
    std::string m_strChatFile;
    bool m_bChatHistory = false;
    std::string m_strConfID;
    bool m_bXmlSaved = false;
    CSmartPointer<CVodChat> m_chat;
};

// The online FLV source, initialised; null when its initialisation fails.
// byOption has no effect here; a non-empty conference id allows the chat
// history; bXmlSaved: the player saved the record XML in the folder already.
IDFlvReader* CreateOnlineVodPlayer(IDFlvReaderSink* pSink, const std::string& strRequestFile,
                                   const std::string& strLocalFolder, uint8_t byOption, uint8_t bDocBySwf,
                                   const std::string& strConfID, bool bXmlSaved);

#endif
