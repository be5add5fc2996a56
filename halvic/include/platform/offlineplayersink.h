// What the recorded-lecture player hands the host: decoded audio and video,
// size changes, buffering, pages with their animation files, annotations,
// chat, seeks and the lecture's document index. Every call is made on the
// core's main thread; bytes and texts are valid only during the call.
#ifndef HALVIC_PLATFORM_OFFLINEPLAYERSINK_H
#define HALVIC_PLATFORM_OFFLINEPLAYERSINK_H

#include <cstdint>
#include <string>

// Texts of the document index live in fields of this size: at most 1023
// bytes and a terminating NUL.
constexpr size_t kDocumentTextSize = 1024;

// One page of a document: when it is shown and its title.
struct CPageTimeInfo {
    uint32_t dwTimeStamp = 0;  // ms
    char szTitle[kDocumentTextSize] = {};
};

// One document of a lecture. The player owns the arrays and keeps them
// valid while it lives; receivers copy what they need during the call.
struct CDocumentPageInfo {
    char szDocName[kDocumentTextSize] = {};
    int32_t nDocType = 0;
    uint32_t dwDocID = 0;
    int32_t nPageNum = 0;  // entries of pPageTimeInfo
    CPageTimeInfo* pPageTimeInfo = nullptr;
};

class IOfflinePlayerSink {
public:
    // Once per Play: 0 when playback starts, else the first failure (8 the
    // service or the record XML could not be had, 13 an unusable record XML,
    // 18 a parameter error, 10001 an unsupported codec, or the source's code).
    virtual void OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalTime, CDocumentPageInfo* pDocs,
                        int32_t nDocCount, bool bSwfPages) = 0;
    // 16-bit interleaved PCM in the player's output format.
    virtual void OnAudio(uint32_t dwTimeStamp, const uint8_t* pPcm, uint32_t dwLength, uint16_t wLevel) = 0;
    // A decoded picture, or in raw mode H.264 access units (Annex B).
    virtual void OnVideo(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength) = 0;
    // bRealSize: the size of a decoded picture rather than the recorded one.
    virtual void OnVideoParam(uint32_t dwTimeStamp, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize) = 0;
    // Not called by the player: the host falls back to it on its own.
    virtual void OnPage(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwPageWidth,
                        uint32_t dwPageHeight) = 0;
    virtual void OnPageEx(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwPageWidth,
                          uint32_t dwPageHeight, const std::string& strAnimationPath) = 0;
    virtual void OnGoToAnimationStep(int32_t nStep) = 0;
    virtual void OnAnnotation(uint32_t dwTimeStamp, const char* strXml) = 0;
    virtual void OnChat(const char* strXml) = 0;
    // The time the seek reached.
    virtual void OnSeek(uint32_t dwTimeStamp) = 0;
    virtual void OnBuffer(bool bBuffering) = 0;
    // The lecture ended.
    virtual void OnStop() = 0;
    virtual void OnDocIndex(CDocumentPageInfo* pDocs, int32_t nDocCount) = 0;
    // Audio buffers the host still has queued; the source paces by it.
    virtual int32_t OnGetAudioQueueLen() = 0;

protected:
    ~IOfflinePlayerSink() = default;
};

#endif
