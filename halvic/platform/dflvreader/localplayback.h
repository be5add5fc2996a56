// Local playback of a recorded lecture from its folder: the main FLV (one
// file or the files of a multi-file recording), an optional second FLV and
// the record XML's timed data items merged by lecture time into reader
// packages; page and photo files as bytes or paths; the audio/video index of
// key frames (from the record XML, or built while playing) with the AVC
// configurations, and seeking over it.
//
// Times: package times are lecture times (ms from the start of the
// recording). Seek, key and index times are main-FLV times: lecture time
// minus the main FLV's media start (equal for multi-file lectures).
#ifndef HALVIC_DFLVREADER_LOCALPLAYBACK_H
#define HALVIC_DFLVREADER_LOCALPLAYBACK_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "flvreader.h"
#include "localxmlreader.h"
#include "readerpackage.h"
#include "refctl.h"
#include "threadctl.h"
#include "timerwrapper.h"
#include "ucflvtag.h"

using CReaderPackageList = std::list<CReaderPackage>;

class CLocalPlayback : public CReferenceControlT<CSingleThreadMutexWrapper>, public CTimerWrapperSink {
public:
    // "None" for the 32-bit times and positions.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // One entry of the A/V index.
    struct AVIndexEntry {
        uint32_t m_dwTime = 0;    // main-FLV ms
        uint32_t m_dwPos = 0;     // across all files of a multi-file recording
        uint8_t m_bIsConfig = 2;  // 1: an AVC sequence header
    };
    struct AVCConfigure {
        uint32_t m_dwTime = 0;
        CSmartPointer<CUCFlvTag> m_tag;
    };

    CLocalPlayback();
    ~CLocalPlayback() override;
    CLocalPlayback(const CLocalPlayback&) = delete;
    CLocalPlayback& operator=(const CLocalPlayback&) = delete;

    // Opens the lecture whose record XML is at xmlFile. bRequireAll: a
    // multi-file lecture must have every file present. 0, RV_ERROR_WRONG_STATUS for a
    // path without '/' or missing files, or the XML or FLV reader's failure.
    int Init(const std::string& xmlFile, bool bVOD, bool bOnlyGetData, bool bDocBySwf, bool bWithChat,
             bool bRequireAll);
    // Raw AAC frames leave with an ADTS header (AAC lectures only).
    void SetAddAdtsHeader(bool bAdd);
    // Back to the start when the main reader has moved; drops what was read ahead.
    int Reset();
    // The next package in lecture-time order: 0; the main FLV's read error
    // once when it ends; RV_ERROR_FAILURE when every stream has ended.
    int GetNextPackage(CReaderPackage& package);
    // The first page of the page list when it is due by timeLimit; it leaves
    // the list whatever the result. RV_ERROR_FAILURE when none is due.
    int PopPagePackage(CReaderPackage& package, uint32_t timeLimit);
    // A file-information package (254) of a page file: its bytes or its path.
    int GetNextPagePackage(const std::string& path, CReaderPackage& package, uint32_t docId, uint32_t pageId,
                           uint32_t timeStamp);

    // Seek to a main-FLV time; timeReached gets the time delivery resumes at.
    // With a list, the AVC configuration and the video frames from the key
    // frame up to the time are put in it. A failed seek returns its code and
    // leaves every stream as it was.
    int Skip(uint32_t timeStamp, uint32_t& timeReached, CReaderPackageList* list);
    int SeekAV(uint32_t timeStamp, uint32_t& keyTime, CReaderPackageList* list);
    void SeekSubFlv(uint32_t timeStamp);
    // The AVC sequence header in force at a main-FLV time, or null.
    CUCFlvTag* GetAVCConfigure(uint32_t timeStamp);
    // Key frame times at or before and at or after a main-FLV time.
    int GetKeyTimes(uint32_t timeStamp, uint32_t& before, uint32_t& after);

    // The page in force at a time, its page-file package and its annotations.
    int GetGroupData(uint32_t timeStamp, CReaderPackageList& list);
    int GetDocuments(CReaderRecordLists& documents, CReaderPackageList* list);
    void GetPageList(std::vector<CXmlPageRef>& pages, uint32_t timeStamp);
    int GetDocumentXml(std::string& out, bool withHeader);

    uint32_t GetFlvNum() const;
    bool HasVideo() const;
    uint32_t GetVideoWidth(uint32_t timeStamp);
    uint32_t GetVideoHeight(uint32_t timeStamp);

    void OnTimer(CTimerWrapper* timer) override;

    // Set by the owner while it delivers (an index retry then does nothing).
    void SetStarted(bool started) { m_bStarted = started; }
    bool IsStarted() const { return m_bStarted; }
    // Page and photo files as bytes (the default) or as paths.
    void SetDocByData(bool byData) { m_bDocByData = byData; }

    CXmlReader& GetXmlReader() { return m_xml_reader; }
    const std::vector<AVIndexEntry>& GetAVIndex() const { return m_listAVIndex; }
    const std::vector<AVCConfigure>& GetAVCConfigures() const { return m_listAVCConfigures; }
    bool HaveAVIndex() const { return m_bHaveAVIndex; }
    bool IsIndexRetryScheduled() const { return m_timer.IsScheduled(); }
    const std::string& GetAACConfigure() const { return m_strAACConfigure; }
    const std::string& GetPath() const { return m_strPath; }
    uint32_t GetMainStartTime() const { return m_dwMainStartTime; }
    uint32_t GetCurrentMainTime() const { return m_dwCurrentMainTime; }

private:
    static constexpr uint8_t kCodecAvc = 7;

    const void* Self() const { return this; }
    void BuildAVIndex();
    void BuildAVIndex_MultiRecord();
    void BuildAVCConfigures();
    // Fills a package from a tag; adds main-FLV key frames to the index
    // built while playing when bIndex. RV_ERROR_FAILURE when the tag gives no package.
    int Assign(CReaderPackage& package, uint32_t timeStamp, CUCFlvTag* tag, uint16_t flag, bool bIndex = true);
    int GetDataItemPackage(CReaderPackage& package, const CXmlDataEntry& entry);
    int GetPageData(const std::string& file, std::string& data);
    void SetDataTime(uint32_t timeStamp);
    void FindAACConfigure();
    // Reads a main tag at a file position.
    int ReadTagAt(uint32_t pos, CSmartPointer<CUCFlvTag>& tag);
    // The main-FLV time of the tag read last; kNone after the end.
    uint32_t CurrentMainFlvTime() const;
    bool ScreenShareAt(uint32_t lectureTime, uint32_t* width, uint32_t* height);
    CReaderPackage ScreenShareStart(uint32_t timeStamp, uint32_t width, uint32_t height);

    CXmlReader m_xml_reader;
    std::string m_strPath;
    std::string m_strXMLFile;
    CXmlDataEntry* m_current_data = nullptr;
    std::vector<AVIndexEntry> m_listAVIndex;
    uint32_t m_dwMainStartTime = 0;
    std::unique_ptr<CFlvReader> m_reader;
    CFlvMultiReader* m_multiReader = nullptr;  // m_reader when the lecture has several files
    CFlvReader m_subReader;
    uint32_t m_dwFirstTagPos = kNone;
    uint32_t m_dwSubFirstTagPos = kNone;
    uint32_t m_dwSubStartTime = kNone;
    uint32_t m_dwCurrentMainTime = 0;
    uint32_t m_dwSubTime = kNone;
    uint32_t m_dwDataTime = 0;
    CSmartPointer<CUCFlvTag> m_subTag;
    CSmartPointer<CUCFlvTag> m_mainTag;
    std::string m_strAACConfigure;
    bool m_bAddAdtsHeader = false;
    int m_nAudioKind = 1;
    bool m_bVOD = false;
    bool m_bHaveVideo = false;
    bool m_bHaveAVIndex = false;
    uint32_t m_dwLastPos = 0;
    uint32_t m_dwLastKeyTimeStamp = 0;
    std::vector<CXmlPageRef> m_listPages;
    bool m_bOnlyGetData = false;
    bool m_bPassThrough = false;
    bool m_bAsStop = false;
    bool m_bAsStart = false;
    std::vector<AVCConfigure> m_listAVCConfigures;
    CTimerWrapper m_timer;
    CSmartPointer<CUCFlvTag> m_pendingAvc;
    // The AVC sequence header read last from the main FLV: the one in force
    // where the reader is, for a scan that starts there.
    CSmartPointer<CUCFlvTag> m_lastAvcConfig;
    bool m_bDocByData = true;
    bool m_bStarted = false;
};

#endif
