// A live HLS playlist and an AAC packet as a hostile server could send them:
// the playlist parser and the cutting of the packet into ADTS frames.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "datapackage.h"
#include "hlsplaylist.h"
#include "pullhlsstream.h"

namespace {

class FuzzOwner : public IPullHlsStreamOwner {
public:
    int GetAudioQueueLength() override { return 0; }
    bool IsSpeaker() override { return false; }
    bool IsAudioFlowing() override { return false; }
    void PlayAV(int, CDataPackage&, uint32_t, bool) override {}
    void HandleAudioData(CDataPackage&, uint32_t) override {}
    uint32_t GetSessionId() override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    const std::string body(reinterpret_cast<const char*>(inData), inSize);
    const HlsPlaylist playlist = ParseHlsPlaylist(body);
    (void)HlsPollIntervalMs(playlist.targetDuration);

    static FuzzOwner owner;
    static PullHlsStream puller(owner, 0);
    int64_t start = 0;
    int64_t duration = 0;
    if (inSize >= 16) {
        std::memcpy(&start, inData, 8);
        std::memcpy(&duration, inData + 8, 8);
    }
    CTsTagList frames;
    puller.GetAudioPackage(inData, static_cast<uint32_t>(inSize), start / 2, duration / 2, frames);
    uint64_t total = 0;
    for (const auto& frame : frames)
        total += frame->GetLength();
    if (total > inSize)
        __builtin_trap();
    return 0;
}
