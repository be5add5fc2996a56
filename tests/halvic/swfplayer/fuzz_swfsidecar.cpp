// Fuzz target of the page player's sidecar reading: the bytes as the
// sidecar of a small page opened from memory, then steps through whatever
// effects were read (no drawing: that needs a GL context).
#include "swfplayer.h"
#include "swfsidecar.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// An empty SWF 9 page: no frame rectangle bits, 12 frames a second, one
// frame, End.
constexpr unsigned char kPage[] = {'F', 'W', 'S', 9, 15, 0, 0, 0, 0x00, 0x00, 12, 1, 0, 0, 0};

SwfPlayerBase* Player()
{
    static SwfPlayerBase* player = [] {
        // The player traces every operation.
        if (!std::freopen("/dev/null", "w", stdout))
            std::perror("stdout");
        return CreateSwfPlayer();
    }();
    return player;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SwfSidecar sidecar = ParseSwfSidecar(reinterpret_cast<const char*>(data), size);
    (void)sidecar;
    SwfPlayerBase* player = Player();
    const int length = size > 1u << 20 ? 1 << 20 : static_cast<int>(size);
    if (player->OpenFile(kPage, sizeof kPage, data, length, 1) != 1)
        __builtin_trap();
    const int steps = player->GetAnimationCount();
    for (int i = 0; i < steps + 1; ++i)
        player->NextAnimation();
    player->GotoAnimation(steps / 2, true);
    for (int i = 0; i < steps + 1; ++i)
        player->PrevAnimation();
    player->SetAnimationPosition(0.5f);
    player->CloseFile();
    return 0;
}
