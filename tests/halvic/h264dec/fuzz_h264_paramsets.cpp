// Feeds arbitrary bytes to the H.264 byte work in front of FFmpeg: as a
// configuration record, as a length-prefixed frame (with full and short
// output room) and as a sequence parameter set. Every length and offset must
// be checked against the bytes present.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Uch264paramsets.h"
#include "resultcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t length = static_cast<uint32_t>(size);

    uint8_t sets[kH264ParamSetsSize];
    uint32_t setsLength = 0;
    if (AvcRecordToAnnexB(data, length, sets, sizeof(sets), setsLength) == RV_OK && (setsLength < 12 || setsLength > sizeof(sets)))
        abort();

    std::vector<uint8_t> out(size);
    if (AvccToAnnexB(data, length, out.data(), length) > length)
        abort();
    const uint32_t shortRoom = length / 2;
    std::vector<uint8_t> half(shortRoom);
    if (AvccToAnnexB(data, length, half.data(), shortRoom) > shortRoom)
        abort();

    uint32_t width = 0;
    uint32_t height = 0;
    const int id = ParseSpsSize(data, length, width, height);
    if ((id < 0 && (width || height)) || width > 0xFFFF || height > 0xFFFF || width % 16 || height % 16)
        abort();
    if (setsLength)
        ParseSpsSize(sets, setsLength, width, height);
    return 0;
}
