// Downloads every file of a recorded lecture into one folder: the record XML
// first, then its media files two at a time and its data files one at a
// time. Three bookkeeping files in the folder let a broken download resume:
//   ".downloadinfo.lst"  names not yet complete (16-bit LE length + bytes each)
//   ".downloadnu.max"    the number of media files (16-bit LE, two more bytes)
//   ".download.path"     the folder part of a record XML redirect
// They are removed together once nothing is left. A lecture without a chat
// file gets its chat history fetched into "chat.xml". Runs on the core thread
// that created it; its requests call back there.
#ifndef HALVIC_DFLVREADER_REMOTEPLAYBACK_H
#define HALVIC_DFLVREADER_REMOTEPLAYBACK_H

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "httpsimpleget.h"
#include "localxmlreader.h"
#include "refctl.h"
#include "threadctl.h"
#include "vodchat.h"
#include "vodchatsink.h"

class CRemotePlayback : public CReferenceControlT<CSingleThreadMutexWrapper>,
                        public IHttpSimpleGetSink,
                        public IVodChatGetSink {
public:
    enum { STATE_XML = 0, STATE_MEDIA = 1, STATE_NO_MEDIA_LEFT = 2, STATE_FAILED = 3 };
    static constexpr const char* kListFile = ".downloadinfo.lst";
    static constexpr const char* kCountFile = ".downloadnu.max";
    static constexpr const char* kPathFile = ".download.path";
    static constexpr size_t kMaxNameLength = 32766;
    static constexpr size_t kMaxPathText = 255;
    static constexpr int kMaxProxyText = 127;
    static constexpr uint8_t kPercentFailure = 255;

    CRemotePlayback();
    ~CRemotePlayback() override;

    // Starts with the record XML, or (bGetIndex) resumes from the folder's
    // bookkeeping files. nOption 2 reads pages from "hls"; a non-empty
    // conference id allows the chat history. 0, or the failure of starting
    // the XML request.
    int Init(const std::string& strXMLURL, const std::string& strSaveXMLFilename, const std::string& strSavePath,
             bool bGetIndex, int nOption, const std::string& strConfID);
    // 0 to 100, or 255 for failure.
    uint8_t DownloadPercent();
    // Drops the completed file's entry (when named) and writes the remaining
    // list (bWrite), or deletes the bookkeeping files once nothing remains.
    void SaveDownloadInfo(bool bWrite, const std::string& strFile);

    int64_t GetDownloadedBytes() const { return m_llDownloadedBytes; }
    int GetState() const { return m_nState; }
    const std::string& GetBaseURL() const { return m_strBaseURL; }
    const std::list<std::string>& GetRemainingList() const { return m_remaining; }
    const std::deque<std::string>& GetMediaQueue() const { return m_mediaQueue; }
    const std::deque<std::string>& GetDataQueue() const { return m_dataQueue; }
    uint16_t GetTotalCount() const { return m_wTotalCount; }
    // The name each media request is fetching (empty when idle).
    const std::string& GetMainName() const { return m_strMainName; }
    const std::string& GetSubName() const { return m_strSubName; }

    // IHttpSimpleGetSink
    void OnInit(int inResult, CHttpSimpleGet* inGet) override;
    void OnEnd(int inResult, CHttpSimpleGet* inGet) override;
    // IVodChatGetSink
    void OnChatGetEnd(const std::string& strChatFile) override;

    // The names of a ".downloadinfo.lst" file's bytes, in order; false when
    // the bytes end inside a name or a length is too large (the names before
    // it are kept).
    static bool ParseDownloadList(const std::string& bytes, std::vector<std::string>& names);
    // The bytes of a ".downloadinfo.lst" for the names.
    static std::string FormatDownloadList(const std::list<std::string>& names);
    // A name saved under another name locally: ".png" pages get ".1".
    static std::string LocalName(const std::string& name);
    static bool IsMediaName(const std::string& name);

private:
    // Resume: fills the lists from the bookkeeping files; up to two media names out.
    void RebuildDownloadInfo(std::string& first, std::string& second);
    void StartDown();
    // Fetches a media name with the request; false when it cannot start.
    bool StartMedia(CSmartPointer<CHttpSimpleGet>& request, std::string& current, const std::string& name);
    void OnXmlArrived();
    void StartChat();
    void ReleaseRequest(CSmartPointer<CHttpSimpleGet>& request);
    // A name that would leave the folder is refused: logged, and it stays
    // listed as a failed file.
    bool CheckName(const std::string& name, const char* what);
    std::string FileURL(const std::string& name) const;
    void WriteCountFile();
    void RemoveBookkeeping();
    void AddRemaining(const std::string& name);
    // The chat fetch when the failed data file is the chat file.
    void ChatFallback(CHttpSimpleGet* request);

    CSmartPointer<CHttpSimpleGet> m_data_request;
    CSmartPointer<CHttpSimpleGet> m_main_request;
    CSmartPointer<CHttpSimpleGet> m_sub_request;
    std::string m_strDataName;
    std::string m_strMainName;
    std::string m_strSubName;
    CSmartPointer<CXmlReader> m_xml_reader;
    std::string m_strProxyURL;
    std::string m_strXMLURL;
    std::string m_strBaseURL;
    // Folder parts of the redirects followed, as ".download.path" keeps them.
    std::string m_strRedirectFolder;
    std::string m_strSavePath;
    std::string m_strSaveXMLFilename;
    bool m_bListKnown = false;
    int m_nState = STATE_FAILED;
    uint16_t m_wTotalCount = 0;
    std::deque<std::string> m_dataQueue;
    std::list<std::string> m_remaining;
    std::deque<std::string> m_mediaQueue;
    int64_t m_llDownloadedBytes = 0;
    int m_nOption = 0;
    std::string m_strAnnoFile;
    std::string m_strChatFile;
    bool m_bChatHistory = false;
    std::string m_strConfID;
    CSmartPointer<CVodChat> m_chat;
    bool m_bChatRunning = false;
};

#endif
