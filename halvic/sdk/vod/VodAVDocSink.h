#pragma once

#include "halvic/sdk/vod/VodChatInfo.h"

#include "halvic/sdk/kit/WeakDelegate.h"
#include "offlineplayersink.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace os {
class Queue;
}

// What a play's bridge hands its delegate: the core's recorded-player
// callbacks as methods. Every method is required.
class VodAVDocSinkDelegate {
public:
    virtual ~VodAVDocSinkDelegate() = default;
    virtual void OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalLength, const CDocumentPageInfo* docs,
                        int32_t ndocnum) = 0;
    virtual void onAudio(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint16_t nLevel) = 0;
    virtual void onVideo(uint32_t timestamp, const uint8_t* data, uint32_t dwLen) = 0;
    virtual void onVideoParam(uint32_t timestamp, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize) = 0;
    virtual void onPage(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint32_t dwPageW,
                        uint32_t dwPageH) = 0;
    virtual void onPage(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint32_t dwPageW, uint32_t dwPageH,
                        const QString& strAnimations) = 0;
    virtual void vodGoToAnimationStep(int32_t step) = 0;
    virtual void onAnnotaion(uint32_t timestamp, const QString& strAnnoXML) = 0;
    virtual void vodDrawAnno(const QString& xml) = 0;
    virtual void OnChat(const VodChatList& chats) = 0;
    virtual void onSeek(int32_t position) = 0;
    virtual void OnBuffer(bool buffering) = 0;
    virtual void onStop() = 0;
    virtual void onDocIndex(const CDocumentPageInfo* docs, int32_t ndocnum) = 0;
    virtual int32_t OnGetAudioQueueLen() = 0;
};

class IOfflinePlayerSinkIOS;

// The bridge of one play: it makes the core-facing sink and holds the
// delegate weakly. The core-facing sink keeps its bridge alive and itself
// lives as long as the core player it was given to (see takeCoreSink).
class VodAVDocSink {
public:
    static std::shared_ptr<VodAVDocSink> create();
    VodAVDocSink(const VodAVDocSink&) = delete;
    VodAVDocSink& operator=(const VodAVDocSink&) = delete;

    // The object the core calls.
    IOfflinePlayerSinkIOS* psink() const { return psink_; }
    // Hands the core-facing sink to whoever keeps the core player it goes
    // to; the bridge keeps only its address.
    std::shared_ptr<IOfflinePlayerSinkIOS> takeCoreSink() { return std::move(pending_); }

    // A QObject that implements VodAVDocSinkDelegate; held weakly.
    void setDelegate(QObject* delegate) { delegate_.reset(delegate); }
    VodAVDocSinkDelegate* delegate() const { return delegate_.get(); }

private:
    VodAVDocSink() = default;

    IOfflinePlayerSinkIOS* psink_ = nullptr;
    std::shared_ptr<IOfflinePlayerSinkIOS> pending_;
    hvkit::WeakDelegate<VodAVDocSinkDelegate> delegate_;
};

// The core-facing sink: each call forwarded to the bridge's delegate, when
// there is one, on the core's main thread. Chat XML is parsed on a serial
// queue of its own, chunk after chunk, and its items reach the delegate on
// the main thread in arrival order.
class IOfflinePlayerSinkIOS final : public IOfflinePlayerSink {
public:
    explicit IOfflinePlayerSinkIOS(std::shared_ptr<VodAVDocSink> owner);
    ~IOfflinePlayerSinkIOS();

    void OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalTime, CDocumentPageInfo* pDocs, int32_t nDocCount,
                bool bSwfPages) override;
    void OnAudio(uint32_t dwTimeStamp, const uint8_t* pPcm, uint32_t dwLength, uint16_t wLevel) override;
    void OnVideo(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength) override;
    void OnVideoParam(uint32_t dwTimeStamp, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize) override;
    void OnPage(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwPageWidth,
                uint32_t dwPageHeight) override;
    void OnPageEx(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwPageWidth,
                  uint32_t dwPageHeight, const std::string& strAnimationPath) override;
    void OnGoToAnimationStep(int32_t nStep) override;
    void OnAnnotation(uint32_t dwTimeStamp, const char* strXml) override;
    void OnChat(const char* strXml) override;
    void OnSeek(uint32_t dwTimeStamp) override;
    void OnBuffer(bool bBuffering) override;
    void OnStop() override;
    void OnDocIndex(CDocumentPageInfo* pDocs, int32_t nDocCount) override;
    int32_t OnGetAudioQueueLen() override;

    const std::shared_ptr<VodAVDocSink>& owner() const { return owner_; }

private:
    VodAVDocSinkDelegate* delegate() const { return owner_->delegate(); }

    std::shared_ptr<VodAVDocSink> owner_;
    std::shared_ptr<os::Queue> chatQueue_;
};
