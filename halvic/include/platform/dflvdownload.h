// The process-wide download of one recorded lecture for offline play: its
// files come into one folder with resumable bookkeeping, and the progress
// reaches the sink every 5 seconds on the thread that started it.
#ifndef HALVIC_PLATFORM_DFLVDOWNLOAD_H
#define HALVIC_PLATFORM_DFLVDOWNLOAD_H

#include <cstdint>
#include <string>

class IDFlvDownloadSink {
public:
    // Percent 0 to 100, 255 for failure; bytes of the files completed so far.
    virtual void OnDownloadProcess(uint32_t dwPercent, int64_t llCompletedBytes) = 0;

protected:
    virtual ~IDFlvDownloadSink() = default;
};

// 0, or 10015 while a download exists. bGetIndex resumes from the folder's
// bookkeeping files; nOption 2 reads pages from "hls", else from "content";
// a non-empty conference id fetches the chat history when the lecture names
// no chat file.
int DownloadFlv(const std::string& strXMLURL, const std::string& strSaveXMLFilename, const std::string& strSavePath,
                bool bGetIndex, IDFlvDownloadSink* pSink, int nOption, const std::string& strConfID);
// Ends the download (deleted later on its thread); 0.
int StopDownloadFlv();

#endif
