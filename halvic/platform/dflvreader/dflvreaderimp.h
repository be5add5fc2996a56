// The source of a recorded lecture whose files lie on the device: a
// downloaded lecture folder, or a lecture fetched into the cache while it
// plays. It decides when the files can be opened, reports that once through
// the sink's OnInit, and hands the local playback's packages to the sink:
// paced by the clock (normal play), by windows of media time (VOD and
// data-only modes) or all at once. Runs on the core thread that made it; the
// sink may be called from inside Init and Start.
#ifndef HALVIC_DFLVREADER_DFLVREADERIMP_H
#define HALVIC_DFLVREADER_DFLVREADERIMP_H

#include <cstdint>
#include <memory>
#include <string>

#include "dflvreader.h"
#include "localplayback.h"
#include "pageindex.h"
#include "refctl.h"
#include "remoteplayback.h"
#include "timerwrapper.h"

class CDFlvReaderImp : public IDFlvReader, public CTimerWrapperSink {
public:
    enum { PS_NONE = 0, PS_INIT = 1, PS_PLAYING = 2, PS_PAUSED = 3, PS_ENDED = 4 };

    CDFlvReaderImp();
    ~CDFlvReaderImp() override;
    CDFlvReaderImp(const CDFlvReaderImp&) = delete;
    CDFlvReaderImp& operator=(const CDFlvReaderImp&) = delete;

    // Opens a local lecture (or starts fetching a remote one). wPageFlags:
    // the page kind (SWF) in the low byte. 0, 10015 when already prepared,
    // 10008 for an empty request, 10001 for a request outside its base or a
    // remote name that would leave the cache, else the local open's result.
    int InitPrepare(IDFlvReaderSink* pSink, const std::string& strRequestFile, const std::string& strSelfBaseURL,
                    uint8_t bVOD, uint32_t dwLoopSeconds, uint8_t bOnlyGetData, uint8_t bMobile,
                    const std::string& strTempPath, uint16_t wPageFlags, const std::string& strRecordID);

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
    int NotifyXmlOK() override { return 0; }

    void OnTimer(CTimerWrapper* pTimer) override;

    int GetState() const { return m_ps; }
    // The local record XML a remote lecture is fetched to (empty for a local
    // one), and the state of that download.
    const std::string& GetCacheFileName() const { return m_strFullFileName; }
    int GetDownloadState() const { return m_remote->GetState(); }

private:
    // The period of the paced delivery timer.
    static constexpr uint32_t kPacedLoopMs = 50;
    // How far ahead of the media page files are handed over.
    static constexpr uint32_t kPageLookAheadMs = 30000;
    // A jump in the media larger than this is not waited out.
    static constexpr uint32_t kMaxGapMs = 10000;
    // The window of one data-only tick.
    static constexpr uint32_t kDataOnlyWindowMs = 10000;
    static constexpr uint32_t kStatsPeriodMs = 30000;
    static constexpr uint32_t kRemotePollMs = 30000;
    static constexpr uint32_t kAllAtOnce = 0xFFFFFFFFu;

    int InitLocal(const std::string& strFile, bool bStore, bool bRequireAll);
    int RemotePlay(const std::string& strRequestFile);
    void ReportInitFailure(int nResult);
    void CallbackInitParameter(uint32_t dwTime);
    // Milliseconds of lecture time the pacing clock has covered.
    float PacedElapsed(uint32_t dwNow) const;
    // The pacing rule: whether a package at rel (time minus the seek base) is due.
    bool IsDue(uint32_t dwRel, uint32_t dwNow) const;
    void GetPackages();
    void GetPackagesInWindow(uint32_t dwWindow);
    void PushLookAheadPages(CReaderPackageList& batch, bool bFront, uint32_t dwShift);
    void DeliverBatch(CReaderPackageList& batch, uint32_t dwNow);
    void ScheduleLoop();
    void RestartStats(uint32_t dwNow);
    int SeekCommon(uint32_t dwTimeStamp, uint32_t& dwReached, CReaderPackageList* pList, const char* szName);

    IDFlvReaderSink* m_pSink = nullptr;
    CSmartPointer<CLocalPlayback> m_local;
    CSmartPointer<CRemotePlayback> m_remote;
    int m_ps = PS_NONE;
    bool m_bVOD = false;
    uint32_t m_dwMSecInLoop = kPacedLoopMs;
    uint32_t m_dwFirstWindow = 0;
    bool m_bOnlyGetData = false;
    CTimerWrapper m_timerLoop;
    CTimerWrapper m_timerStart;
    uint32_t m_dwLastTimeStamp = 0;
    uint32_t m_dwFirstTick = 0;
    uint32_t m_dwBaseTime = 0;
    uint32_t m_dwDiffTime = 0;
    uint32_t m_dwStartOffset = 0xFFFFFFFFu;
    uint32_t m_dwStartTick = 0xFFFFFFFFu;
    std::unique_ptr<CReaderPackage> m_pLastFlv;
    bool m_bCanCallInit = false;
    int m_nInitResult = 0;
    uint32_t m_dwStartTimeStamp = 0;
    std::string m_strTempPath;
    std::string m_strFullFileName;
    uint32_t m_dwNextDumpTick = 0;
    uint32_t m_dwDumpNum = 0;
    uint32_t m_dwDumpAudioNum = 0;
    bool m_bDocBySwf = true;
    bool m_bWithChat = false;
    CPageIndex m_pageIndex;
    std::string m_strRecordID;
    float m_fSpeed = 1.0f;
    CReaderPackageList m_listInitPackages;
    // The time of the package handed over last in the all-at-once mode.
    uint32_t m_dwLastHanded = 0;
};

// Makes a local-lecture source and prepares it; null when that fails.
IDFlvReader* CreateDFlvReader(IDFlvReaderSink* pSink, const std::string& strRequestFile,
                              const std::string& strSelfBaseURL, uint8_t bVOD, uint32_t dwLoopSeconds,
                              uint8_t bOnlyGetData, uint8_t bMobile, const std::string& strTempPath,
                              uint16_t wPageFlags, const std::string& strRecordID);
// Deletes a source (nothing for null); 0.
int DestroyDFlvReader(IDFlvReader* pReader);

#endif
