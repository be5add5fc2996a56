// The entry points of the Halvic module (Controllers/Live/HalvicScreens.h).
#include "Controllers/Live/TLHVPLiveController.h"
#include "Controllers/Live/TLHVPVodController.h"

// C linkage keeps the name unmangled and default visibility exports it, so a lookup by the plain
// string finds it. The caller owns the returned screen.
extern "C" __attribute__((visibility("default"))) os::ViewController* tl_halvic_live_screen(
    const QVariantMap& liveParams) {
    return new TLHVPLiveController(liveParams);
}

extern "C" __attribute__((visibility("default"))) os::ViewController* tl_halvic_vod_screen(
    const QVariantMap& vodParams) {
    return new TLHVPVodController(vodParams);
}
