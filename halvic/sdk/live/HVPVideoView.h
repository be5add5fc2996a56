#pragma once

#include "os/ui/View.h"

#include <cstdint>

// The live video view. Placeholder until the live panels land: exactly the
// operations the player sink calls, doing nothing yet.
class HVPVideoView : public os::View {
public:
    using os::View::View;

    virtual void videoStart() {}
    virtual void videoEnd() {}
    // One picture of the core's frame (`size` bytes, `width` x `height`).
    virtual void renderVideo(const uint8_t* data, uint32_t width, uint32_t height, uint32_t size, bool isAs)
    {
        (void)data, (void)width, (void)height, (void)size, (void)isAs;
    }
};
