#pragma once

#include "os/foundation/Error.h"
#include "os/media/MediaPlayer.h"

#include <QString>

#include <memory>
#include <variant>

namespace os {

// The module that carries the libmpv player (os/media/MpvMediaPlayer.h) and
// its entry point: `MediaPlayerFactory* tl_media_mpv_factory()`, the
// module's own factory of libmpv players with the default outputs. libmpv
// and the many libraries under it are loaded with it, when the first player
// is made, not when the program starts.
inline const QString kMpvMediaModuleName = QStringLiteral("libtl_media_mpv.so");
inline constexpr const char* kMpvMediaModuleEntry = "tl_media_mpv_factory";

// The libmpv players' factory from the module, loading it on the first call;
// or why it cannot be had (kModuleErrorDomain). Main thread only.
std::variant<MediaPlayerFactory*, Error> mpvMediaPlayerFactory();

// The process's default factory: libmpv players from the module. When the
// module cannot be loaded, each player it makes fails its first load() with
// MediaPlayerErrorStartFailed, saying why, as a player whose engine does not
// start does.
class ModuleMediaPlayerFactory : public MediaPlayerFactory {
public:
    std::unique_ptr<MediaPlayer> makePlayer() override;
};

}  // namespace os
