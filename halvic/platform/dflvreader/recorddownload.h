// The one record download of the process: a remote playback that fetches a
// lecture's files, and a progress report to the sink every 5 seconds on the
// thread that started it. The last release deletes it later on that thread,
// so the sink may stop the download from inside its report.
#ifndef HALVIC_DFLVREADER_RECORDDOWNLOAD_H
#define HALVIC_DFLVREADER_RECORDDOWNLOAD_H

#include <string>

#include "dflvdownload.h"
#include "refctl.h"
#include "refctltimerdelete.h"
#include "remoteplayback.h"
#include "threadctl.h"
#include "timerwrapper.h"

class CRecordDownload : public CTimerWrapperSink,
                        public CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper> {
public:
    static constexpr int kProgressIntervalSec = 5;

    CRecordDownload(const std::string& strXMLURL, const std::string& strSaveXMLFilename,
                    const std::string& strSavePath, bool bGetIndex, IDFlvDownloadSink* pSink, int nOption,
                    const std::string& strConfID);
    ~CRecordDownload() override;

    void OnTimer(CTimerWrapper* inTimer) override;
    CRemotePlayback* GetRemote() const { return m_remote.Get(); }

private:
    CTimerWrapper m_timer;
    CSmartPointer<CRemotePlayback> m_remote;
    IDFlvDownloadSink* m_pSink = nullptr;
};

// The download that DownloadFlv made, or none (tests, diagnostics).
CRecordDownload* GetCurrentRecordDownload();

#endif
