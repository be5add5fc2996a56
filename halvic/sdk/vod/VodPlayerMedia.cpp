// The player's side of the core's callbacks: frames to the video view,
// audio to the OpenAL output, pages to the document view or the page image
// view with their annotations, and the reports to the delegate.
#include "halvic/sdk/vod/VodPlayer.h"

#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"

#include "halvic/sdk/drawing/VodCreateDoc.h"
#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/FrameImage.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/kit/doc/AnnoParseOperation.h"
#include "halvic/sdk/live/JXOpenALHelper.h"

#include "os/foundation/Dispatch.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewController.h"

#include <QDateTime>
#include <QPainter>

using Method = VodPlayDelegate::Method;

// -- Documents ---------------------------------------------------------------

QVariantMap VodPlayer::getDocAry(const CDocumentPageInfo* doc)
{
    // Copies the core's structure into Qt values. A null document gives an empty map, while a
    // document without a page table still gives its name and an empty page list, whatever nPageNum
    // says.
    if (!doc)
        return {};
    QVariantList pages;
    for (int32_t i = 0; doc->pPageTimeInfo && i < doc->nPageNum; ++i) {
        const CPageTimeInfo& page = doc->pPageTimeInfo[i];
        // The length is capped at kDocumentTextSize, so a title that fills its array without a
        // terminator is not read past the end.
        pages.append(QVariantMap{
            {QStringLiteral("title"), QString::fromUtf8(page.szTitle, qstrnlen(page.szTitle, kDocumentTextSize))},
            {QStringLiteral("timestamp"), page.dwTimeStamp},
        });
    }
    return {
        {QStringLiteral("docName"), QString::fromUtf8(doc->szDocName, qstrnlen(doc->szDocName, kDocumentTextSize))},
        {QStringLiteral("pages"), pages},
    };
}

QVariantList VodPlayer::docList(const CDocumentPageInfo* docs, int32_t count)
{
    QVariantList list;
    for (int32_t i = 0; docs && i < count; ++i)
        list.append(getDocAry(docs + i));
    return list;
}

void VodPlayer::OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalLength, const CDocumentPageInfo* docs,
                       int32_t ndocnum)
{
    // Converted first, so the delegate receives Qt values and never the core's own array.
    const QVariantList list = docList(docs, ndocnum);
    // Lets the next onVideo() report onVideoStart again.
    videoStart_ = false;
    tell(Method::onInit,
         [&](VodPlayDelegate& d) { d.onInit(nResult, bHaveVideo, int32_t(dwTotalLength), list); });
}

void VodPlayer::onDocIndex(const CDocumentPageInfo* docs, int32_t ndocnum)
{
    const QVariantList list = docList(docs, ndocnum);
    tell(Method::onDocInfo, [&](VodPlayDelegate& d) { d.onDocInfo(list); });
}

// -- Video -------------------------------------------------------------------

void VodPlayer::onVideoParam(uint32_t, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize)
{
    // Two sizes are kept. The real size is the one onVideo() uses to read the incoming bytes; the
    // other is the size the picture is scaled to afterwards. Note that the height comes before the
    // width in the parameters.
    if (bRealSize) {
        vheight_ = int32_t(dwHeight);
        vwidth_ = int32_t(dwWidth);
    } else {
        fheight_ = int32_t(dwHeight);
        fwidth_ = int32_t(dwWidth);
    }
    videoStart_ = false;
}

QImage VodPlayer::imageWithImage(const QImage& image, const os::Size& size)
{
    // Stretches to exactly the size given: 640 by 480 asked to become 640 by 360 is squashed, not
    // cropped or padded.
    return image.scaled(qRound(size.width), qRound(size.height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The bytes are read as RGB24, three per pixel without alpha. A frame that cannot be converted
// gives a null image, which onVideo() does not draw, and is logged if the converter supplied a
// text.
QImage VodPlayer::convertBitmapRGBA8ToUIImage(const uint8_t* data, uint32_t length, int width, int height) const
{
    hvkit::FrameImage frame = hvkit::imageFromRgb24(data, length, width, height);
    if (frame.image.isNull()) {
        if (!frame.error.isEmpty())
            hvkit::log("convertBitmapRGBA8ToUIImage", __LINE__, frame.error);
        return {};
    }
    // Scales when a target size is set and differs from the frame. A 640 by 480 frame with a
    // target of 800 by 600 is enlarged; with a target of 0 by 0 it stays as decoded.
    if (fwidth_ > 0 && fheight_ > 0 && (fwidth_ != width || fheight_ != height))
        return imageWithImage(frame.image, os::Size{double(fwidth_), double(fheight_)});
    return frame.image;
}

// Copies a plane row by row and drops the padding at the row ends. With a linesize of 704 and a
// width of 640, it takes 640 bytes and then starts the next row 704 bytes after the last start.
// Null data or a size of zero or less gives an empty array.
QByteArray VodPlayer::copyFrameData(const uint8_t* data, int linesize, int width, int height)
{
    const int row = std::min(linesize, width);
    if (!data || row <= 0 || height <= 0)
        return {};
    QByteArray out;
    out.reserve(qsizetype(row) * height);
    for (int y = 0; y < height; ++y)
        out.append(reinterpret_cast<const char*>(data) + qsizetype(y) * linesize, row);
    return out;
}

void VodPlayer::onVideo(uint32_t timestamp, const uint8_t* data, uint32_t dwLen)
{
    if (!firstAVData_) {
        hvkit::log("onVideo", __LINE__,
                   QStringLiteral("~~~ first video data: %1").arg(QDateTime::currentMSecsSinceEpoch() / 1000.0, 0, 'f', 3));
        firstAVData_ = true;
    }
    const QImage image = convertBitmapRGBA8ToUIImage(data, dwLen, vwidth_, vheight_);
    if (answers(Method::onPosition))
        postionHandler(timestamp);
    std::lock_guard lock(mlock_);
    // The view is made with the first frame and put behind the host view's other subviews, so it
    // does not cover them.
    if (!mVideoView_) {
        mVideoView_ = new VodGLView(mVideoFrame_);
        if (os::View* root = hostView()) {
            root->addSubview(mVideoView_);
            root->sendSubviewToBack(mVideoView_);
        }
    }
    // Reported once, then held back until OnInit(), onVideoParam() or onStop() clears the flag.
    if (!videoStart_) {
        tell(Method::onVideoStart, [](VodPlayDelegate& d) { d.onVideoStart(); });
        videoStart_ = true;
    }
    if (mVideoView_ && !image.isNull())
        mVideoView_->renderAsVideoByImage(os::Image(image, os::Screen::main().scale()));
}

// -- Audio and position --------------------------------------------------------

void VodPlayer::postionHandler(uint32_t timestampMs)
{
    // Audio and video both come through here and share position_, so a whole second is reported
    // once, by whichever gets there first. 12300 ms is reported as 12300; 12900 ms is still second
    // 12 and is dropped. The test is for a difference, not for growth, so a jump back is reported
    // too.
    const int32_t seconds = int32_t(timestampMs / 1000);
    if (seconds == position_)
        return;
    position_ = seconds;
    tell(Method::onPosition, [timestampMs](VodPlayDelegate& d) { d.onPosition(int32_t(timestampMs)); });
}

void VodPlayer::onAudio(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint16_t nLevel)
{
    // The flag is shared with onVideo(): just the first data of either kind is logged.
    if (!firstAVData_) {
        hvkit::log("onAudio", __LINE__,
                   QStringLiteral("~~~ first audio data: %1").arg(QDateTime::currentMSecsSinceEpoch() / 1000.0, 0, 'f', 3));
        firstAVData_ = true;
    }
    if (answers(Method::onPosition))
        postionHandler(timestamp);
    // Made on the first audio data, and again on the first after onStop() has released it.
    if (!mAudioPlay_) {
        mAudioPlay_ = std::make_unique<JXOpenALHelper>();
        mAudioPlay_->initOpenAL();
    }
    mAudioPlay_->insertPCMDataToQueue(data, dwLen);
    tell(Method::onAudioLevel, [nLevel](VodPlayDelegate& d) { d.onAudioLevel(nLevel); });
}

int32_t VodPlayer::OnGetAudioQueueLen() { return mAudioPlay_ ? mAudioPlay_->queueLength() : 0; }

// -- Pages, steps, annotations -------------------------------------------------

void VodPlayer::showImagePage(uint32_t timestamp, const QByteArray& bytes, uint32_t width, uint32_t height,
                              bool fitToMode)
{
    docManage_->setMShowDocView(msDocView_);
    const os::Image image = os::Image::fromData(bytes);
    // Leaves before the division below when the bytes are no image or the height is zero; the page
    // shown before then stays.
    if (image.isNull() || image.size().height <= 0)
        return;
    const double ratio = image.size().width / image.size().height;
    if (fitToMode) {
        // Mode 2 takes over this page's own ratio; other modes keep the ratio already set. It has
        // to be stored before placePageImage() runs.
        currentPngRatio_ = hVDocModeType_ == 2 ? ratio : currentPngRatio_;
        placePageImage();
    } else if (msDocView_) {
        // Only the size changes here; the view keeps its origin.
        const os::Size fit = adjustMovieGLView(ratio).size;
        msDocView_->setFrame(os::Rect(msDocView_->frame().origin, fit));
    }
    if (msDocView_)
        msDocView_->setImage(image);
    // The timestamp is stored as text, the same form in which onAnnotaion() hands it over.
    docManage_->addDocInfo({{QStringLiteral("timestamp"), QString::number(timestamp)},
                            {QStringLiteral("width"), QString::number(width)},
                            {QStringLiteral("height"), QString::number(height)}},
                           image);
}

void VodPlayer::onPage(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint32_t dwPageW, uint32_t dwPageH)
{
    // The delegate hears of the page before it is drawn, and also when its bytes turn out to be no
    // image.
    tell(Method::onPage, [&](VodPlayDelegate& d) { d.onPage(int32_t(timestamp), dwPageW, dwPageH); });
    showImagePage(timestamp, QByteArray(reinterpret_cast<const char*>(data), data ? qsizetype(dwLen) : 0), dwPageW,
                  dwPageH, false);
}

void VodPlayer::onPage(uint32_t timestamp, const uint8_t* data, uint32_t dwLen, uint32_t dwPageW, uint32_t dwPageH,
                       const QString& strAnimations)
{
    tell(Method::onPage, [&](VodPlayDelegate& d) { d.onPage(int32_t(timestamp), dwPageW, dwPageH); });
    const QByteArray bytes(reinterpret_cast<const char*>(data), data ? qsizetype(dwLen) : 0);
    // The content decides the view, by its first bytes: FF D8 opens a JPEG and "CWS" a compressed
    // SWF, and both go to the document view. Anything else, such as a PNG, goes to the page image
    // view.
    const bool jpeg = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8;
    if (jpeg || bytes.startsWith("CWS")) {
        if (docSwfView_)
            docSwfView_->drawPage(timestamp, bytes, dwLen, dwPageW, dwPageH, strAnimations);
        // Also selects the way for annotations: vodDrawAnno() works for type 2, onAnnotaion() for
        // type 1, and each ignores the other.
        docType_ = 2;
        // The last image page would cover this one.
        if (msDocView_)
            msDocView_->setHidden(true);
        return;
    }
    docType_ = 1;
    if (msDocView_)
        msDocView_->setHidden(false);
    showImagePage(timestamp, bytes, dwPageW, dwPageH, true);
}

void VodPlayer::vodGoToAnimationStep(int32_t step)
{
    if (docSwfView_)
        docSwfView_->vodGoToAnimationStep(step);
}

void VodPlayer::onAnnotaion(uint32_t timestamp, const QString& strAnnoXML)
{
    if (docType_ == 1)
        docManage_->addAnnotaion(QString::number(timestamp), strAnnoXML);
}

void VodPlayer::vodDrawAnno(const QString& xml)
{
    if (docType_ != 2)
        return;
    // Made on first use and then kept. Being serial, it parses the annotation sets in the order
    // they were handed in.
    if (!queue_)
        queue_ = os::makeSerialQueue(QStringLiteral("vod.anno"));
    auto operation = std::make_shared<VodAnnoXMLParseOperation>(xml.toUtf8());
    operation->setErrorHandler([](const os::Error&) {});
    // The view may go away while the XML is being parsed, so the completion checks a guarded
    // pointer.
    QPointer<HVVodDocView> view = docSwfView_;
    hvkit::runInBackground<VodAnnoXMLParseOperation>(
        *queue_, operation, [view](const VodAnnoXMLParseOperation& done) {
            if (view && done.resultAnnoArray())
                view->vodDrawAnnos(*done.resultAnnoArray());
        });
}

// -- Events passed on ----------------------------------------------------------

void VodPlayer::onSeek(int32_t position)
{
    tell(Method::onSeek, [position](VodPlayDelegate& d) { d.onSeek(position); });
}

void VodPlayer::OnBuffer(bool buffering)
{
    tell(Method::OnBuffer, [buffering](VodPlayDelegate& d) { d.OnBuffer(buffering); });
}

void VodPlayer::OnChat(const VodChatList& chats)
{
    tell(Method::OnChat, [&chats](VodPlayDelegate& d) { d.OnChat(chats); });
}

void VodPlayer::onStop()
{
    // Released before the delegate is told, so OnGetAudioQueueLen() already gives 0 inside its
    // onStop.
    if (mAudioPlay_) {
        mAudioPlay_->clean();
        mAudioPlay_.reset();
    }
    tell(Method::onStop, [](VodPlayDelegate& d) { d.onStop(); });
    videoStart_ = false;
}
