// Arbitrary server bytes through the chunk reader and the message decoders,
// in arrivals of varying sizes; chunk sizes the input announces are taken
// when the session would take them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "logwrapper.h"
#include "rtmpchunkreader.h"

namespace {

class FuzzHandler : public IRtmpChunkHandler {
public:
    CRtmpChunkReader* m_reader = nullptr;

    int HandleData(CDataPackage& inBody, const CRtmpHeader&) override
    {
        m_bytes += inBody.GetPackageLength();
        return RV_OK;
    }
    int HandlePdu(CRtmpPduBase* inPdu, const CRtmpHeader&) override
    {
        if (inPdu && inPdu->GetType() == RTMP_MSG_CHUNK_SIZE) {
            uint32_t size = static_cast<CRtmpChunkSize*>(inPdu)->GetChunkSize();
            if (size == 0 || size > 0x7FFFFFFFu)
                return RV_ERROR_FAILURE;
            m_reader->SetChunkSize(size);
        }
        return RV_OK;
    }
    bool IsClosed() const override { return false; }

private:
    size_t m_bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        CLogWrapper::Instance()->SetLevel(0);
        CLogWrapper::Instance()->SetSink([](int, const char*) {});
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    // The first byte chooses the arrival size.
    size_t step = 1 + data[0] % 64;
    FuzzHandler handler;
    CRtmpChunkReader reader(&handler, &handler);
    handler.m_reader = &reader;
    for (size_t offset = 1; offset < size; offset += step) {
        size_t length = std::min(step, size - offset);
        CDataPackage arrival(static_cast<uint32_t>(length), data + offset, 0, static_cast<uint32_t>(length));
        reader.AppendReceived(arrival);
        int rv = reader.ParsePackage();
        reader.ReleaseEmptyBuffer();
        if (rv != RV_OK && rv != RV_ERROR_PARTIAL_DATA)
            break;  // the session closes here
    }
    return 0;
}
