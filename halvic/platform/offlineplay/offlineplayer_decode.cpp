// From reader packages to the host: audio decoded here (with the tempo
// change of speed play), H.264 decoded on the player's decode thread and
// handed back as messages, data records turned into pages, annotations,
// animation steps, size changes and chat; CloseVideo with its frame cache.
#include "offlineplayer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "datapackage.h"
#include "logwrapper.h"
#include "pcmconvert.h"
#include "playerdatadir.h"
#include "resultcode.h"
#include "roomnotifyxml.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "uniaudiodecoder.h"
#include "unih264decoder.h"

namespace {

// Names the animation files written for pages, process-wide.
std::atomic<uint32_t> s_pageFileCounter{0};

// The low four bits hold the type of a unit and VIDEO_NO_SHOW is a flag on top of it. An inter
// frame that must not be shown is 2 | 0x10 = 0x12, and masking with 0x0F gives 2 again.
enum : int { VIDEO_CONFIG = 0, VIDEO_KEY = 1, VIDEO_INTER = 2, VIDEO_BARRIER = 5, VIDEO_NO_SHOW = 0x10 };

// Counts towards the overload test of OnPackage_i. Configurations are counted here too, although
// an overload never skips them.
bool IsMediaKind(uint32_t kind)
{
    return kind == CReaderPackage::KIND_AUDIO || kind == CReaderPackage::KIND_AVC_CONFIG ||
           kind == CReaderPackage::KIND_KEY_FRAME || kind == CReaderPackage::KIND_INTER_FRAME;
}

}  // namespace

// One compressed unit for the decode thread. It holds what the decode side
// shares with the player, never the player itself.
class COfflinePlay::CVideoMsg : public IMsg {
public:
    CVideoMsg(std::shared_ptr<CDecodeShared> shared, std::shared_ptr<CVideoOutlet> outlet, int kind,
              uint32_t timeStamp, std::string data)
        : m_shared(std::move(shared)), m_outlet(std::move(outlet)), m_kind(kind), m_timeStamp(timeStamp),
          m_data(std::move(data))
    {
        // The count goes up here and down in the destructor, so it covers a unit while it waits
        // and while it runs, whether it is decoded, skipped or destroyed unrun. HandleVideoFrame
        // reads it to measure the backlog.
        m_shared->unitsQueued.fetch_add(1, std::memory_order_acq_rel);
    }
    ~CVideoMsg() override { m_shared->unitsQueued.fetch_sub(1, std::memory_order_acq_rel); }
    int OnEventFire() override;

private:
    std::shared_ptr<CDecodeShared> m_shared;
    // Only passed on to the decoded picture. The sink inside it is read on the player's thread,
    // not here.
    std::shared_ptr<CVideoOutlet> m_outlet;
    // Type in the low four bits, with VIDEO_NO_SHOW possibly added.
    int m_kind;
    uint32_t m_timeStamp;
    std::string m_data;
};

// One decoded picture back on the player's thread, an owned copy.
class COfflinePlay::CVideoDecodeMsg : public IMsg {
public:
    CVideoDecodeMsg(std::shared_ptr<CVideoOutlet> outlet, uint32_t timeStamp, std::string picture, uint16_t width,
                    uint16_t height, bool sizeChanged)
        : m_outlet(std::move(outlet)), m_timeStamp(timeStamp), m_picture(std::move(picture)), m_width(width),
          m_height(height), m_sizeChanged(sizeChanged)
    {
    }
    int OnEventFire() override;

private:
    std::shared_ptr<CVideoOutlet> m_outlet;
    uint32_t m_timeStamp;
    std::string m_picture;
    uint16_t m_width;
    uint16_t m_height;
    // Set when the picture's size differs from the last one noted in the shared state, so the host
    // hears of a size before the first picture that has it.
    bool m_sizeChanged;
};

// Runs one unit on the decode thread. The order of the tests matters: the barrier must be seen
// before the wait it ends, and a configuration must reach the decoder even during that wait.
int COfflinePlay::CVideoMsg::OnEventFire()
{
    CDecodeShared& shared = *m_shared;
    // Without a source the units still queued run through here quickly, leaving the decoder
    // untouched.
    if (!shared.hasSource.load(std::memory_order_acquire))
        return RV_OK;
    const int type = m_kind & 0x0F;
    // HandleVideoFrame queues the barrier directly ahead of its key frame. Once it runs, the older
    // units have been passed and decoding can resume with that key frame.
    if (type == VIDEO_BARRIER) {
        shared.waitKeyFrame.store(false, std::memory_order_release);
        return RV_OK;
    }
    if (type == VIDEO_CONFIG) {
        // The player's thread uses the same decoder in CloseVideo and in HandleVideoFrame, so
        // calls to it are made under this lock. The size SetAVG returns is not used; it is learned
        // from decoded pictures below.
        std::lock_guard<std::mutex> lock(shared.decoderLock);
        uint32_t width = 0;
        uint32_t height = 0;
        if (shared.decoder)
            shared.decoder->SetAVG(reinterpret_cast<const uint8_t*>(m_data.data()),
                                   static_cast<uint32_t>(m_data.size()), width, height);
        return RV_OK;
    }
    // Frames queued ahead of the barrier are dropped undecoded, which is how a slow decode thread
    // catches up.
    if (shared.waitKeyFrame.load(std::memory_order_acquire)) {
        UC_ASSERTE_AS(UC_HERE, type != VIDEO_KEY, "nType !=1");
        return RV_OK;
    }
    std::string picture;
    bool sizeChanged = false;
    uint32_t width = 0;
    uint32_t height = 0;
    {
        std::lock_guard<std::mutex> lock(shared.decoderLock);
        if (!shared.decoder)
            return RV_OK;
        uint8_t* data = nullptr;
        uint32_t length = 0;
        const uint32_t rv = shared.decoder->DecodeFrame(reinterpret_cast<const uint8_t*>(m_data.data()),
                                                        static_cast<uint32_t>(m_data.size()), type == VIDEO_KEY,
                                                        data, length, width, height);
        // A no-show frame has gone through the decoder by now, so later inter frames can refer to
        // it. It leaves before the size comparison, so a new size is noticed at the next picture
        // that is shown.
        if (rv != 0 || !data || length == 0 || (m_kind & VIDEO_NO_SHOW))
            return RV_OK;
        // The last known size is shared state and is compared and changed under the decoder lock.
        if (width != shared.dwDecodedWidth || height != shared.dwDecodedHeight) {
            shared.dwDecodedWidth = width;
            shared.dwDecodedHeight = height;
            sizeChanged = true;
        }
        // Copied while the lock is held, because the pointer comes from the decoder and another
        // thread could call it as soon as the lock is released.
        picture.assign(reinterpret_cast<const char*>(data), length);
    }
    // Posted after the lock is released, so the player's thread is not held up by it. The message
    // takes over the picture and needs nothing more from the decoder.
    if (shared.mainQueue)
        shared.mainQueue->Post(new CVideoDecodeMsg(m_outlet, m_timeStamp, std::move(picture),
                                                   static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                                   sizeChanged));
    return RV_OK;
}

// Hands a picture to the host on the player's thread, with a changed size first. The sink is
// looked up now and not when the unit was queued, so a picture that arrives after the sink was
// cleared is dropped.
int COfflinePlay::CVideoDecodeMsg::OnEventFire()
{
    IOfflinePlayerSink* sink = m_outlet ? m_outlet->sink : nullptr;
    if (!sink)
        return RV_OK;
    if (m_sizeChanged)
        sink->OnVideoParam(m_timeStamp, m_height, m_width, true);
    // The host may have cleared the sink from inside OnVideoParam, so the outlet is read again
    // before the picture is delivered.
    if (!m_outlet->sink)
        return RV_OK;
    sink->OnVideo(m_timeStamp, reinterpret_cast<const uint8_t*>(m_picture.data()),
                  static_cast<uint32_t>(m_picture.size()));
    // The value 0xFFFFFFFF means there is nothing to measure. It is set again after logging, so
    // the opening time is logged once per start of the measurement.
    if (m_outlet->dwFirstOpenVideoTime != 0xFFFFFFFFu) {
        const uint32_t now = GetTickCount();
        UC_INFO_TRACE("CVideoDecodeMsg::OnMsgHandled COfflinePlay Seconds to open video time="
                      << (now - m_outlet->dwFirstOpenVideoTime) << " dwCurTime=" << now
                      << " m_dwFirstOpenVideoTime=" << m_outlet->dwFirstOpenVideoTime);
        m_outlet->dwFirstOpenVideoTime = 0xFFFFFFFFu;
    }
    return RV_OK;
}

// Works through one list from the reader on the player's thread. With bDeliver false, audio and
// video still pass through their decoders to keep them up to date, but data records are skipped
// and decoded audio is not handed on.
void COfflinePlay::OnPackage_i(CReaderPackageList& packages, bool bDeliver)
{
    // An empty list means the reader has run dry. The host is told only when the state changes,
    // not again for further empty lists.
    if (packages.empty()) {
        if (!m_bBuffering) {
            m_bBuffering = true;
            if (m_pSink)
                m_pSink->OnBuffer(true);
        }
    } else if (m_bBuffering) {
        m_bBuffering = false;
        if (m_pSink)
            m_pSink->OnBuffer(false);
    }
    // Tells the size that a DATA_VIDEO_PARAM record left pending, once the delay has passed. The
    // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // An empty list reports the time as 0.
    if (m_dwLastOnVideoParamTime != 0 && GetTickCount() - m_dwLastOnVideoParamTime > kVideoParamDelayMs) {
        const uint32_t first = packages.empty() ? 0 : packages.front().m_dwTimeStamp;
        if (m_pSink)
            m_pSink->OnVideoParam(first, m_dwVideoParamHeight, m_dwVideoParamWidth, false);
        UC_INFO_TRACE("COfflinePlay::OnPackage_i OnVideoParam dwTimeStamp="
                      << first << " Width=" << m_dwVideoParamWidth << " Height=" << m_dwVideoParamHeight
                      << " m_dwLastOnVideoParamTime=" << m_dwLastOnVideoParamTime << " this=" << this);
        m_dwLastOnVideoParamTime = 0;
    }
    size_t media = 0;
    for (const CReaderPackage& package : packages)
        media += IsMediaKind(package.m_dwType) ? 1 : 0;
    // Judged once for the whole list. On overload its audio and video frames are skipped, while
    // configurations and data records are still handled, since later frames and pages depend on
    // them.
    const bool overload = packages.size() > kOverloadPackages && media > kOverloadPackages;
    if (overload)
        UC_WARNING_TRACE("COfflinePlay::OnPackage_i av data is too much within a short time and skip av datas.size="
                         << packages.size() << " av size=" << media << " this=" << this);

    // Starts at 0 with each list and counts its undelivered frames, so that HandleVideoFrame can
    // let one through now and then.
    uint32_t primingFrames = 0;
    for (const CReaderPackage& package : packages) {
        // A package without data gives an empty string. Audio and video are skipped then, but a
        // data record may still have its content in m_pRecord.
        const std::string data = package.m_pData ? package.m_pData->FlattenPackage() : std::string();
        const uint32_t ts = package.m_dwTimeStamp;
        // The position moves on for skipped packages too. Report reads it to work out the time
        // played.
        m_dwCurPos = ts;
        switch (package.m_dwType) {
        case CReaderPackage::KIND_AUDIO:
            if (!overload && !data.empty())
                HandleAudio(ts, data, bDeliver);
            break;
        case CReaderPackage::KIND_DATA:
            if (bDeliver)
                HandleData(ts, data, package.m_pRecord.get());
            break;
        case CReaderPackage::KIND_AVC_CONFIG:
            if (data.empty())
                break;
            // In raw mode the configuration goes to the host through the packer, and no decode
            // thread is started for it.
            if (m_bRawVideo) {
                DeliverRawVideo(ts, AVC_SEQUENCE_HEADER, data);
                break;
            }
            // The first configuration starts the decode thread. If that fails, the rest of the
            // list is given up.
            if (!EnsureDecodeThread()) {
                UC_ASSERTE_AS(UC_HERE, false, "m_video_thread");
                return;
            }
            PostVideo(VIDEO_CONFIG, ts, data);
            UC_INFO_TRACE("COfflinePlay::OnPackage_i,get avcconfgiure,size=" << data.size() << " this=" << this);
            break;
        case CReaderPackage::KIND_KEY_FRAME:
        case CReaderPackage::KIND_INTER_FRAME:
            if (!overload && !data.empty())
                HandleVideoFrame(ts, package.m_dwType == CReaderPackage::KIND_KEY_FRAME, data, bDeliver,
                                 primingFrames);
            break;
        default:
            UC_ASSERTE_AS(UC_HERE, false, "FALSE");
            break;
        }
    }
}

// Decodes one audio package and passes the PCM to the host, directly or through SoundTouch when
// speed play is on.
void COfflinePlay::HandleAudio(uint32_t dwTimeStamp, const std::string& strData, bool bDeliver)
{
    if (!m_pAudioDecoder)
        return;
    uint8_t* pcm = nullptr;
    int length = 0;
    int volume = 0;
    // The decoder is called first and bDeliver is tested last, so undelivered audio still advances
    // the decoder's state.
    if (m_pAudioDecoder->DecodeFrame(reinterpret_cast<const uint8_t*>(strData.data()),
                                     static_cast<int>(strData.size()), &pcm, &length, &volume) != 0 ||
        !pcm || length <= 0 || !bDeliver)
        return;
    // A negative volume is reported as 0, since the level is unsigned.
    const uint16_t level = static_cast<uint16_t>(volume < 0 ? 0 : volume);
    if (!m_bSpeedPlay) {
        DeliverAudio(dwTimeStamp, pcm, static_cast<uint32_t>(length), level);
    } else {
        const uint32_t began = GetTickCount();
        const uint32_t channels = m_dwChannels ? m_dwChannels : 1;
        // A frame is one 16-bit sample per channel. With two channels, 4096 bytes are 2048 samples
        // or 1024 frames; a channel count of 0 is taken as mono.
        const uint32_t frames = static_cast<uint32_t>(length) / 2 / channels;
        const size_t samples = static_cast<size_t>(frames) * channels;
        m_speedSamples.resize(samples);
        m_speedPcm.resize(samples);
        Pcm16ToFloat(reinterpret_cast<const int16_t*>(pcm), m_speedSamples.data(), samples);
        // SoundTouch counts in frames, not samples, and copies the input into its own buffer, so
        // m_speedSamples can take the output below.
        m_soundTouch.putSamples(m_speedSamples.data(), frames);
        // Drains what SoundTouch has ready, at most one buffer at a time. The amount varies with
        // the tempo; what is not ready yet stays inside and comes out with a later package. The
        // pieces carry the time stamp of the current package.
        while (frames > 0) {
            const uint32_t got = m_soundTouch.receiveSamples(m_speedSamples.data(), frames);
            if (got == 0)
                break;
            const size_t count = static_cast<size_t>(got) * channels;
            FloatToPcm16(m_speedSamples.data(), 32768.0f, m_speedPcm.data(), count);
            DeliverAudio(dwTimeStamp, reinterpret_cast<const uint8_t*>(m_speedPcm.data()),
                         static_cast<uint32_t>(count * 2), level);
            // The host may switch speed play off from inside the audio callback, and the rest is
            // then left alone.
            if (!m_bSpeedPlay)
                break;
        }
        // The measured time includes the host's audio callbacks, as they run inside the loop.
        const uint32_t spent = GetTickCount() - began;
        if (spent > 10)
            UC_WARNING_TRACE("COfflinePlay::OnPackage_i,SoundTouch handle too slow,diff time =" << spent
                                                                                              << " this=" << this);
    }
    // As with video, the time to the first sound is logged once and then marked as done with
    // 0xFFFFFFFF.
    if (m_dwFirstOpenAudioTime != 0xFFFFFFFFu) {
        const uint32_t now = GetTickCount();
        UC_INFO_TRACE("COfflinePlay::OnPackage_i COfflinePlay Seconds to open audio time="
                      << (now - m_dwFirstOpenAudioTime) << " dwCurTime=" << now
                      << " m_dwFirstOpenAudioTime=" << m_dwFirstOpenAudioTime << " this=" << this);
        m_dwFirstOpenAudioTime = 0xFFFFFFFFu;
    }
}

void COfflinePlay::DeliverAudio(uint32_t dwTimeStamp, const uint8_t* pPcm, uint32_t dwLength, uint16_t wLevel)
{
    if (m_pSink)
        m_pSink->OnAudio(dwTimeStamp, pPcm, dwLength, wLevel);
}

// Creates the thread on the first call and returns true at once afterwards. m_video_thread is set
// only on success, so the next configuration tries again after a failure.
bool COfflinePlay::EnsureDecodeThread()
{
    if (m_video_thread)
        return true;
    CThreadManager* threads = CThreadManager::Instance();
    CThreadWrapper* thread = nullptr;
    if (!threads || threads->CreateTaskThread(thread, false) != RV_OK || !thread)
        return false;
    m_video_thread = thread;
    // A new thread has no older frames to skip, so it must not start out waiting for a barrier.
    m_decode->waitKeyFrame.store(false, std::memory_order_release);
    return true;
}

// The message gets its own copy of the data and shared ownership of the decode state and the
// outlet, so it does not depend on the player's lifetime. Without a thread or queue the unit is
// dropped.
void COfflinePlay::PostVideo(int nKind, uint32_t dwTimeStamp, const std::string& strData)
{
    IMsgQueue* queue = m_video_thread ? m_video_thread->GetMsgQueue() : nullptr;
    if (queue)
        queue->Post(new CVideoMsg(m_decode, m_outlet, nKind, dwTimeStamp, strData));
}

// Packs a unit for a host that decodes by itself. Nothing is sent when the packer returns no
// output.
void COfflinePlay::DeliverRawVideo(uint32_t dwTimeStamp, int nKind, const std::string& strData)
{
    uint8_t* out = nullptr;
    uint32_t length = 0;
    m_h264Packer.PackNalus(nKind, reinterpret_cast<const uint8_t*>(strData.data()),
                           static_cast<uint32_t>(strData.size()), out, length);
    if (out && length && m_pSink)
        m_pSink->OnVideo(dwTimeStamp, out, length);
}

// Takes a frame down one of four ways: dropped while video is closed, packed in raw mode, queued
// for the decode thread, or decoded on the spot. ioPrimingCount is kept by the caller across the
// list.
void COfflinePlay::HandleVideoFrame(uint32_t dwTimeStamp, bool bKey, const std::string& strData, bool bDeliver,
                                    uint32_t& ioPrimingCount)
{
    // Comes before the m_bNoVideo test, because the cache has to fill while video is closed. A key
    // frame empties it first, as nothing before that frame is needed to decode what follows. Only
    // the time of the newest frame is kept.
    if (m_bCacheVideo) {
        if (bKey)
            m_listVideoCache.clear();
        m_listVideoCache.push_back(strData);
        m_dwCacheTime = dwTimeStamp;
    }
    if (m_bNoVideo)
        return;
    if (m_bRawVideo) {
        DeliverRawVideo(dwTimeStamp, bKey ? AVC_KEY_FRAME : AVC_INTER_FRAME, strData);
        return;
    }
    if (m_video_thread) {
        // A key frame lets a decode thread that fell behind drop what it
        // still holds before it (and ends the wait a seek started). A frame
        // or two queued a moment ago is no backlog: dropping them would
        // lose pictures of a lecture that plays in time.
        if (bKey && (m_decode->waitKeyFrame.load(std::memory_order_acquire) ||
                     m_decode->unitsQueued.load(std::memory_order_acquire) > kDecodeBacklogUnits)) {
            // The wait is set before the barrier is queued. In the other order the barrier could
            // run first, and the decode thread would then go on waiting with nothing queued to end
            // it.
            m_decode->waitKeyFrame.store(true, std::memory_order_release);
            PostVideo(VIDEO_BARRIER, 0, std::string());
        }
        int kind = bKey ? VIDEO_KEY : VIDEO_INTER;
        // The counter moves only for undelivered frames, and each kPrimingShowEvery-th of them is
        // shown. This gives the host some pictures while the decoder is being brought forward.
        if (!bDeliver && ++ioPrimingCount % kPrimingShowEvery != 0)
            kind |= VIDEO_NO_SHOW;
        PostVideo(kind, dwTimeStamp, strData);
        return;
    }
    // No configuration came yet: decoded here, as the decoder can.
    std::string picture;
    uint32_t width = 0;
    uint32_t height = 0;
    {
        std::lock_guard<std::mutex> lock(m_decode->decoderLock);
        if (!m_decode->decoder)
            return;
        uint8_t* data = nullptr;
        uint32_t length = 0;
        if (m_decode->decoder->DecodeFrame(reinterpret_cast<const uint8_t*>(strData.data()),
                                           static_cast<uint32_t>(strData.size()), bKey, data, length, width,
                                           height) != 0 ||
            !data || length == 0)
            return;
        picture.assign(reinterpret_cast<const char*>(data), length);
    }
    // On this path the size is told with each key frame that yields a picture, even when the
    // picture itself is not delivered.
    if (bKey && width && height && m_pSink)
        m_pSink->OnVideoParam(dwTimeStamp, height, width, true);
    if (bDeliver && m_pSink)
        m_pSink->OnVideo(dwTimeStamp, reinterpret_cast<const uint8_t*>(picture.data()),
                         static_cast<uint32_t>(picture.size()));
}

// Sorts one data record by type. Only pages use the payload; the other types are read from the
// record alone, and without a record nothing happens.
void COfflinePlay::HandleData(uint32_t dwTimeStamp, const std::string& strPayload, const CXmlDataItem* pRecord)
{
    if (!pRecord)
        return;
    const CXmlDataItem& record = *pRecord;
    switch (record.m_dwType) {
    case DATA_DOCUMENT:
        // Pages that follow belong to this document: HandlePage looks up their content by this id
        // and ignores pages while it is 0.
        m_dwLastDocID = record.m_dwID;
        UC_INFO_TRACE("COfflinePlay::HandleData,m_dwLastDocID=" << m_dwLastDocID << " this=" << this);
        break;
    case DATA_PAGE:
        HandlePage(dwTimeStamp, strPayload, record);
        break;
    case DATA_ANNOTATION:
        if (m_pSink)
            m_pSink->OnAnnotation(dwTimeStamp, record.m_strInfo.c_str());
        break;
    case DATA_ACTION:
        HandleAction(record.m_strInfo);
        break;
    case DATA_AS_START:
        // Drops a size still waiting for its delay, which would otherwise be told later and
        // override the one sent here.
        m_dwLastOnVideoParamTime = 0;
        if (m_pSink)
            m_pSink->OnVideoParam(dwTimeStamp, record.m_dwHeight, record.m_dwWidth, false);
        UC_INFO_TRACE("COfflinePlay::HandleData DATA_AS_START OnVideoParam dwTimeStamp="
                      << dwTimeStamp << " Width=" << record.m_dwWidth << " Height=" << record.m_dwHeight
                      << " this=" << this);
        break;
    case DATA_AS_STOP:
        m_dwLastOnVideoParamTime = 0;
        // Goes back to the lecture's own size, which came from the record XML or from the latest
        // DATA_VIDEO_PARAM. The size sent at DATA_AS_START was never stored, so it cannot be
        // mistaken for it.
        if (m_pSink)
            m_pSink->OnVideoParam(dwTimeStamp, m_dwHeight, m_dwWidth, false);
        UC_INFO_TRACE("COfflinePlay::HandleData DATA_AS_STOP OnVideoParam dwTimeStamp=" << dwTimeStamp
                                                                                       << " this=" << this);
        break;
    case DATA_VIDEO_PARAM:
        // The size is stored but not told yet; OnPackage_i does that after the delay. Another such
        // record within the delay replaces the values and restarts it, so the host hears only the
        // last one.
        m_dwWidth = m_dwVideoParamWidth = record.m_dwWidth;
        m_dwHeight = m_dwVideoParamHeight = record.m_dwHeight;
        m_dwLastOnVideoParamTime = GetTickCount();
        // A tick count of 0 would read as "nothing pending".
        if (m_dwLastOnVideoParamTime == 0)
            m_dwLastOnVideoParamTime = 1;
        UC_INFO_TRACE("COfflinePlay::HandleData DATA_VIDEO_PARAM OnVideoParam dwTimeStamp=" << dwTimeStamp
                                                                                           << " this=" << this);
        break;
    case DATA_CHAT:
        // Chat older than the time a seek reached was shown before.
        if (dwTimeStamp >= m_dwSeekTime && m_pSink)
            m_pSink->OnChat(record.m_strInfo.c_str());
        break;
    case DATA_FILE_INFO: {
        // For this record type m_dwWidth holds the file handle and m_dwID the block, the same pair
        // HandlePage searches by. The first content stored for a pair stays; repeats, as after a
        // seek, are ignored.
        const auto key = std::make_pair(record.m_dwWidth, record.m_dwID);
        if (m_mapFileData.find(key) == m_mapFileData.end())
            m_mapFileData.emplace(key, record.m_strInfo);
        UC_INFO_TRACE("COfflinePlay::HandleData,filehandle=" << record.m_dwWidth << ",blockid=" << record.m_dwID
                                                             << ", info=" << record.m_strInfo << " this=" << this);
        break;
    }
    default:
        break;
    }
}

// HandlePage appends the file name directly, so the folder must end with a separator. The result
// can be empty, and then no animation file is written.
std::string COfflinePlay::PageAnimationFolder() const
{
    return m_strCachePath.empty() ? GetPlayerDataDir(1) : m_strCachePath;
}

// Finds the content of a page, writes its animation to a file and tells the host. Content stored
// by DATA_FILE_INFO comes first. Failing that, a local recording shows no page, and an online one
// uses the payload or, if that is empty, the record's text.
void COfflinePlay::HandlePage(uint32_t dwTimeStamp, const std::string& strPayload, const CXmlDataItem& record)
{
    std::string page;
    const auto found = m_mapFileData.find(std::make_pair(m_dwLastDocID, record.m_dwID));
    if (found != m_mapFileData.end())
        page = found->second;
    else if (m_bLocal)
        return;
    else
        page = strPayload.empty() ? record.m_strInfo : strPayload;
    UC_INFO_TRACE("COfflinePlay::HandleData,,filehandle=" << m_dwLastDocID << ",block=" << record.m_dwID
                                                          << ", LENGTH=" << page.size() << ", id=" << record.m_dwID
                                                          << ",strMyData=" << page.size()
                                                          << ",pInfo->m_strInfo=" << record.m_strInfo
                                                          << ",strdata=" << strPayload.size() << " this=" << this);
    if (m_dwLastDocID == 0)
        return;
    std::string path;
    const std::string folder = PageAnimationFolder();
    if (!folder.empty()) {
        // The counter is raised before use and shared by the players of the process, so two of
        // them do not write to the same name. With the folder "/c/" the first file is "/c/1.xml".
        path = folder + std::to_string(++s_pageFileCounter) + ".xml";
        // A file of an earlier run with the same number is replaced whole.
        if (RV_FAILED(WritePrivateFile(path, record.m_strAnimation))) {
            // A failed write is only logged. The page still goes to the host, with the path of the
            // file.
            UC_WARNING_TRACE("COfflinePlay::HandleData, animation file not written, path=" << path
                                                                                         << " this=" << this);
        }
    }
    if (m_pSink)
        m_pSink->OnPageEx(dwTimeStamp, reinterpret_cast<const uint8_t*>(page.data()),
                          static_cast<uint32_t>(page.size()), record.m_dwPageWidth, record.m_dwPageHeight, path);
}

// Only a complete command reaches the host; the other outcomes are logged at a level that fits
// them and dropped.
void COfflinePlay::HandleAction(const std::string& strXml)
{
    const DocumentAction action = ReadDocumentAction(strXml);
    switch (action.kind) {
    case DocumentAction::Kind::kNoModule:
        UC_ERROR_TRACE("COfflinePlay::HandleData, wrong DATA_ACTION " << strXml << " this=" << this);
        return;
    case DocumentAction::Kind::kOtherModule:
        UC_INFO_TRACE("COfflinePlay::HandleData, unknown DATA_ACTION " << action.moduleName << " this=" << this);
        return;
    case DocumentAction::Kind::kNoCommand:
        UC_WARNING_TRACE("COfflinePlay::HandleData, DATA_ACTION without command this=" << this);
        return;
    case DocumentAction::Kind::kCommand:
        // A command without a step goes to the first one.
        if (m_pSink)
            m_pSink->OnGoToAnimationStep(action.frame.value_or(0));
        return;
    }
}

// Closes video when bClose is nonzero and opens it again when it is 0. Repeating the current state
// changes nothing. Opening fails for an audio-only player.
int COfflinePlay::CloseVideo(uint8_t bClose)
{
    UC_INFO_TRACE("COfflinePlay::CloseVideo bClose=" << int(bClose) << " m_bNoVideo=" << m_bNoVideo
                                                     << " m_bAudioOnly=" << int(m_bAudioOnly) << " this=" << this);
    if (!bClose && m_bAudioOnly) {
        UC_ERROR_TRACE("COfflinePlay::CloseVideo bClose=" << int(bClose) << " m_bAudioOnly=" << int(m_bAudioOnly)
                                                          << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (bClose && !m_bNoVideo) {
        // From here on HandleVideoFrame collects the frames since the last key frame, so that
        // reopening need not wait for the next one.
        m_bCacheVideo = true;
        m_listVideoCache.clear();
    } else if (!bClose && m_bNoVideo) {
        m_bCacheVideo = false;
        UC_INFO_TRACE("COfflinePlay::CloseVideo Decode cache list start,len=" << m_listVideoCache.size()
                                                                              << " this=" << this);
        bool first = true;
        bool sizeTold = false;
        while (!m_listVideoCache.empty()) {
            // Taken out of the list before the host can be called, so the list holds only frames
            // not yet replayed.
            const std::string frame = std::move(m_listVideoCache.front());
            m_listVideoCache.pop_front();
            if (m_bRawVideo) {
                // The cached frames go out with the same time, that of the newest one. The first
                // is passed as the key frame.
                DeliverRawVideo(m_dwCacheTime, first ? AVC_KEY_FRAME : AVC_INTER_FRAME, frame);
            } else {
                // Only brings the decoder up to date: no picture is shown.
                uint32_t width = 0;
                uint32_t height = 0;
                {
                    // Units queued before the closing may still be running on the decode thread,
                    // so the lock is needed here too.
                    std::lock_guard<std::mutex> lock(m_decode->decoderLock);
                    uint8_t* data = nullptr;
                    uint32_t length = 0;
                    if (m_decode->decoder)
                        m_decode->decoder->DecodeFrame(reinterpret_cast<const uint8_t*>(frame.data()),
                                                       static_cast<uint32_t>(frame.size()), first, data, length,
                                                       width, height);
                }
                // The host is told the size once per replay, at the first frame for which the
                // decoder reports one.
                if (!sizeTold && width && height) {
                    sizeTold = true;
                    if (m_pSink)
                        m_pSink->OnVideoParam(m_dwCacheTime, height, width, true);
                }
            }
            first = false;
        }
        UC_INFO_TRACE("COfflinePlay::CloseVideo Decode cache list end this=" << this);
    }
    // Set last, because the tests above compare the request with the state before it.
    m_bNoVideo = bClose != 0;
    return RV_OK;
}
