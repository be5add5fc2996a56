// Response heads and bodies in random blocks: the parser must refuse or
// accept without faults, and never hand out more bytes than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpparser.h"
#include "logwrapper.h"

namespace {

struct Owner {
    void OnResponseComplete() {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CLogWrapper::Instance()->SetSink([](int, const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the block size and the options.
    const size_t block = 1 + data[0] % 64;
    const uint8_t options = data[1];
    data += 2;
    size -= 2;

    CHttpResponseHeaderMgr header;
    Owner owner;
    CHttpParserT<CHttpResponseHeaderMgr, Owner> parser(header, &owner);
    parser.SetNoContent(options & 1);
    parser.SetPartCallback(options & 2);
    size_t handedOut = 0;
    for (size_t pos = 0; pos < size; pos += block) {
        const size_t n = size - pos < block ? size - pos : block;
        CDataPackage package(static_cast<uint32_t>(n), data + pos, 0, static_cast<uint32_t>(n));
        int rv = parser.Parse(package);
        if (rv != 0 && rv != RV_ERROR_PARTIAL_DATA)
            break;
        if (rv == 0 && (parser.IsFinished() || parser.GetPartCallback())) {
            CDataPackage* content = nullptr;
            if (parser.GetContent(content) == 0 && content) {
                handedOut += parser.GetPartCallback() ? content->GetPackageLength() : 0;
                if (!parser.GetPartCallback() && content->GetPackageLength() > size)
                    abort();
                content->DestroyPackage();
            }
        }
        if (parser.IsFinished()) {
            parser.Reset();
        }
    }
    if (parser.FinishAtClose()) {
        CDataPackage* content = nullptr;
        if (parser.GetContent(content) == 0 && content)
            content->DestroyPackage();
    }
    if (handedOut > size)
        abort();
    return 0;
}
