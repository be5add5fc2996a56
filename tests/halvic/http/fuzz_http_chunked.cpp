// Chunked bodies in random blocks: the decoder must refuse or decode without
// faults, decode the same whatever the blocks, and never produce more bytes
// than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpparser.h"
#include "logwrapper.h"

namespace {

class Decoder : public CHttpChunkedDecoderBase {
protected:
    void OnChunkedComplete() override {}
};

// Decodes in blocks of the given size; false when the framing was refused.
bool Decode(const uint8_t* data, size_t size, size_t block, std::string& body, int& state)
{
    CSmartPointer<Decoder> decoder(new Decoder());
    for (size_t pos = 0; pos < size; pos += block) {
        const size_t n = size - pos < block ? size - pos : block;
        uint32_t consumed = 0;
        if (!decoder->HandleChunkedContent(reinterpret_cast<const char*>(data + pos), static_cast<uint32_t>(n), body,
                                           consumed))
            return false;
        if (consumed != n)
            abort();
    }
    state = decoder->GetState();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CLogWrapper::Instance()->SetSink([](int, const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t block = 1 + data[0] % 32;
    data += 1;
    size -= 1;
    std::string whole;
    std::string split;
    int wholeState = -1;
    int splitState = -1;
    bool wholeOk = Decode(data, size, size ? size : 1, whole, wholeState);
    bool splitOk = Decode(data, size, block, split, splitState);
    if (whole.size() > size || split.size() > size)
        abort();
    // Accepted input decodes the same in any blocks.
    if (wholeOk && splitOk && (whole != split || wholeState != splitState))
        abort();
    return 0;
}
