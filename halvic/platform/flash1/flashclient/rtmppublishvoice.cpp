/*
 * Takes the sound that comes back from the session, sorts it by speaker and plays it to the sink.
 * OnRecvAVData parses a body and queues its frame on the channel with the packet's channel id,
 * opening one with its own decoder if needed. DeliverAudio then decodes one frame per channel at a
 * time, mixes two speakers into one block and thins out queues that have grown too long. The
 * channel table is used without a lock, so these methods must run on the same thread.
 */
#include "rtmppublish.h"

#include <algorithm>
#include <cstring>

#include "audiolevel.h"
#include "datapackage.h"
#include "logwrapper.h"
#include "publishvoicepacket.h"
#include "resultcode.h"
#include "timesource.h"
#include "uniaudiodecoder.h"

// Queues one received audio frame and decodes nothing yet. Packets are counted in m_RecvAudioNum
// even while audio is closed and the rest is skipped.
void CRtmpPublish::OnRecvAVData(CDataPackage& inData, int bAudio, uint32_t)
{
    if (!bAudio)
        return;
    ++m_RecvAudioNum;
    if (m_bCloseAudio)
        return;
    const uint32_t now = GetTickCount();
    const std::string body = inData.FlattenPackage();
    CReturnedAudioPacket packet;
    switch (ReadReturnedAudioPacket(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()),
                                    packet)) {
    case ReturnedAudioRead::Ok:
        break;
    case ReturnedAudioRead::AacBody:
        UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,use speex but recv aac rtmp body !!! this=" << this);
        return;
    case ReturnedAudioRead::UnknownCodec:
        UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,RTMP Body first byte=" << static_cast<int>(packet.tagByte)
                       << " unknow audio type=" << (packet.tagByte >> 4) << " this=" << this);
        return;
    case ReturnedAudioRead::BadVersion:
        UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,error rtp version:" << static_cast<int>(packet.version) << " this="
                       << this);
        return;
    case ReturnedAudioRead::Short:
        UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,short rtmp body len=" << static_cast<unsigned long>(body.size())
                       << " this=" << this);
        return;
    }
    auto channel = std::find_if(m_audioChannels.begin(), m_audioChannels.end(),
                                [&](const AudioChannel& c) { return c.channelId == packet.channelId; });
    if (channel == m_audioChannels.end()) {
        // A full table makes room first: waiting for a pass that delivers would
        // keep a third speaker out for as long as both others stay quiet.
        if (m_audioChannels.size() >= kMaxChannels)
            RemoveSilentChannels(now, "CRtmpPublish::OnRecvAVData,");
        if (m_audioChannels.size() >= kMaxChannels) {
            UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,audio channel number >= 2 this=" << this);
            return;
        }
        // The payload type is tested when a channel is about to be opened, before a decoder is
        // created for it.
        if (packet.payloadType == 105 || packet.payloadType == 106) {
            UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,use speex but recv aac rtp payload !!! this=" << this);
            return;
        }
        if (packet.payloadType != 97) {
            UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,Unknow rtp payload type=" << static_cast<int>(packet.payloadType)
                           << " this=" << this);
            return;
        }
        IUniAudioDecoder* decoder = CreateUniAudioDecoder(UNI_AUDIO_DECODER_SPEEX, m_nSampleRate, m_nChannels);
        if (!decoder) {
            UC_ERROR_TRACE("CRtmpPublish::OnRecvAVData,CreateUniAudioDecode error this=" << this);
            return;
        }
        AudioChannel created;
        created.channelId = packet.channelId;
        // Set to the current tick so that the gap warning below does not fire for a channel's
        // first packet.
        created.lastRecvTick = now;
        created.decoder = decoder;
        channel = m_audioChannels.insert(m_audioChannels.end(), std::move(created));
        UC_INFO_TRACE("CRtmpPublish::OnRecvAVData,Create an new audio channel channelID="
                      << static_cast<int>(packet.channelId) << "  audio type =" << static_cast<int>(packet.payloadType)
                      << " this=" << this);
    }
    // Logs a gap of more than 300 ms and still accepts the packet: after a last tick of 1000, 1300
    // passes quietly and 1301 is reported.
    if (channel->lastRecvTick + 300 < now)
        UC_WARNING_TRACE("CRtmpPublish::OnRecvAVData recv audio diff time is too big channelID:"
                         << static_cast<int>(channel->channelId) << " DiffTime=" << now - channel->lastRecvTick
                         << " NowRecvTimeStamp=" << now << " LastRecvAudioTime=" << channel->lastRecvTick << " this="
                         << this);
    const uint32_t seq = packet.sequence;
    const uint32_t last = channel->lastSeq;
    // The check is skipped when the source changes, as a new sender has its own numbering, and
    // when the last number is 0xFFFF, so a wrap from 65535 to 0 is not reported as out of order.
    if (last != 0xFFFF && packet.sourceId == channel->sourceId && seq != last + 1) {
        if (seq == last) {
            UC_WARNING_TRACE("CRtmpPublish::OnRecvAVData,Repeat Package:channelID=" << static_cast<int>(channel->channelId)
                             << " rtpSeq=" << seq << " lastSeq:" << last << " this=" << this);
            // A repeat is dropped before lastRecvTick is updated, so repeats alone do not keep a
            // channel from being removed as silent.
            return;
        }
        // Late and skipped numbers are logged, but the frame is still queued. Frames play in order
        // of arrival; nothing is sorted here.
        if (seq < last)
            UC_WARNING_TRACE("CRtmpPublish::OnRecvAVData,Out of Order:channelID=" << static_cast<int>(channel->channelId)
                             << " rtpSeq=" << seq << " lastSeq:" << last << " this=" << this);
        else
            UC_WARNING_TRACE("CRtmpPublish::OnRecvAVData,Lost Package:channelID=" << static_cast<int>(channel->channelId)
                             << " rtpSeq:" << seq << " lastSeq:" << last << " LostNum:" << seq - last << " this="
                             << this);
    }
    AudioFrame frame;
    frame.channelId = packet.channelId;
    frame.sourceId = packet.sourceId;
    frame.sequence = packet.sequence;
    frame.senderTime = packet.senderTime;
    frame.recvTick = now;
    // Copies the payload, since body ends with this call while the frame waits in the queue.
    frame.encoded.assign(packet.payload, packet.payload + packet.payloadLength);
    channel->frames.push_back(std::move(frame));
    channel->sourceId = packet.sourceId;
    channel->lastSeq = seq;
    channel->senderTime = packet.senderTime;
    channel->lastRecvTick = now;
}

// Feeds the sink until it holds more than kAppQueueMax or the channels run dry, then lets
// HandleDrop deal with what is left over.
void CRtmpPublish::DeliverAudio()
{
    auto queued = [this] {
        size_t count = 0;
        for (const AudioChannel& channel : m_audioChannels)
            count += channel.frames.size();
        return count;
    };
    // The loop ends because each pass takes a frame from the channels that have one or removes
    // channels. The sink and its queue length are tested again before each pass.
    while (!m_audioChannels.empty() && queued() > 0 && m_pSink && m_pSink->GetAudioQueueLength() <= kAppQueueMax)
        HandleAudio();
    HandleDrop();
}

// One pass yields at most one block for the sink, made from the oldest frame of each channel.
void CRtmpPublish::HandleAudio()
{
    if (!m_pSink || m_audioChannels.empty())
        return;
    // Done before decoding so that a speaker who has gone quiet gives up the channel and its
    // decoder, along with any frames still queued there.
    RemoveSilentChannels(GetTickCount(), "CRtmpPublish::HandleAudio,");
    std::vector<AudioFrame> decoded;
    for (AudioChannel& channel : m_audioChannels) {
        if (channel.frames.empty())
            continue;
        AudioFrame frame = std::move(channel.frames.front());
        channel.frames.pop_front();
        uint8_t* pcm = nullptr;
        int pcmLen = 0;
        int level = 0;
        // A frame that fails to decode is lost, as it has already left the queue; the other
        // speaker's frame still plays.
        if (channel.decoder->DecodeFrame(frame.encoded.data(), static_cast<int>(frame.encoded.size()), &pcm, &pcmLen,
                                         &level) != RV_OK || !pcm || pcmLen <= 0) {
            UC_ERROR_TRACE("CRtmpPublish::HandleAudio,AudioDecodeFrame error this=" << this);
        } else {
            frame.pcm.assign(pcm, pcm + pcmLen);
            frame.level = level;
            decoded.push_back(std::move(frame));
        }
    }
    // Handles exactly two blocks. If kMaxChannels were raised, three decoded blocks would reach
    // the last branch and none would be played, so both must change together.
    if (decoded.size() == 2) {
        // Blocks of different lengths mix into the longer, the shorter padded
        // with silence.
        std::vector<uint8_t>& a = decoded[0].pcm;
        std::vector<uint8_t>& b = decoded[1].pcm;
        const size_t length = std::max(a.size(), b.size());
        // Blocks of 640 and 320 bytes both become 640, which lets MixPcm read the same length from
        // each.
        a.resize(length, 0);
        b.resize(length, 0);
        uint8_t* mixed = MixPcm(&m_mixBuffer, a.data(), b.data(), static_cast<int>(length), 16);
        if (mixed) {
            // Neither decoder's level fits the mixture, so it is measured again, over length / 2
            // samples of 16 bits.
            const int level = CalcPcmVolumeLevel(reinterpret_cast<const int16_t*>(mixed), static_cast<int>(length / 2));
            m_pSink->OnAudioData(mixed, static_cast<int>(length), level);
            ++m_PostAudioNum;
        }
    } else if (decoded.size() == 1) {
        // A single speaker needs no mixing; the block goes out with the level its decoder
        // reported.
        m_pSink->OnAudioData(decoded[0].pcm.data(), static_cast<int>(decoded[0].pcm.size()), decoded[0].level);
        ++m_PostAudioNum;
    } else {
        UC_WARNING_TRACE("CRtmpPublish::HandleAudio, no audio data... this=" << this);
    }
}

// Called on each delivery pass and also when a new speaker meets a full table; inWhere puts the
// caller's name in the log.
void CRtmpPublish::RemoveSilentChannels(uint32_t dwNow, const char* inWhere)
{
    for (auto it = m_audioChannels.begin(); it != m_audioChannels.end();) {
        // Each channel has its own limit. With a last tick of 1000 and a limit of 500, it stays at
        // 1500 and goes at 1501.
        if (it->lastRecvTick + it->silenceLimitMs < dwNow) {
            UC_WARNING_TRACE(inWhere << "Long time no audio data and delete a channel channelID="
                             << static_cast<int>(it->channelId) << " this=" << this);
            // The decoder must be destroyed before the erase, which removes the pointer to it.
            DestroyUniAudioDecoder(it->decoder);
            it = m_audioChannels.erase(it);
        } else {
            ++it;
        }
    }
}

// Shortens long queues by removing frames at even distances, so the loss is spread out instead of
// cutting one long piece of speech.
void CRtmpPublish::HandleDrop()
{
    for (AudioChannel& channel : m_audioChannels) {
        const uint32_t before = static_cast<uint32_t>(channel.frames.size());
        // The queue length decides the step; 0 means the queue is short enough to leave alone.
        const int step = ReturnedAudioDropStep(before);
        if (step == 0)
            continue;
        std::deque<AudioFrame> kept;
        uint32_t position = 0;
        for (AudioFrame& frame : channel.frames) {
            // Positions count from 1, so a step of 4 on 10 frames drops the 4th and 8th and keeps
            // 8 in their old order; the log then shows 100 / 4 = 25%.
            if (++position % step != 0)
                kept.push_back(std::move(frame));
        }
        channel.frames.swap(kept);
        UC_WARNING_TRACE("CRtmpPublish::HandleDrop channel too much and drop channelID:"
                         << static_cast<int>(channel.channelId) << "  DropBefore=" << before
                         << "  DropAfter=" << static_cast<unsigned long>(channel.frames.size())
                         << "  DropPerNum=" << 100 / step << "%" << " this=" << this);
    }
}

// Pairs of channel id and number of waiting frames, in the order the channels were opened.
std::vector<std::pair<int, size_t>> CRtmpPublish::GetAudioChannels() const
{
    std::vector<std::pair<int, size_t>> channels;
    for (const AudioChannel& channel : m_audioChannels)
        channels.emplace_back(channel.channelId, channel.frames.size());
    return channels;
}

// Destroys the decoders before the table is cleared, since their pointers are lost with it. Frames
// not yet played are discarded.
void CRtmpPublish::FreeAudioChannels()
{
    for (AudioChannel& channel : m_audioChannels)
        DestroyUniAudioDecoder(channel.decoder);
    m_audioChannels.clear();
}
