#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>

#include <functional>

// The Lumbrix live class of a provider access token and its recorded class
// of a playback id, as the live lesson page opens them.
struct LumbrixRoutes : TLPageRouter::Table<LumbrixRoutes> {
    std::function<os::ViewController*(const QString& token)> makeLumbrixLive;
    std::function<os::ViewController*(const QString& playbackId)> makeLumbrixPlayback;

    // Push the class with the bottom bar hidden (animated).
    static void pushLumbrixLive(os::NavigationController* navigation, const QString& token);
    static void pushLumbrixPlayback(os::NavigationController* navigation, const QString& playbackId);
};
