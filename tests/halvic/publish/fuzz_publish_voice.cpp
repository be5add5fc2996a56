// The returned-voice packet reader on arbitrary message bodies.
#include <cstddef>
#include <cstdint>

#include "publishvoicepacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReturnedAudioPacket packet;
    if (ReadReturnedAudioPacket(data, static_cast<uint32_t>(size), packet) == ReturnedAudioRead::Ok) {
        // The payload lies inside the input.
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < packet.payloadLength; ++i)
            sink ^= packet.payload[i];
        (void)sink;
    }
    ReturnedAudioDropStep(static_cast<uint32_t>(size));
    return 0;
}
