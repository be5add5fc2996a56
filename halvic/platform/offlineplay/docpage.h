// One live document page: downloaded over HTTP one second after it is asked
// for, retried a few times, written to its cache file and held in memory
// only while it is needed. Lives on the core's main thread (its timer and its
// request call back there).
#ifndef HALVIC_OFFLINEPLAY_DOCPAGE_H
#define HALVIC_OFFLINEPLAY_DOCPAGE_H

#include <cstdint>
#include <string>

#include "httprequest.h"
#include "refctl.h"
#include "timerwrapper.h"

class CDocPage : public IHttpRequestSink, public CTimerWrapperSink {
public:
    enum State { kFetching = 0, kInFile = 2, kLoaded = 3, kFailed = 4 };
    // Failures of all pages together, counted across the process: a page is
    // given up once more than this many are counted.
    static constexpr uint32_t kRetryLimit = 2;
    static constexpr uint32_t kFetchDelayMs = 1000;
    static constexpr uint32_t kUnloadDelayMs = 30000;

    // inCacheFolder carries its trailing separator; the cache file is the
    // folder followed by the name.
    CDocPage(const std::string& inUrl, const std::string& inName, const std::string& inCacheFolder);
    ~CDocPage() override;
    CDocPage(const CDocPage&) = delete;
    CDocPage& operator=(const CDocPage&) = delete;

    // Starts (or restarts, with a new request) the delayed download of a page
    // that is not cached; 0, or RV_ERROR_FAILURE when the timer cannot be set.
    int Fetch();
    bool IsFailed() const { return m_state == kFailed; }
    bool IsInFile() const { return m_state == kInFile || m_state == kLoaded; }
    // Makes the bytes available in memory (read back from the cache file).
    int LoadData();
    // Drops the memory copy of a cached page.
    int SaveData();
    const std::string& TakeData();
    const std::string& GetName() const { return m_strName; }
    const std::string& GetFilePath() const { return m_strFilePath; }
    const std::string& GetUrl() const { return m_strUrl; }
    uint32_t GetLength() const { return m_dwLength; }
    int GetState() const { return m_state; }

    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override;
    void OnTimer(CTimerWrapper* inTimer) override;

    // The process-wide failure counter (tests reset it between cases).
    static uint32_t RetryCount();
    static void ResetRetryCount();

private:
    void ScheduleOnce(uint32_t inMs);
    int Write2File();
    int ReadFromFile();
    void Clear();

    std::string m_strName;
    std::string m_strFilePath;
    std::string m_strUrl;
    std::string m_strBuf;
    uint32_t m_dwLength = 0;
    CSmartPointer<IHttpRequest> m_request;
    CTimerWrapper m_timer;
    int m_state = kFetching;
    bool m_bTaken = false;
};

#endif
