// Feeds arbitrary units to the AAC and Speex decoders: ADTS frame lengths and
// Speex bits must stay within the bytes handed over. The first byte picks
// the decoder and the cut points; a real ADTS header can lead the input so
// that FAAD2 gets past its start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "logwrapper.h"
#include "uniaaccodec.h"
#include "unispeexcodec.h"

namespace {

// A 44.1 kHz stereo AAC-LC ADTS header without CRC, frame length 7 + n.
std::vector<uint8_t> AdtsHeader(size_t inPayload) {
    const size_t length = 7 + inPayload;
    return {0xFF,
            0xF1,
            0x50,
            static_cast<uint8_t>(0x80 | ((length >> 11) & 0x03)),
            static_cast<uint8_t>((length >> 3) & 0xFF),
            static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F),
            0xFC};
}

void Feed(IUniAudioDecoder& ioDecoder, const uint8_t* inData, size_t inSize, size_t inPiece) {
    for (size_t pos = 0; pos < inSize; pos += inPiece) {
        // Each unit in its own allocation, so that reading past it is caught.
        const size_t n = inSize - pos < inPiece ? inSize - pos : inPiece;
        std::vector<uint8_t> unit(inData + pos, inData + pos + n);
        uint8_t* pcm = nullptr;
        int length = 0;
        int volume = 0;
        if (ioDecoder.DecodeFrame(unit.data(), static_cast<int>(unit.size()), &pcm, &length, &volume) == 0 &&
            (length < 0 || volume < 0 || volume > 90 || (length > 0 && !pcm)))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CLogWrapper::Instance()->SetSink([](int, const char*) {});
        return true;
    }();
    (void)quiet;
    if (size < 2)
        return 0;
    const uint8_t control = data[0];
    const size_t piece = 16 + static_cast<size_t>(data[1]) * 4;
    data += 2;
    size -= 2;

    if (control & 0x01) {
        CUniSpeexCodec speex((control & 0x02) ? 44100 : 16000, (control & 0x04) ? 2 : 1);
        Feed(speex, data, size, piece);
        return 0;
    }
    CUniAacCodec aac((control & 0x02) ? 16000 : 44100, (control & 0x04) ? 1 : 2);
    if (control & 0x08) {
        std::vector<uint8_t> framed = AdtsHeader(size);
        framed.insert(framed.end(), data, data + size);
        Feed(aac, framed.data(), framed.size(), framed.size());
    }
    Feed(aac, data, size, piece);
    return 0;
}
