// The returned-voice packet reader on arbitrary message bodies.
#include <cstddef>
#include <cstdint>

#include "publishvoicepacket.h"

static volatile uint8_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReturnedAudioPacket packet;
    if (ReadReturnedAudioPacket(data, static_cast<uint32_t>(size), packet) == ReturnedAudioRead::Ok) {
        // The payload lies inside the input.
        uint8_t sum = 0;
        for (uint32_t i = 0; i < packet.payloadLength; ++i)
            sum ^= packet.payload[i];
        g_sink = sum;
    }
    ReturnedAudioDropStep(static_cast<uint32_t>(size));
    return 0;
}
