/*
 * Turns captured sound and pictures into message bodies and hands them to the session, moving the
 * work between threads by messages. SendAudio and SendVideo queue raw data on the caller's thread,
 * messages encode it on the audio and video threads, and a second message takes the result to the
 * owner queue, where the body is built and sent. Video that comes in already encoded skips the
 * encoder and is cut into NAL units by ParseNal. The PCM lock and the video lock guard what the
 * caller shares with the workers; the two send backlogs have no lock and belong to the owner
 * queue.
 */
#include "rtmppublish.h"

#include "audioencoder.h"
#include "audiolevel.h"
#include "datapackage.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "ucvideocodec_uni.h"

namespace {

// High byte first. The casts drop all bits above the low 16, so 0x12345 is written as 23 45.
void PutBe16(std::string& ioOut, uint32_t inValue)
{
    ioOut.push_back(static_cast<char>(inValue >> 8));
    ioOut.push_back(static_cast<char>(inValue));
}

// The second call relies on PutBe16 ignoring the upper half: 0x01020304 is written as 01 02 then
// 03 04.
void PutBe32(std::string& ioOut, uint32_t inValue)
{
    PutBe16(ioOut, inValue >> 16);
    PutBe16(ioOut, inValue);
}

void PutLe16(std::string& ioOut, uint32_t inValue)
{
    ioOut.push_back(static_cast<char>(inValue));
    ioOut.push_back(static_cast<char>(inValue >> 8));
}

// Low half first, each half low byte first, so 0x01020304 is written as 04 03 02 01.
void PutLe32(std::string& ioOut, uint32_t inValue)
{
    PutLe16(ioOut, inValue);
    PutLe16(ioOut, inValue >> 16);
}

// Where the next NAL unit after a start code at inPos begins, or 0 when no
// start code is there.
uint32_t StartCodeAt(const uint8_t* pData, uint32_t dwLen, uint32_t inPos)
{
    // The length test comes first so that no byte past dwLen is read. A hit returns at least 3,
    // which is why 0 is free to mean that nothing was found.
    if (inPos + 4 <= dwLen && pData[inPos] == 0 && pData[inPos + 1] == 0 && pData[inPos + 2] == 0 &&
        pData[inPos + 3] == 1)
        return inPos + 4;
    if (inPos + 3 <= dwLen && pData[inPos] == 0 && pData[inPos + 1] == 0 && pData[inPos + 2] == 1)
        return inPos + 3;
    return 0;
}

// The NAL unit behind the start code at ioPos: [outBegin, outEnd), with
// ioPos moved to the next start code (or the end). false without a start code.
bool FindFirstNalu(const uint8_t* pData, uint32_t dwLen, uint32_t& ioPos, uint32_t& outBegin, uint32_t& outEnd)
{
    const uint32_t begin = StartCodeAt(pData, dwLen, ioPos);
    if (begin == 0)
        return false;
    uint32_t end = begin;
    // Looks for the three-byte pattern, which is also the tail of a four-byte start code, so one
    // scan finds both forms.
    while (end + 3 <= dwLen && !(pData[end] == 0 && pData[end + 1] == 0 && pData[end + 2] == 1))
        ++end;
    // No further start code fits, so the unit takes all remaining bytes, and ioPos at dwLen ends
    // the caller's loop.
    if (end + 3 > dwLen) {
        end = dwLen;
        ioPos = dwLen;
    } else {
        ioPos = end;
        // A four-byte start code leaves its leading zero behind the unit.
        if (end > begin && pData[end - 1] == 0) {
            // For 00 00 00 01 65 AA 00 00 00 01 41 the scan stops at 7; stepping back to 6 gives
            // the unit [4, 6) and leaves ioPos on the full four-byte start code.
            --end;
            ioPos = end;
        }
    }
    outBegin = begin;
    outEnd = end;
    return true;
}

}  // namespace

// One class serves both audio hops: type 0 carries PCM to the audio thread, type 1 carries encoded
// bytes and their level to the owner queue. The unused buffer is passed empty.
CRtmpPublish::CAudioMsg::CAudioMsg(CRtmpPublish* pPublish, Liveness inAlive, std::vector<uint8_t> inPcm,
                                   std::vector<uint8_t> inEncoded, int nLevel, int nType)
    : m_pPublish(pPublish), m_alive(std::move(inAlive)), m_pcm(std::move(inPcm)), m_encoded(std::move(inEncoded)),
      m_nLevel(nLevel), m_nType(nType)
{
}

int CRtmpPublish::CAudioMsg::OnEventFire()
{
    // The liveness token has to be tested before m_pPublish is dereferenced, since the message may
    // run after the publisher has gone. The status is read again because it may have changed since
    // the message was posted.
    if (!IsLive(m_alive) || !m_pPublish || m_pPublish->GetStatus() != PUBLISH_STATUS_PLAY)
        return RV_ERROR_FAILURE;
    if (m_nType == 0)
        return m_pPublish->EncodeAndPostAudio(m_pcm, m_alive);
    if (m_nType == 1)
        return m_pPublish->SendAudioPackage(m_encoded, m_nLevel);
    UC_WARNING_TRACE("CRtmpPublish,CAudioMsg::OnMsgHandled unknow type" << m_nType << " this=" << m_pPublish);
    return RV_ERROR_FAILURE;
}

// Carries no frame of its own; the frame is taken from m_rawFrames when the message runs. There
// can be more messages than frames, because a forced key frame empties that queue.
int CRtmpPublish::CVideoMsg::OnEventFire()
{
    if (!IsLive(m_alive) || !m_pPublish || m_pPublish->GetStatus() != PUBLISH_STATUS_PLAY)
        return RV_ERROR_FAILURE;
    return m_pPublish->EncodeAndPostVideo(m_alive);
}

// Takes ownership of pPackage, which must therefore not be destroyed by whoever posts the message.
CRtmpPublish::CVideoSendMsg::CVideoSendMsg(CRtmpPublish* pPublish, Liveness inAlive, CDataPackage* pPackage,
                                           uint32_t dwTick, uint32_t dwWidth, uint32_t dwHeight, int nFrameType)
    : m_pPublish(pPublish), m_alive(std::move(inAlive)), m_pPackage(pPackage), m_dwTick(dwTick), m_dwWidth(dwWidth),
      m_dwHeight(dwHeight), m_nFrameType(nFrameType)
{
}

// Releases the package whether it was sent, refused by the checks in OnEventFire or never fired at
// all.
CRtmpPublish::CVideoSendMsg::~CVideoSendMsg()
{
    if (m_pPackage)
        m_pPackage->DestroyPackage();
}

int CRtmpPublish::CVideoSendMsg::OnEventFire()
{
    if (!IsLive(m_alive) || !m_pPublish || !m_pPackage || m_pPublish->GetStatus() != PUBLISH_STATUS_PLAY)
        return RV_ERROR_FAILURE;
    return m_pPublish->SendVideoPackage(*m_pPackage, m_dwTick, m_dwWidth, m_dwHeight, m_nFrameType);
}

// What is left here between calls is less than one frame, as SendAudio takes out all whole frames
// before it releases the lock.
size_t CRtmpPublish::GetPcmBuffered()
{
    CMutexGuard<CMutexWrapper> guard(m_pcmMutex);
    return m_pcmBuffer.size();
}

// Oldest entry first. It reads the backlog without a lock, so it must run where SendVideoPackage
// runs.
std::vector<int> CRtmpPublish::GetVideoBacklogTypes() const
{
    std::vector<int> types;
    for (const VideoEntry& entry : m_videoSendList)
        types.push_back(entry.nFrameType);
    return types;
}

// Common exit for audio and video. Any result but RV_OK, a missing session included, makes the
// callers keep the body in their backlog for a later try.
int CRtmpPublish::SendBody(const std::string& inBody, uint32_t dwTimestamp, bool bAudio)
{
    if (!m_session.Get())
        return RV_ERROR_NOT_READY;
    // DONT_DELETE leaves the bytes with inBody, which stays valid for the length of this call.
    CDataPackage package(static_cast<uint32_t>(inBody.size()), inBody.data(), CDataPackage::DONT_DELETE,
                         static_cast<uint32_t>(inBody.size()));
    return m_session->SendAVData(package, dwTimestamp, bAudio);
}

// Cuts the incoming bytes into frames of kPcmFrameBytes and posts them to the audio thread.
// Callers may pass blocks of any length above zero; what does not fill a frame waits for the next
// call.
int CRtmpPublish::SendAudio(const uint8_t* pData, uint32_t dwLen)
{
    // The capture thread: the state is atomic, the rest under the PCM lock,
    // which Stop takes before the audio thread goes.
    CMutexGuard<CMutexWrapper> guard(m_pcmMutex);
    const int status = GetStatus();
    if (status != PUBLISH_STATUS_PLAY) {
        UC_ERROR_TRACE("CRtmpPublish::SendAudio Status is error :not PUBLISH_STATUS_PLAY,m_publishstatus=" << status
                       << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (m_dwAVType.load() == 2) {
        UC_ERROR_TRACE("CRtmpPublish::SendAudio can't publish audio m_dwAVType=" << m_dwAVType.load() << " this="
                       << this);
        return RV_ERROR_FAILURE;
    }
    if (dwLen == 0 || !pData || !m_audioEncoder || !m_audioThread) {
        UC_ERROR_TRACE("CRtmpPublish::SendAudio parameter error m_audio_encoder="
                       << static_cast<const void*>(m_audioEncoder) << " data=" << static_cast<const void*>(pData)
                       << " dwLen=" << dwLen << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    m_pcmBuffer.insert(m_pcmBuffer.end(), pData, pData + dwLen);
    size_t taken = 0;
    // With two and a half frames buffered, two are posted and half a frame stays. Counting in
    // taken allows a single erase after the loop instead of shifting the buffer for each frame.
    while (m_pcmBuffer.size() - taken >= kPcmFrameBytes) {
        std::vector<uint8_t> frame(m_pcmBuffer.begin() + taken, m_pcmBuffer.begin() + taken + kPcmFrameBytes);
        taken += kPcmFrameBytes;
        // Posted under the PCM lock, so frames enter the queue in capture order and the thread
        // pointer checked above is still the one in use.
        m_audioThread->GetMsgQueue()->Post(new CAudioMsg(this, m_alive, std::move(frame), {}, 0, 0));
        ++m_GetAudioNum;
    }
    m_pcmBuffer.erase(m_pcmBuffer.begin(), m_pcmBuffer.begin() + taken);
    return RV_OK;
}

// Runs on the audio thread as the type 0 step and posts the type 1 message that leads to
// SendAudioPackage.
int CRtmpPublish::EncodeAndPostAudio(const std::vector<uint8_t>& inPcm, const Liveness& inAlive)
{
    uint8_t* out = nullptr;
    int outLen = 0;
    int rv = m_audioEncoder ? m_audioEncoder->Encode(inPcm.data(), static_cast<int>(inPcm.size()), &out, &outLen)
                            : RV_ERROR_FAILURE;
    // Success without output counts as a failure too, so no empty audio body is ever built from
    // here.
    if (rv != RV_OK || !out || outLen <= 0) {
        UC_ERROR_TRACE("CRtmpPublish::EncodeAndPostAudio EncodeFrame fail,ret=" << rv << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    // The level is measured on the PCM, as the encoded bytes no longer show it. The length is
    // halved because the function counts 16-bit samples, not bytes.
    const int level = CalcPcmVolumeLevel(reinterpret_cast<const int16_t*>(inPcm.data()),
                                         static_cast<int>(inPcm.size() / 2));
    if (!m_ownerQueue)
        return RV_ERROR_FAILURE;
    // The encoder's output is copied into the message, which may be handled after the next Encode
    // call.
    return m_ownerQueue->Post(
        new CAudioMsg(this, inAlive, {}, std::vector<uint8_t>(out, out + outLen), level, 1));
}

// Builds a header of 21 bytes plus the encoded data, then sends it or adds it to the backlog. A
// failed send still returns RV_OK, since the body is kept for a retry.
int CRtmpPublish::SendAudioPackage(const std::vector<uint8_t>& inEncoded, int nLevel)
{
    if (!m_session.Get())
        return RV_ERROR_FAILURE;
    const uint32_t now = GetTickCount();
    const uint32_t time = TimeOf(now);
    std::string body;
    body.reserve(1 + 16 + 4 + inEncoded.size());
    body.push_back(static_cast<char>(0xB6));
    body.push_back(static_cast<char>(0xD0));
    body.push_back(97);
    // The sequence keeps 16 bits while the sample time keeps 32: packet 3 gets 3 and 2880, packet
    // 65536 gets 0 and 62914560.
    PutBe16(body, m_dwAudioFrameNum & 0xFFFF);
    PutBe32(body, m_dwAudioFrameNum * 960u);
    PutBe32(body, static_cast<uint32_t>(m_llUserID));
    PutBe16(body, static_cast<uint32_t>(inEncoded.size()));
    // A level of 0 is sent as 1, so the field never holds zero for a silent frame.
    PutBe16(body, nLevel == 0 ? 1u : static_cast<uint32_t>(nLevel));
    // The one little-endian field in this header; the fields before it are big-endian.
    PutLe32(body, time);
    body.append(reinterpret_cast<const char*>(inEncoded.data()), inEncoded.size());
    // Counts up even when the send fails, because the body waiting in the backlog already carries
    // its number.
    ++m_dwAudioFrameNum;
    if (m_audioSendBuffer.empty()) {
        if (SendBody(body, time, true) == RV_OK)
            ++m_SendAudioNum;
        else
            m_audioSendBuffer.push_back(std::vector<uint8_t>(body.begin(), body.end()));
        return RV_OK;
    }
    // With older bodies waiting, the new one must go to the end first, or it would overtake them
    // and break the sequence order.
    m_audioSendBuffer.push_back(std::vector<uint8_t>(body.begin(), body.end()));
    while (!m_audioSendBuffer.empty()) {
        const std::vector<uint8_t>& oldest = m_audioSendBuffer.front();
        // Backlogged bodies go out with the session time of the current packet, while the time
        // written inside each body stays the one from when it was built.
        if (SendBody(std::string(oldest.begin(), oldest.end()), time, true) != RV_OK) {
            // Still blocked: cut the list from the front to kAudioBacklogMax, so the oldest sound
            // is given up and the newest kept.
            while (m_audioSendBuffer.size() > kAudioBacklogMax)
                m_audioSendBuffer.pop_front();
            break;
        }
        m_audioSendBuffer.pop_front();
        ++m_SendAudioNum;
    }
    return RV_OK;
}

// Queues one raw frame for the video thread, or passes an encoded stream straight on. Audio-only
// mode, missing data and any status but PLAY are refused before anything is stored.
int CRtmpPublish::SendVideo(const uint8_t* pData, uint32_t dwLen, uint32_t dwWidth, uint32_t dwHigh)
{
    const int status = GetStatus();
    if (status != PUBLISH_STATUS_PLAY) {
        UC_ERROR_TRACE("CRtmpPublish::SendVideo Status is error :not PUBLISH_STATUS_PLAY,m_publishstatus=" << status
                       << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (m_dwAVType.load() == 1) {
        UC_ERROR_TRACE("CRtmpPublish::SendVideo can't publish video m_dwAVType=" << m_dwAVType.load() << " this="
                       << this);
        return RV_ERROR_FAILURE;
    }
    if (!pData || dwLen == 0) {
        UC_ERROR_TRACE("CRtmpPublish::SendVideo error parament1 dwLen=" << dwLen << " dwWidth=" << dwWidth
                       << " dwHigh=" << dwHigh << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    // 255 marks input that is already encoded. It branches off before the size and colour checks,
    // which matter to the encoder path alone.
    if (m_VideoTypeSend == 255)
        return ParseNal(pData, dwLen, dwWidth, dwHigh);
    if (dwWidth == 0 || dwHigh == 0 || m_nColorCode < 0) {
        UC_ERROR_TRACE("CRtmpPublish::SendVideo error parament2 dwLen=" << dwLen << " dwWidth=" << dwWidth
                       << " dwHigh=" << dwHigh << " m_VideoTypeSend=" << m_VideoTypeSend << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    const uint32_t now = GetTickCount();
    RawFrame frame;
    frame.dwWidth = dwWidth;
    frame.dwHeight = dwHigh;
    frame.data.assign(pData, pData + dwLen);
    std::string dropped;
    {
        CMutexGuard<CMutexWrapper> guard(m_videoMutex);
        if (!m_videoThread)
            return RV_ERROR_FAILURE;
        // True for the first frame and then whenever kForceKeyMs has passed. The unsigned
        // subtraction also holds when the tick wraps: last 0xFFFFFFFB and now 5 give 10.
        if (!m_bKeyForced || now - m_dwLastForceKeyTime >= kForceKeyMs) {
            UC_INFO_TRACE("CRtmpPublish::SendVideo force key dwCurrentTime=" << now << " m_dwLastForceKeyTime="
                          << (m_bKeyForced ? m_dwLastForceKeyTime : 0xFFFFFFFFu) << " this=" << this);
            m_bKeyForced = true;
            m_dwLastForceKeyTime = now;
            frame.bKey = true;
            // The letters are collected under the lock and logged after it is released. A K in the
            // list is an earlier forced key frame that had not been encoded yet.
            for (const RawFrame& queued : m_rawFrames)
                dropped.push_back(queued.bKey ? 'K' : 'P');
            // The waiting frames are still raw, so no encoded frame depends on them and the
            // encoder can go straight to the key frame. Their messages stay queued and will find
            // fewer frames than expected.
            m_rawFrames.clear();
        }
        m_rawFrames.push_back(std::move(frame));
        // The frame goes into the queue before its message, so the video thread has something to
        // take when the message runs.
        m_videoThread->GetMsgQueue()->Post(new CVideoMsg(this, m_alive));
        ++m_GetVideoNum;
    }
    if (!dropped.empty())
        UC_WARNING_TRACE("CRtmpPublish::SendVideo delete frame list=[" << dropped << "] len="
                         << static_cast<unsigned long>(dropped.size()) << " this=" << this);
    return RV_OK;
}

// Runs on the video thread: takes the oldest raw frame, makes sure the encoder fits its size,
// encodes it and posts the stream configuration, if new, ahead of the picture.
int CRtmpPublish::EncodeAndPostVideo(const Liveness& inAlive)
{
    RawFrame frame;
    {
        CMutexGuard<CMutexWrapper> guard(m_videoMutex);
        // Not an error: the frame for this message was dropped when a forced key frame cleared the
        // queue.
        if (m_rawFrames.empty())
            return RV_OK;
        // Moved out under the lock so that the slow encoding below does not hold up SendVideo.
        frame = std::move(m_rawFrames.front());
        m_rawFrames.pop_front();
    }
    if (frame.data.empty())
        return RV_ERROR_FAILURE;
    if (m_videoEncoder && m_dwEncoderWidth == frame.dwWidth && m_dwEncoderHeight == frame.dwHeight) {
        // The key request made in SendVideo travels with the frame and is applied just before that
        // same frame is encoded.
        if (frame.bKey)
            m_videoEncoder->ForceKey();
    } else {
        // The first frame or a change of size needs a new encoder, as the dimensions are fixed in
        // Init.
        DestroyUniH264Enecode(m_videoEncoder);
        m_videoEncoder = CreateUniH264Enecode();
        // Zero until Init succeeds. After a failure the encoder pointer is null, so the next frame
        // tries the whole set-up again.
        m_dwEncoderWidth = m_dwEncoderHeight = 0;
        if (!m_videoEncoder) {
            UC_ERROR_TRACE("CRtmpPublish::EncodeAndPostVideo CreateUniH264Enecode fail this=" << this);
            return RV_ERROR_FAILURE;
        }
        if (m_videoEncoder->Init(static_cast<int>(frame.dwWidth), static_cast<int>(frame.dwHeight),
                                 static_cast<int>(m_RealFps.load()), m_nColorCode, 0) != RV_OK) {
            UC_ERROR_TRACE("CRtmpPublish::EncodeAndPostVideo VideoEncoder Init fail this=" << this);
            DestroyUniH264Enecode(m_videoEncoder);
            m_videoEncoder = nullptr;
            return RV_ERROR_FAILURE;
        }
        m_dwEncoderWidth = frame.dwWidth;
        m_dwEncoderHeight = frame.dwHeight;
        m_videoEncoder->ForceKey();
    }
    uint8_t* out = nullptr;
    uint32_t outLen = 0;
    uint32_t timestamp = 0;
    const int rv = m_videoEncoder->EncodeFrame(frame.data.data(), static_cast<uint32_t>(frame.data.size()),
                                               static_cast<int>(frame.dwWidth), static_cast<int>(frame.dwHeight), &out,
                                               &outLen, &timestamp);
    frame.data.clear();
    // Taken once, so a configuration and the key frame that follows it carry the same tick.
    const uint32_t now = GetTickCount();
    // Results 1 and 2 are handled as key frames and 3 as an inter frame; anything else is reported
    // as a failure.
    if (rv == 1 || rv == 2) {
        uint8_t* config = nullptr;
        uint32_t configLen = 0;
        m_videoEncoder->GetAvgData(&config, &configLen);
        std::string record = config ? std::string(reinterpret_cast<const char*>(config), configLen) : std::string();
        bool changed = false;
        {
            CMutexGuard<CMutexWrapper> guard(m_videoMutex);
            // The configuration is posted when it differs from the last one, not with each key
            // frame. The stored copy is shared with ParseNal, hence the lock.
            if (record != m_strLastAvcConfig) {
                m_strLastAvcConfig = record;
                changed = true;
            }
        }
        if (changed) {
            UC_INFO_TRACE("CRtmpPublish::EncodeAndPostVideo Send Video AVCConfig len="
                          << static_cast<unsigned long>(record.size()) << " this=" << this);
            if (!record.empty())
                PostVideoSend(reinterpret_cast<const uint8_t*>(record.data()), static_cast<uint32_t>(record.size()),
                              now, frame.dwWidth, frame.dwHeight, AVC_SEQUENCE_HEADER, inAlive);
        }
    } else if (rv != 3) {
        UC_WARNING_TRACE("CRtmpPublish::EncodeAndPostVideo EncodeFrame ret=" << rv << " dwOutLen=" << outLen
                         << " dwTimeStamp=" << timestamp << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    // Posted after the configuration into the same queue, so the receiver has the decoder settings
    // before the picture that needs them.
    if (out && outLen > 0)
        PostVideoSend(out, outLen, now, frame.dwWidth, frame.dwHeight, rv == 3 ? AVC_INTER_FRAME : AVC_KEY_FRAME,
                      inAlive);
    return RV_OK;
}

int CRtmpPublish::PostVideoSend(const uint8_t* pData, uint32_t dwLen, uint32_t dwTick, uint32_t dwWidth,
                                uint32_t dwHeight, int nFrameType, const Liveness& inAlive)
{
    if (!m_ownerQueue)
        return RV_ERROR_FAILURE;
    // The message gets a duplicate, because this package is local and ends with the function; the
    // message's destructor destroys the duplicate.
    CDataPackage package(dwLen, pData, CDataPackage::OWN_MEMORY, dwLen);
    return m_ownerQueue->Post(
        new CVideoSendMsg(this, inAlive, package.DuplicatePackage(), dwTick, dwWidth, dwHeight, nFrameType));
}

// Splits a start-code stream into units, lets m_ts2flv turn them into payloads and posts those.
// Units posted before an error stay posted, even though the call then returns a failure.
int CRtmpPublish::ParseNal(const uint8_t* pData, uint32_t dwLen, uint32_t dwWidth, uint32_t dwHigh)
{
    if (dwLen == 0)
        return RV_OK;
    // The caller's thread parses; the owner thread sends, in order, since
    // the session is single-threaded.
    CMutexGuard<CMutexWrapper> guard(m_videoMutex);
    uint32_t pos = 0;
    while (pos < dwLen) {
        uint32_t begin = 0;
        uint32_t end = 0;
        if (!FindFirstNalu(pData, dwLen, pos, begin, end)) {
            UC_ERROR_TRACE("CRtmpPublish::ParseNal FindFirstNalu error dwBeginPos=" << pos << " this=" << this);
            return RV_ERROR_FAILURE;
        }
        // Two start codes in a row give an empty unit. FindFirstNalu has already moved pos, so the
        // loop still advances.
        if (end <= begin)
            continue;
        CDataPackage unit(end - begin, pData + begin, CDataPackage::DONT_DELETE, end - begin);
        int kind = -1;
        CDataPackage* payload = nullptr;
        // The low five bits of the first byte hold the H.264 unit type: 0x65 gives 5, a key
        // picture slice, and 0x67 gives 7, a sequence parameter set.
        const int nalType = pData[begin] & 0x1F;
        // Not every unit yields a payload; one without is skipped and parsing goes on with the
        // next.
        if (m_ts2flv.Transfer(nalType, &unit, kind, payload) != RV_OK || !payload)
            continue;
        const std::string bytes = payload->FlattenPackage();
        // Transfer's payload has to be destroyed here; bytes already holds the flattened content.
        payload->DestroyPackage();
        const uint32_t now = GetTickCount();
        if (kind == AVC_KEY_FRAME || kind == AVC_INTER_FRAME) {
            ++m_GetVideoNum;
            // Frames seen before the first configuration are dropped, since a decoder cannot use
            // them. They still count in m_GetVideoNum.
            if (!m_strLastAvcConfig.empty())
                PostVideoSend(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), now,
                              dwWidth, dwHigh, kind, m_alive);
            else
                UC_WARNING_TRACE("CRtmpPublish::ParseNal frame type=" << kind << " but avcconfig is null and wait..."
                                 << " this=" << this);
        } else if (kind == AVC_SEQUENCE_HEADER && bytes != m_strLastAvcConfig) {
            // An unchanged configuration repeated in the stream falls through and is not sent
            // again.
            PostVideoSend(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), now,
                          dwWidth, dwHigh, AVC_SEQUENCE_HEADER, m_alive);
            m_strLastAvcConfig = bytes;
            UC_INFO_TRACE("CRtmpPublish::ParseNal Send Video AVCConfig len=" << static_cast<unsigned long>(bytes.size())
                          << " this=" << this);
        }
    }
    return RV_OK;
}

// Puts the header in front of the payload and sends it on the owner thread. As with audio, a
// failed send keeps the body and returns RV_OK.
int CRtmpPublish::SendVideoPackage(const CDataPackage& inPackage, uint32_t dwTick, uint32_t dwWidth,
                                   uint32_t dwHeight, int nFrameType)
{
    if (!m_session.Get())
        return RV_ERROR_FAILURE;
    const std::string payload = inPackage.FlattenPackage();
    std::string body;
    body.reserve(5 + 12 + payload.size());
    if (nFrameType == AVC_SEQUENCE_HEADER) {
        // The explicit length of 5 is needed because the literal contains zero bytes, at which a
        // plain append would stop.
        body.append("\x17\x00\x00\x00\x00", 5);
        PutLe16(body, dwWidth);
        PutLe16(body, dwHeight);
        const uint32_t fps = m_RealFps.load();
        // The rate fills the low bits, and its lowest four bits are repeated at the top: 15 gives
        // 0xF00F, written as 0F F0.
        PutLe16(body, (fps | (fps << 12)) & 0xFFFF);
    } else {
        // The first byte tells key (0x17) from inter frames (0x27). Frames get 12 more header
        // bytes with a sequence number; configurations do not, so they leave no gap in
        // m_dwVideoSeq.
        body.append(nFrameType == AVC_KEY_FRAME ? "\x17\x01\x00\x00\x00" : "\x27\x01\x00\x00\x00", 5);
        body.push_back(static_cast<char>(0x80));
        body.push_back(98);
        PutBe16(body, m_dwVideoSeq & 0xFFFF);
        // The time in the body is that of building it, while the session gets the time of dwTick,
        // set when the frame was encoded or parsed.
        PutBe32(body, TimeOf(GetTickCount()));
        PutBe32(body, static_cast<uint32_t>(m_llUserID));
        ++m_dwVideoSeq;
    }
    body += payload;
    const uint32_t time = TimeOf(dwTick);
    if (m_videoSendList.empty()) {
        if (SendBody(body, time, false) == RV_OK) {
            ++m_SendVideoNum;
        } else {
            m_videoSendList.push_back(VideoEntry{nFrameType, body});
            UC_WARNING_TRACE("CRtmpPublish::SendVideoPackage send fail and append to list 1 size="
                             << static_cast<unsigned long>(m_videoSendList.size()) << " this=" << this);
        }
        return RV_OK;
    }
    // A key frame does not depend on earlier pictures, so the backlog can be dropped for it,
    // except the newest configuration, which the decoder still needs. A list of C P K P followed
    // by a new K becomes C K.
    if (nFrameType == AVC_KEY_FRAME) {
        std::string letters;
        const VideoEntry* lastConfig = nullptr;
        for (const VideoEntry& entry : m_videoSendList) {
            letters.push_back(entry.nFrameType == AVC_SEQUENCE_HEADER ? 'C'
                              : entry.nFrameType == AVC_KEY_FRAME     ? 'K'
                                                                      : 'P');
            if (entry.nFrameType == AVC_SEQUENCE_HEADER)
                lastConfig = &entry;
        }
        VideoEntry kept;
        const bool keep = lastConfig != nullptr;
        // Copied before the clear, because lastConfig points into the list.
        if (keep)
            kept = *lastConfig;
        m_videoSendList.clear();
        UC_WARNING_TRACE("CRtmpPublish::SendVideoPackage delete frame list=[" << letters << "] len="
                         << static_cast<unsigned long>(letters.size()) << " this=" << this);
        if (keep)
            m_videoSendList.push_back(std::move(kept));
    }
    m_videoSendList.push_back(VideoEntry{nFrameType, body});
    while (!m_videoSendList.empty()) {
        // Oldest first, stopping at the first failure so the order holds. The waiting bodies all
        // go out with the session time of the current frame.
        if (SendBody(m_videoSendList.front().body, time, false) != RV_OK) {
            UC_WARNING_TRACE("CRtmpPublish::SendVideoPackage send fail and append to list 2 size="
                             << static_cast<unsigned long>(m_videoSendList.size()) << " this=" << this);
            break;
        }
        m_videoSendList.pop_front();
        ++m_SendVideoNum;
    }
    return RV_OK;
}

// The buffers shared with the caller's thread are cleared under their locks. The video encoder and
// the send backlogs are freed without one, so the video thread must be done with them before this
// is called.
void CRtmpPublish::FreeMediaState()
{
    {
        CMutexGuard<CMutexWrapper> guard(m_pcmMutex);
        m_pcmBuffer.clear();
        DestroyAudioEncoder(m_audioEncoder);
        m_audioEncoder = nullptr;
    }
    {
        CMutexGuard<CMutexWrapper> guard(m_videoMutex);
        m_rawFrames.clear();
    }
    DestroyUniH264Enecode(m_videoEncoder);
    m_videoEncoder = nullptr;
    m_dwEncoderWidth = m_dwEncoderHeight = 0;
    m_audioSendBuffer.clear();
    m_videoSendList.clear();
}
