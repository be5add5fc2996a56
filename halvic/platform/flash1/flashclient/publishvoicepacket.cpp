/*
 * Splits a returned audio packet into header fields and a payload, and maps a queue length to a
 * drop step. The parser walks forward from a tag byte, checking the remaining length before each
 * part. On an early return the output holds just the fields parsed so far.
 */
#include "publishvoicepacket.h"

namespace {

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

constexpr uint32_t kRtpHeader = 12;

}  // namespace

ReturnedAudioRead ReadReturnedAudioPacket(const uint8_t* inData, uint32_t inLength, CReturnedAudioPacket& outPacket)
{
    outPacket = CReturnedAudioPacket();
    if (!inData || inLength < 1)
        return ReturnedAudioRead::Short;
    outPacket.tagByte = inData[0];
    // The high four bits select the codec: 0xB2 gives 11 and continues to the header.
    const uint8_t codec = inData[0] >> 4;
    if (codec == 10)
        return ReturnedAudioRead::AacBody;
    if (codec != 11)
        return ReturnedAudioRead::UnknownCodec;
    uint32_t pos = 1;
    // pos never exceeds inLength, so these unsigned subtractions cannot wrap.
    if (inLength - pos < kRtpHeader)
        return ReturnedAudioRead::Short;
    const uint8_t* rtp = inData + pos;
    outPacket.version = rtp[0] >> 6;
    outPacket.payloadType = rtp[1] & 0x7F;
    outPacket.sequence = static_cast<uint16_t>(Be16(rtp + 2));
    outPacket.sourceId = Be32(rtp + 8);
    const bool extension = (rtp[0] & 0x10) != 0;
    pos += kRtpHeader;
    if (extension) {
        if (inLength - pos < 4)
            return ReturnedAudioRead::Short;
        const uint32_t word = Be32(inData + pos);
        // For the word 0x30000050, channelId is 3 and level is 80.
        outPacket.channelId = static_cast<uint8_t>(word >> 28);
        outPacket.level = static_cast<uint16_t>(word & 0xFFFF);
        pos += 4;
    }
    // Version 3 carries four more bytes before the payload.
    if (outPacket.version == 3) {
        if (inLength - pos < 4)
            return ReturnedAudioRead::Short;
        outPacket.senderTime = Be32(inData + pos);
        pos += 4;
    } else if (outPacket.version != 2) {
        return ReturnedAudioRead::BadVersion;
    }
    // The payload points into inData, so that buffer must outlive its use; its length may be zero.
    outPacket.payload = inData + pos;
    outPacket.payloadLength = inLength - pos;
    return ReturnedAudioRead::Ok;
}

int ReturnedAudioDropStep(uint32_t inQueued)
{
    // The step shrinks as the queue grows: 20 gives 0, 21 gives 10, 51 gives 5 and 101 gives 3.
    if (inQueued <= 20)
        return 0;
    if (inQueued <= 50)
        return 10;
    if (inQueued <= 100)
        return 5;
    return 3;
}
