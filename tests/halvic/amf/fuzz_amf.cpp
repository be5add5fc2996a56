// Feeds arbitrary bytes to the AMF decoders: a marker byte picks the value,
// the rest is its body. Whatever decodes must encode back to exactly the
// size it reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "amf.h"
#include "logwrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CLogWrapper::Instance()->SetSink([](int, const char*) {});
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    CDataPackage package(static_cast<uint32_t>(size - 1), data + 1, 0, static_cast<uint32_t>(size - 1));
    CFlashStream in(&package, false);
    bool supported = false;
    std::unique_ptr<CAmfType> value = CreateAmfValue(data[0], supported, true);
    if (!value)
        return 0;
    if (value->Decode(in) != RV_OK)
        return 0;
    const uint32_t length = value->GetLength();
    if (length > (1u << 24))
        return 0;
    CFlashStream out(length);
    if (value->Encode(out) == RV_OK && out.GetLength() != length)
        abort();
    return 0;
}
