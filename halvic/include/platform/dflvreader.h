// The recorded-lecture source and the player's callbacks: every source (HLS,
// online FLV, local files) offers the player the same operations and reports
// back the same way, all on the core's main thread. Calling order: Init; the
// sink's OnInit; on success Start and GetPageTimestampIndex; NotifyXmlOK once
// the player saved the record XML; OnPackage and OnGetAudioQueueLen during
// playback; Pause, SkipByGetGroupVideo and Speed after Start; OnStop, answered
// by Stop; the destructor last.
#ifndef HALVIC_PLATFORM_DFLVREADER_H
#define HALVIC_PLATFORM_DFLVREADER_H

#include <cstdint>
#include <list>
#include <string>

#include "readerpackage.h"

using CReaderPackageList = std::list<CReaderPackage>;

// Texts of the page index live in fields of this size: at most 1023 bytes
// and a terminating NUL.
constexpr size_t kPageIndexTextSize = 1024;

// The page a document switch shows: its switch time and the page's title
// (empty when the document has no page of the switch's page id).
struct CPageTimestampEntry {
    uint32_t dwTimestamp = 0;  // ms
    char szTitle[kPageIndexTextSize] = {};
};

// One entry of the page index, built once by GetPageTimestampIndex and owned
// by the source.
struct CDocPageTimestampIndex {
    char szDocTitle[kPageIndexTextSize] = {};
    uint32_t dwDocValue = 0;  // the document record's value
    uint32_t dwDocID = 0;
    uint32_t dwCount = 1;     // always one page entry
    CPageTimestampEntry* pPage = nullptr;
};

// Copies text into a page-index field with its 1024-byte limit.
void CopyPageIndexText(char (&out)[kPageIndexTextSize], const std::string& text);

class IDFlvReader {
public:
    // bDocByData: pages are handed over as bytes rather than as file paths.
    virtual int Init(uint32_t dwInitTime, uint8_t bDocByData, uint8_t bDocBySwf) = 0;
    // The player passes 0, its AAC flag and 0.
    virtual int Start(uint32_t dwSecPackageWhenStart, uint8_t bAddAdtsHeader, uint8_t bForceGetAllDataInCall) = 0;
    virtual int Pause(uint8_t bPause) = 0;
    virtual int Stop() = 0;
    virtual int Skip(uint32_t dwTimeStamp, uint32_t& dwReached) = 0;
    // Local files only: the key-frame times around the time (10004 elsewhere).
    virtual int GetKeyTimes(uint32_t dwTimeStamp, uint32_t& dwBefore, uint32_t& dwAfter) = 0;
    // Local files only: the record XML text, with a declaration when bWhole is 0.
    virtual int GetRecordXml(std::string& strXml, uint8_t bWhole) = 0;
    // The player's seek: the video records from the last key frame up to the target.
    virtual int SkipByGetGroupVideo(uint32_t dwTimeStamp, uint32_t& dwReached, CReaderPackageList& packages) = 0;
    // Local files only: the data records in force at the time (10004 elsewhere,
    // the list left alone).
    virtual int GetGroupData(uint32_t dwTimeStamp, CReaderPackageList& packages) = 0;
    virtual int GetPageTimestampIndex(CDocPageTimestampIndex*& pIndex, uint32_t& dwCount) = 0;
    virtual int Speed(float fSpeed) = 0;
    // The player has saved the record XML in its cache folder.
    virtual int NotifyXmlOK() = 0;
    virtual ~IDFlvReader() = default;
};

class IDFlvReaderSink {
public:
    // Once per Init that reached its outcome. nFlvCount: 1, or 2 with a
    // second FLV; the video size fits 16 bits; codecs in FLV numbering (10
    // AAC, 11 Speex, 2 none named, 7 AVC); a duration of 0 is not given; the
    // document list may be none. A success is answered by Start; a failure
    // comes with zeros, no list and codecs 2 and 7.
    virtual void OnInit(int nResult, uint8_t nFlvCount, uint8_t bHasVideo, uint32_t dwWidth, uint32_t dwHeight,
                        uint32_t dwTotalTimeStamp, CReaderRecordLists* pDocs, uint32_t dwAudioCodec,
                        uint32_t dwVideoCodec) = 0;
    // Consumed during the call; an empty list means data is awaited.
    virtual void OnPackage(CReaderPackageList& packages) = 0;
    // The lecture ended at this position; the player answers with Stop.
    virtual void OnStop(uint32_t dwTotalPlayedTimestamp) = 0;
    virtual void OnReserved1() {}
    virtual void OnReserved2() {}
    virtual int OnDocIndex(CDocPageTimestampIndex* pIndex, uint32_t dwDocNum) = 0;
    // Audio buffers the host still has queued.
    virtual uint32_t OnGetAudioQueueLen() = 0;

protected:
    virtual ~IDFlvReaderSink() = default;
};

#endif
