/*
 * Carries the core's player callbacks over to a weakly held delegate, turning C strings into
 * QString on the way. Most calls are passed on directly, on the thread the core calls from, and
 * are dropped when the delegate is gone. Chat takes a longer path: the text is copied, parsed on a
 * serial queue and delivered from the main thread.
 */
#include "halvic/sdk/vod/VodAVDocSink.h"

#include "halvic/sdk/vod/ChatXMLParseOperation.h"

#include "os/foundation/Dispatch.h"

#include <QPointer>

std::shared_ptr<VodAVDocSink> VodAVDocSink::create()
{
    // The constructor is private, so std::make_shared cannot reach it. From the next line on,
    // bridge and core-facing sink own each other; takeCoreSink() must be called to open that ring,
    // after which psink_ is a bare address, valid only while the taker keeps the sink.
    std::shared_ptr<VodAVDocSink> sink(new VodAVDocSink());
    sink->pending_ = std::make_shared<IOfflinePlayerSinkIOS>(sink);
    sink->psink_ = sink->pending_.get();
    return sink;
}

IOfflinePlayerSinkIOS::IOfflinePlayerSinkIOS(std::shared_ptr<VodAVDocSink> owner) : owner_(std::move(owner)) {}

IOfflinePlayerSinkIOS::~IOfflinePlayerSinkIOS() = default;

namespace {

QString utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

}  // namespace

void IOfflinePlayerSinkIOS::OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalTime, CDocumentPageInfo* pDocs,
                                   int32_t nDocCount, bool)
{
    if (auto* d = delegate())
        d->OnInit(nResult, bHaveVideo, dwTotalTime, pDocs, nDocCount);
}

void IOfflinePlayerSinkIOS::OnAudio(uint32_t dwTimeStamp, const uint8_t* pPcm, uint32_t dwLength, uint16_t wLevel)
{
    if (auto* d = delegate())
        d->onAudio(dwTimeStamp, pPcm, dwLength, wLevel);
}

void IOfflinePlayerSinkIOS::OnVideo(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength)
{
    if (auto* d = delegate())
        d->onVideo(dwTimeStamp, pData, dwLength);
}

void IOfflinePlayerSinkIOS::OnVideoParam(uint32_t dwTimeStamp, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize)
{
    if (auto* d = delegate())
        d->onVideoParam(dwTimeStamp, dwHeight, dwWidth, bRealSize);
}

void IOfflinePlayerSinkIOS::OnPage(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength,
                                   uint32_t dwPageWidth, uint32_t dwPageHeight)
{
    if (auto* d = delegate())
        d->onPage(dwTimeStamp, pData, dwLength, dwPageWidth, dwPageHeight);
}

void IOfflinePlayerSinkIOS::OnPageEx(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength,
                                     uint32_t dwPageWidth, uint32_t dwPageHeight, const std::string& strAnimationPath)
{
    // Lands in the longer onPage() overload; a page without an animation path comes through
    // OnPage() and the shorter one.
    if (auto* d = delegate())
        d->onPage(dwTimeStamp, pData, dwLength, dwPageWidth, dwPageHeight, QString::fromStdString(strAnimationPath));
}

void IOfflinePlayerSinkIOS::OnGoToAnimationStep(int32_t nStep)
{
    if (auto* d = delegate())
        d->vodGoToAnimationStep(nStep);
}

void IOfflinePlayerSinkIOS::OnAnnotation(uint32_t dwTimeStamp, const char* strXml)
{
    // Converted once, before either call, because both delegate methods receive the same text.
    const QString xml = utf8(strXml);
    if (auto* d = delegate())
        d->onAnnotaion(dwTimeStamp, xml);
    // The first call may have let the delegate go.
    if (auto* d = delegate())
        d->vodDrawAnno(xml);
}

void IOfflinePlayerSinkIOS::OnChat(const char* strXml)
{
    if (!chatQueue_)
        chatQueue_ = os::makeSerialQueue(QStringLiteral("vod.chat"));
    // QByteArray copies the characters, which the parse needs since it runs after this call has
    // returned. A null pointer becomes an empty chunk and still takes its turn in the queue.
    auto operation = std::make_shared<ChatXMLParseOperation>(strXml ? QByteArray(strXml) : QByteArray());
    operation->setErrorHandler([](const os::Error&) {});
    // The owner goes along, so a chunk parsed after the play ended still
    // finds (or misses) the delegate through it; the serial queue and the
    // main queue keep the chunks' order.
    chatQueue_->async([operation, owner = owner_] {
        operation->main();
        // Posted only after main() has returned, so the result is complete before the main thread
        // reads it.
        os::dispatchMain([operation, owner] {
            if (auto* d = owner->delegate())
                d->OnChat(operation->resultChatArray());
        });
    });
}

void IOfflinePlayerSinkIOS::OnSeek(uint32_t dwTimeStamp)
{
    // The cast keeps the bits: 4294967295 arrives as -1.
    if (auto* d = delegate())
        d->onSeek(int32_t(dwTimeStamp));
}

void IOfflinePlayerSinkIOS::OnBuffer(bool bBuffering)
{
    if (auto* d = delegate())
        d->OnBuffer(bBuffering);
}

void IOfflinePlayerSinkIOS::OnStop()
{
    if (auto* d = delegate())
        d->onStop();
}

void IOfflinePlayerSinkIOS::OnDocIndex(CDocumentPageInfo* pDocs, int32_t nDocCount)
{
    if (auto* d = delegate())
        d->onDocIndex(pDocs, nDocCount);
}

int32_t IOfflinePlayerSinkIOS::OnGetAudioQueueLen()
{
    if (auto* d = delegate())
        return d->OnGetAudioQueueLen();
    // The core needs a number even without a delegate, and gets an empty queue's length.
    return 0;
}
