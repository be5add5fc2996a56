// The record XML reader: loads a lecture's record XML and keeps what it says
// for the lecture sources: header values, the data items in time order, the
// key-frame index, screen-sharing intervals, page animation settings, the
// media files of a multi-file recording and the files the lecture needs. It
// folds the companion annotation and chat files in when they are there or
// arrive later, hands the items out one by one and repositions for a seek.
// It reads the XML with a scanner of its own (recordxmlscan.h) rather than
// TinyXML or expat: it keeps the text whole with its items as byte ranges
// into it and rescans ranges on a seek, reading only the attributes asked for.
#ifndef HALVIC_DFLVREADER_LOCALXMLREADER_H
#define HALVIC_DFLVREADER_LOCALXMLREADER_H

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "readerpackage.h"
#include "refctl.h"
#include "threadctl.h"

// A timed item: the reader owns the item; start <= end.
struct CXmlDataEntry {
    CXmlDataItem* m_pItem = nullptr;
    uint32_t m_dwStart = 0;   // ms
    uint32_t m_dwEnd = 0;     // ms
    std::string m_strFile;    // page file of a page, file of a photo
};

// One entry of a key-frame (or audio) index.
struct CXmlKeyEntry {
    uint32_t m_dwTime = 0;     // ms
    uint32_t m_dwFilePos = 0;  // byte position of the tag in its media file
    uint8_t m_bIsConfig = 2;
};

// One media file of a multi-file recording.
class CSubRecord : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    uint32_t m_dwStart = 0;   // ms
    uint32_t m_dwStop = 0;    // ms
    std::string m_strFile;
    uint8_t m_bHasVideo = 0;
    std::vector<CXmlKeyEntry> m_keys;
};

// A page as GetPageList gives it.
struct CXmlPageRef {
    uint32_t m_dwDocID = 0;
    uint32_t m_dwPageID = 0;
    uint32_t m_dwStart = 0;   // ms
    std::string m_strFile;
};

// A screen-sharing interval [start, end]; end is the share's stop minus 1 ms.
struct CXmlScreenShare {
    uint32_t m_dwStart = 0;
    uint32_t m_dwEnd = 0;
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
};

class CXmlReader : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    // Keys of the timed store: an entry's start, made unique by probing up.
    // Wider than the start so probing never wraps. Its nodes come from the
    // reader's pool, freed together by Clear.
    using DataMap = std::pmr::map<uint64_t, CXmlDataEntry>;

    CXmlReader();
    ~CXmlReader() override;
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // Loads the record XML at path. bVote: read votes and surveys;
    // bContentPath: pages take their file from "content", else from "hls";
    // bChatFile: honour the header's "chatfile" (else the chat file is
    // "chat.xml"). 0 or the failure code; the lecture is unreadable then.
    int Init(const std::string& path, bool bVote, bool bContentPath, bool bChatFile);
    // Forgets everything of the last load.
    void Clear();
    // Folds a companion file that has just arrived in, once per load; other
    // paths change nothing. Callers ignore the result.
    int NotifyFileDownload(const std::string& path);
    // The next entry, valid until the next Init or Clear; RV_ERROR_NOT_FOUND
    // when nothing is left.
    int GetNextDataItem(CXmlDataEntry*& entry);
    // Repositions for a seek to ms; docEntry receives the document of a page
    // still on show half a second later (else it is set to none, except for
    // 0 and all ones, which leave it as it was).
    void SetDataItemTimeStamp(uint32_t timeStamp, CXmlDataEntry*& docEntry);

    uint32_t GetDuration() const { return m_dwDuration; }
    uint32_t GetAudioType() const { return m_dwAudioCodec; }
    uint32_t GetVideoType() const { return m_dwVideoCodec; }
    bool IsNewVersion() const { return m_byVersion != 0; }
    uint8_t GetVersion() const { return m_byVersion; }

    const std::string& GetFlvFileName() const { return m_flvfilename; }
    const std::string& GetSubFlvFileName() const { return m_strSubFlvName; }
    uint32_t GetSubFlvStartTime() const { return m_dwSubFlvStart; }
    uint32_t GetFlvStartTime() const { return m_dwFlvStart; }
    int64_t GetStartTime() const { return m_llStartTime; }
    int64_t GetEndTime() const { return m_llEndTime; }
    uint32_t GetVideoWidth() const { return m_dwVideoWidth; }
    uint32_t GetVideoHeight() const { return m_dwVideoHeight; }
    bool IsNoVideo() const { return m_bNoVideo; }
    const std::string& GetHlsPath() const { return m_strHlsPath; }
    const std::string& GetHlsAudioOnlyPath() const { return m_strHlsAudioOnlyPath; }
    bool IsContinue() const { return m_bContinue; }
    const std::string& GetAnnoFileName() const { return m_strAnnoFile; }
    const std::string& GetChatFileName() const { return m_strChatFile; }
    bool HasChatFile() const { return m_bHasChatFile; }
    const std::string& GetRedirectPath() const { return m_strRedirect; }
    const std::vector<CXmlKeyEntry>& GetKeyList() const { return m_keys; }
    const std::vector<CSmartPointer<CSubRecord>>& GetMultiRecords() const { return m_multiRecords; }
    const std::vector<CXmlScreenShare>& GetScreenShares() const { return m_screens; }
    const std::vector<std::string>& GetExtraFiles() const { return m_extraFiles; }
    const std::string& GetHeaderText() const { return m_strHeader; }

    // Page files to fetch for [from, to) (from 0: the companion files first).
    int GetPageFiles(std::vector<std::string>& files, uint32_t from, uint32_t to);
    // Every data file of the lecture, each once.
    int GetAllDataFiles(std::vector<std::string>& files);
    // The "document" module, after the header text when asked.
    int GetDocumentXml(std::string& out, bool withHeader);
    // The documents with their pages, appended.
    int GetDocRecordLists(CReaderRecordLists& lists);
    // The page shown at ms and the annotations after it so far.
    int GetPageAndAnnotations(uint32_t timeStamp, std::vector<CXmlDataEntry*>& entries, uint32_t& docId);
    // The file of the page shown at ms; RV_ERROR_NOT_FOUND when none is.
    int GetPageFileAt(uint32_t timeStamp, std::string& file);
    // The pages in fetch order (timeStamp non-zero: the page shown then first).
    void GetPageList(std::vector<CXmlPageRef>& pages, uint32_t timeStamp);
    // 1 when a screen is shared at ms, with its width (which 1) or height
    // (which 2) in out; else 0.
    int GetScreenShareAt(uint32_t timeStamp, int which, uint32_t* out);
    // 1 when the path is the annotation or chat file.
    int IsCommFile(const std::string& path) const;
    bool HasVideoAt(uint32_t timeStamp);
    // True when ms lies inside one of the recording pauses [timestamp, stop)
    // of the "recordpause" module.
    bool IsInRecordPause(uint32_t timeStamp) const;
    // Wall-clock seconds of "YYYY-MM-DD hh:mm:ss" in local time (standard
    // time); 0 for empty text.
    static int64_t GetTime(const std::string& text);

private:
    int ParseHeader(const std::string& text, size_t& pos, bool bChatFile);
    int ParseModule(const std::string& text, size_t pos);
    int ParseCommModule(const std::string& text, size_t from, size_t to, const std::string& name);
    int CreateCommPdu(const std::string& text, size_t begin, size_t end, size_t headEnd, const std::string& name);
    int CreateAnnotationPdu(const std::string& text, size_t begin, size_t end, size_t headEnd, uint32_t time);
    void ReadDocument(const std::string& text, size_t begin, size_t end, size_t headEnd);
    void ReadPage(const std::string& text, size_t begin, size_t headEnd, uint32_t docId);
    void ReadScreen(const std::string& head);
    void ReadRecordPause(const std::string& head);
    void ReadKey(const std::string& head, std::vector<CXmlKeyEntry>& keys);
    void ReadAnimation(const std::string& text, size_t begin, size_t end, size_t headEnd);
    void ReadPhoto(const std::string& head);
    void ReadLottery(const std::string& head);
    void ReadLayout(const std::string& head);
    void ReadVideoParam(const std::string& head);
    void ReadMultiRecord(const std::string& text, size_t begin, size_t end, size_t headEnd);
    void ReadWebPage(const std::string& text, size_t begin, size_t end, size_t headEnd);
    int FoldFile(const std::string& path, const char* module, const char* notice);
    CXmlDataItem* NewItem(uint32_t type);
    DataMap::iterator LowerBound(uint64_t key);
    CXmlDataEntry* AddDataItem(CXmlDataItem* item, uint32_t start, uint32_t end, const std::string& file = {});
    void AddExtraFile(const std::string& name);

    std::string m_flvfilename;
    std::string m_strSubFlvName;
    std::string m_strDocument;
    std::string m_strHeader;
    uint32_t m_dwDuration = 0;
    uint32_t m_dwFlvStart = 0;
    uint32_t m_dwSubFlvStart = 0xFFFFFFFFu;
    bool m_bNoVideo = true;
    uint32_t m_dwVideoHeight = 0;
    uint32_t m_dwVideoWidth = 0;
    uint8_t m_byVersion = 0;
    // Nodes of the store: a long lecture has hundreds of thousands, all
    // freed at once.
    std::pmr::monotonic_buffer_resource m_pool;
    DataMap m_comm_datas{&m_pool};
    DataMap::iterator m_position;
    // The entry inserted last: items mostly come in time order, so the next
    // one usually goes right after it.
    DataMap::iterator m_lastInsert;
    // Last key given per start that met a taken key: probing goes on from there.
    std::unordered_map<uint32_t, uint64_t> m_lastKeys;
    // Owns every item, in blocks so that items never move.
    std::vector<std::unique_ptr<CXmlDataItem[]>> m_itemBlocks;
    size_t m_itemCount = 0;
    std::vector<CXmlDataEntry> m_photos;
    std::vector<CXmlDataEntry> m_videoParams;
    // Entries of the two lists to hand out first after a seek.
    CXmlDataEntry* m_pPendingPhoto = nullptr;
    CXmlDataEntry* m_pPendingVideoParam = nullptr;
    uint16_t m_wCurDocType = 0;
    std::vector<CXmlKeyEntry> m_keys;
    uint32_t m_dwAudioCodec = 2;
    uint32_t m_dwVideoCodec = 7;
    std::map<std::pair<uint32_t, uint32_t>, std::string> m_animations;
    std::vector<CXmlScreenShare> m_screens;
    std::vector<std::pair<uint32_t, uint32_t>> m_recordPauses;  // [start, stop) in ms
    std::vector<std::string> m_extraFiles;
    std::string m_strAnnoFile;
    std::string m_strChatFile;
    bool m_bHasChatFile = true;
    bool m_bVote = false;
    std::vector<CSmartPointer<CSubRecord>> m_multiRecords;
    bool m_bContentPath = false;
    std::string m_strRedirect;
    bool m_bAnnotationOpen = false;
    std::string m_strOpenAnnotation;
    int64_t m_llStartTime = 0;
    int64_t m_llEndTime = 0;
    std::string m_strHlsPath;
    std::string m_strHlsAudioOnlyPath;
    bool m_bContinue = true;
    // Companion files already folded in during this load.
    bool m_bAnnoFolded = false;
    bool m_bChatFolded = false;
};

#endif
