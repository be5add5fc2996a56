#pragma once

#include "halvic/sdk/vod/VodAVDocSink.h"
#include "halvic/sdk/vod/VodPlayDelegate.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"
#include "halvic/sdk/vod/downItem.h"

#include "halvic/sdk/kit/WeakDelegate.h"
#include "os/ui/Geometry.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

class JXOpenALHelper;
class VodCreateDoc;

namespace os {
class Queue;
}  // namespace os

// The player of one recorded lecture: it prepares the core's environment,
// makes the process's one core recorded-lecture player for its item,
// online or from the downloaded folder, and turns the core's callbacks
// into video images, audio output, pages with their annotations and
// reports to its delegate. Playback control goes to the core player.
// Main thread, except where a method says otherwise.
class VodPlayer : public QObject, public VodAVDocSinkDelegate {
    Q_OBJECT
public:
    // The host sets delegate, playItem, fit mode, video view and document
    // view and places the document view itself.
    VodPlayer();
    // Builds its own video view, document area, document view and page
    // image view in the host's view; stop() takes the views it built away.
    VodPlayer(os::ViewController* host, const os::Rect& videoViewFrame, const os::Rect& docViewFrame,
              const downItem& item, QObject* playDelegate);
    ~VodPlayer() override;

    void initOffLinePlayEnv(int64_t, int64_t, const QString&, const QString&) {}

    // Plays playItem from the service (withChat: the client API address is
    // given, so the core fetches the chat) or from its downloaded folder.
    void OnlinePlay(bool withChat, bool audioOnly);
    void OfflinePlay(bool withChat);
    void pause();
    void resume();
    // The core's result; -1 without a core player.
    int32_t seekTo(int32_t positionMs);
    // Speed index 0 to 8 (1.0 to 4.0 times); others change nothing.
    void SpeedPlay(int32_t index);
    void closeVideo(bool close);
    void reconnect();
    void stop();

    // Views.
    void setVideoFrame(const os::Rect& frame);
    void setDocFrame(const os::Rect& frame);
    void setHVDocModeType(int64_t mode);
    int64_t hVDocModeType() const { return hVDocModeType_; }
    // The fit of a page of that width-to-height ratio into the document area.
    os::Rect adjustMovieGLView(double ratio) const;
    void addSubViewOnVideoView(os::View* view);

    // Audio.
    void enableBackgroundMode();
    void resetAudioPlayer();
    void DidBecomeActive() { resetAudioPlayer(); }

    // The lecture's chat and question history from the provider's client
    // API (https): each page reaches the delegate on the main thread.
    void getChatListWithPageIndex(int32_t page);
    void getQaListWithPageIndex(int32_t page);
    void getChatAndQalistAction();
    QString chatListContent() const;
    QString QaListContent() const;
    void requestEx(const QString& body);

    // VodAVDocSinkDelegate
    void OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalLength, const CDocumentPageInfo* docs,
                int32_t ndocnum) override;
    void onAudio(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint16_t nLevel) override;
    void onVideo(uint32_t timestamp, const uint8_t* data, uint32_t dwLen) override;
    void onVideoParam(uint32_t timestamp, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize) override;
    void onPage(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint32_t dwPageW, uint32_t dwPageH) override;
    void onPage(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint32_t dwPageW, uint32_t dwPageH,
                const QString& strAnimations) override;
    void vodGoToAnimationStep(int32_t step) override;
    void onAnnotaion(uint32_t timestamp, const QString& strAnnoXML) override;
    void vodDrawAnno(const QString& xml) override;
    // Arrives on the main thread.
    void OnChat(const VodChatList& chats) override;
    void onSeek(int32_t position) override;
    void OnBuffer(bool buffering) override;
    void onStop() override;
    void onDocIndex(const CDocumentPageInfo* docs, int32_t ndocnum) override;
    int32_t OnGetAudioQueueLen() override;

    // One document entry as a map; empty for none.
    static QVariantMap getDocAry(const CDocumentPageInfo* doc);
    static QVariantList docList(const CDocumentPageInfo* docs, int32_t count);
    // The frame as an image at the display size when one is known; null
    // for a frame shorter than the decoded size says.
    QImage convertBitmapRGBA8ToUIImage(const uint8_t* data, uint32_t length, int width, int height) const;
    static QImage imageWithImage(const QImage& image, const os::Size& size);
    static QByteArray copyFrameData(const uint8_t* data, int linesize, int width, int height);
    void postionHandler(uint32_t timestampMs);

    // Fields.
    void setDelegate(QObject* delegate) { delegate_.reset(delegate); }
    QObject* delegate() const { return delegate_.object(); }
    const downItem& playItem() const { return playItem_; }
    void setPlayItem(const downItem& item) { playItem_ = item; }
    VodGLView* mVideoView() const { return mVideoView_; }
    void setMVideoView(VodGLView* view);
    HVVodDocView* docSwfView() const { return docSwfView_; }
    // A host's document view gets the page image view for image pages
    // over it, when the player has none.
    void setDocSwfView(HVVodDocView* view);
    os::View* vodDocShowView() const { return vodDocShowView_; }
    os::ImageView* msDocView() const { return msDocView_; }
    os::ViewController* mCarriedViewCtl() const { return mCarriedViewCtl_; }
    void setMCarriedViewCtl(os::ViewController* host) { mCarriedViewCtl_ = host; }
    VodCreateDoc* docManage() const { return docManage_.get(); }
    JXOpenALHelper* mAudioPlay() const { return mAudioPlay_.get(); }
    int32_t docType() const { return docType_; }
    bool isPlaying() const { return playing_; }
    int32_t position() const { return position_; }
    double currentPngRatio() const { return currentPngRatio_; }
    bool videoStart() const { return videoStart_; }
    bool initFlag() const { return initFlag_; }
    int32_t chatPageIndex() const { return chatPageIndex_; }
    int32_t qaPageIndex() const { return qaPageIndex_; }
    VodAVDocSink* psink() const { return psink_.get(); }

    // The folder a play caches into: Documents/onLine, made (0700) when missing.
    static QString VodOnLinePlayPath(const QString& ignored = {});
    // The folder where the core keeps what it makes while a downloaded
    // lecture plays (page animations): tmp/HalvicOfflinePlay, apart from
    // every lecture folder, made (0700) when missing: nothing of a play
    // lands outside the data root.
    static QString offlinePlayCachePath();
    // The record file of a downloaded lecture: record.xml in its folder
    // under Documents/HalvicVodDownloads, else under the caches folder.
    static QString offlineRecordPath(const QString& downloadID);
    // The client API channel of the item's site.
    static QString clientApiAddress(const downItem& item);
    // The process's core player, or null (tests).
    static bool hasCorePlayer();
    // Forgets the core player without destroying it: the core's own reset
    // deletes it (tests).
    static void resetForTesting();

private:
    template <class Call>
    void tell(VodPlayDelegate::Method method, Call&& call)
    {
        VodPlayDelegate* d = delegate_.get();
        if (d && d->respondsTo(method))
            call(*d);
    }
    bool answers(VodPlayDelegate::Method method) const;
    void startPlay(bool online, bool withChat, bool audioOnly);
    os::View* hostView() const;
    void buildDocArea(const os::Rect& frame);
    // Where pages are placed: the document area, else the host's document view.
    os::Rect docArea() const;
    void placePageImage();
    void showImagePage(uint32_t timestamp, const QByteArray& bytes, uint32_t width, uint32_t height, bool fitToMode);

    os::Rect mVideoFrame_;
    os::Rect mDocFrame_;
    int32_t vheight_ = 0, vwidth_ = 0;
    int32_t fheight_ = 0, fwidth_ = 0;
    std::shared_ptr<VodAVDocSink> psink_;
    bool playing_ = false;
    int32_t position_ = 0;
    double currentPngRatio_ = 0.001;
    bool initFlag_ = false;
    int32_t chatPageIndex_ = 0, qaPageIndex_ = 0;
    bool firstAVData_ = false;
    bool videoStart_ = false;
    int32_t docType_ = 0;
    hvkit::WeakDelegate<VodPlayDelegate> delegate_;
    QPointer<VodGLView> mVideoView_;
    QPointer<HVVodDocView> docSwfView_;
    QPointer<os::View> vodDocShowView_;
    downItem playItem_;
    int64_t hVDocModeType_ = 0;
    QPointer<os::ViewController> mCarriedViewCtl_;
    QPointer<os::ImageView> msDocView_;
    std::unique_ptr<VodCreateDoc> docManage_;
    std::unique_ptr<JXOpenALHelper> mAudioPlay_;
    std::mutex mlock_;  // the video view's replacement against a frame's drawing
    std::shared_ptr<os::Queue> queue_;  // annotation parses, one at a time in arrival order
    uint64_t becameActiveToken_ = 0;
    uint64_t coreGeneration_ = 0;  // the core player this one made, 0 for none
};
