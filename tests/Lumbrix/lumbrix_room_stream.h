#pragma once

#include "demo/live/RoomStream.h"

namespace lumbrixtest {

// The room's live stream on nginx-rtmp, started once per test program and
// shared by its tests.
inline demo::RoomStream* sharedRoomStream() {
    static demo::RoomStream* shared = new demo::RoomStream();
    return shared;
}

}  // namespace lumbrixtest
