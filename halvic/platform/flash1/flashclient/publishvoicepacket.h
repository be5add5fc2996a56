// The returned voice as the class sends it back on the publisher's
// connection: an FLV audio tag byte, an RTP header (with an optional
// extension word carrying the channel and the level), an optional sender's
// time word, and one encoded audio packet.
#ifndef HALVIC_FLASH1_FLASHCLIENT_PUBLISHVOICEPACKET_H
#define HALVIC_FLASH1_FLASHCLIENT_PUBLISHVOICEPACKET_H

#include <cstdint>

struct CReturnedAudioPacket {
    uint8_t tagByte = 0;
    uint8_t version = 0;
    uint8_t payloadType = 0;
    uint16_t sequence = 0;
    uint32_t sourceId = 0;
    uint8_t channelId = 0;
    uint16_t level = 0;
    uint32_t senderTime = 0;
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
};

enum class ReturnedAudioRead {
    Ok,
    Short,        // fewer bytes than the headers it announces
    AacBody,      // tag codec 10
    UnknownCodec, // tag codec neither 10 nor 11
    BadVersion,   // RTP version other than 2 and 3
};

// Reads one message body; the payload points into inData.
ReturnedAudioRead ReadReturnedAudioPacket(const uint8_t* inData, uint32_t inLength, CReturnedAudioPacket& outPacket);

// Every how many queued frames one is dropped for a queue of inQueued
// frames; 0 when the queue is short enough to keep whole.
int ReturnedAudioDropStep(uint32_t inQueued);

#endif
