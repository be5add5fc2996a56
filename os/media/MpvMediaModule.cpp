// The entry point of the libmpv player's module (os/media/MediaPlayerModule.h).
#include "os/media/MpvMediaPlayer.h"

extern "C" __attribute__((visibility("default"))) os::MediaPlayerFactory* tl_media_mpv_factory() {
    static os::MpvMediaPlayerFactory factory;
    return &factory;
}
