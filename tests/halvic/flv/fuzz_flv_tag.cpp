// Feeds arbitrary bytes to the FLV tag decoder and to the file reader over
// memory: every declared size must be checked against the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "flvreader.h"
#include "logwrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CLogWrapper::Instance()->SetSink([](int, const char*) {});
        return true;
    }();
    (void)quiet;
    const uint32_t length = static_cast<uint32_t>(size);

    // Tags straight from a stream.
    {
        CDataPackage package(length, data, 0, length);
        CFlashStream stream(&package, false);
        while (!stream.IsEnd()) {
            const uint32_t before = stream.GetLength();
            CSmartPointer<CUCFlvTag> tag(new CUCFlvTag);
            const int rv = tag->Decode(stream, false);
            if (rv == RV_OK && tag->GetData() && tag->GetData()->GetPackageLength() != tag->GetDataSize())
                abort();
            if (rv != RV_OK && rv != RV_ERROR_FAILURE)
                break;
            if (stream.GetLength() == before)
                break;
        }
    }

    // The same bytes as a file in memory, with and without the service block.
    CDataPackage package(length, data, 0, length);
    CFlvReader reader;
    if (reader.OpenMemory(&package) != RV_OK)
        return 0;
    CFlvFileHeader header;
    if (reader.ReadHeader(header) != RV_OK)
        return 0;
    for (int i = 0; i < 10000; ++i) {
        CSmartPointer<CUCFlvTag> tag;
        const int rv = reader.GetNextTag(tag);
        if (rv == RV_OK && tag) {
            uint32_t offset = 0;
            CSmartPointer<CUCFlvTag> back;
            if ((i & 7) == 0)
                reader.GetRTag(back, offset);
            continue;
        }
        if (rv != RV_ERROR_FAILURE || reader.IsEof())
            break;
    }
    return 0;
}
