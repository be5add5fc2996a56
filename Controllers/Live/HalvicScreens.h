#pragma once

#include "os/foundation/Error.h"
#include "os/ui/ViewController.h"

#include <QString>
#include <QVariantMap>

#include <variant>

// The Halvic classroom's screens come from the Halvic module
// (Controllers/Live/HalvicScreensModule.cpp: the screens, the Halvic SDK and
// its native core with their codecs and OpenAL), opened when the first one
// is made, not when the program starts. Its entry points:
//   os::ViewController* tl_halvic_live_screen(const QVariantMap& liveParams)
//   os::ViewController* tl_halvic_vod_screen(const QVariantMap& vodParams)
inline const QString kHalvicModuleName = QStringLiteral("libtl_halvic.so");

// The live-class screen for a ticket's "extra" (TLHVPLiveController), owned
// by the caller; or why it cannot be made (os::kModuleErrorDomain). Main thread.
std::variant<os::ViewController*, os::Error> makeHalvicLiveScreen(const QVariantMap& liveParams);
// The recorded-class screen for a replay's "extra" (TLHVPVodController).
std::variant<os::ViewController*, os::Error> makeHalvicVodScreen(const QVariantMap& vodParams);
