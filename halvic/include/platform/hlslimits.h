// What the HLS readers take of a server: the live player's playlist and the
// recorded lecture's alike.
#ifndef HALVIC_PLATFORM_HLSLIMITS_H
#define HALVIC_PLATFORM_HLSLIMITS_H

#include <cstddef>

// A live window or a lecture lists far fewer segments; a playlist larger
// than this is refused (a server could otherwise grow it without end).
constexpr size_t kMaxHlsPlaylistBytes = 4u << 20;

#endif
