// Received bytes in random pieces into the frame reader: it must refuse or
// decode without faults, never hand out more payload than it was given nor a
// payload above its bound, and a frame it writes must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "logwrapper.h"
#include "resultcode.h"
#include "websocketframe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CLogWrapper::Instance()->SetSink([](int, const char*) {});
    return 0;
}

namespace {

void CheckRoundTrip(const uint8_t* data, size_t size, uint8_t options)
{
    CDataPackage payload(static_cast<uint32_t>(size), data, 0, static_cast<uint32_t>(size));
    uint8_t opcode = options & 0x0F;
    bool mask = (options & 0x10) != 0;
    bool fin = (options & 0x20) != 0 || CWebSocketFrame::IsControl(opcode);
    if (CWebSocketFrame::IsControl(opcode) && size > CWebSocketFrame::kMaxControlPayload)
        return;
    CWebSocketFrame out(opcode, mask, size ? &payload : nullptr, fin);
    CDataPackage* wire = out.Encode();
    if (!wire)
        abort();
    CWebSocketFrame in;
    int rv = in.Input(*wire);
    wire->DestroyPackage();
    if (rv != RV_OK || in.GetOpcode() != opcode || in.IsFin() != fin || in.GetPayloadLength() != size)
        abort();
    std::string got = in.GetPayload() ? in.GetPayload()->FlattenPackage() : std::string();
    if (got != std::string(reinterpret_cast<const char*>(data), size))
        abort();
    if (in.DecodeNext() != RV_ERROR_PARTIAL_DATA)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the piece size and the round-trip frame.
    const size_t piece = 1 + data[0] % 32;
    const uint8_t options = data[1];
    data += 2;
    size -= 2;

    CWebSocketFrame frame;
    size_t handedOut = 0;
    int rv = RV_ERROR_PARTIAL_DATA;
    for (size_t pos = 0; pos < size && (rv == RV_OK || rv == RV_ERROR_PARTIAL_DATA); pos += piece) {
        size_t length = size - pos < piece ? size - pos : piece;
        CDataPackage block(static_cast<uint32_t>(length), data + pos, 0, static_cast<uint32_t>(length));
        rv = frame.Input(block);
        while (rv == RV_OK) {
            uint64_t payload = frame.GetPayload() ? frame.GetPayload()->GetPackageLength() : 0;
            if (payload != frame.GetPayloadLength() || payload > CWebSocketFrame::kMaxPayloadLength)
                abort();
            if (CWebSocketFrame::IsControl(frame.GetOpcode()) && (payload > 125 || !frame.IsFin()))
                abort();
            handedOut += payload;
            rv = frame.DecodeNext();
        }
    }
    if (handedOut > size)
        abort();
    CheckRoundTrip(data, size < 70000 ? size : 70000, options);
    return 0;
}
