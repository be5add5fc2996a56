#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>

#include <functional>

namespace os {
class View;
struct Rect;
}  // namespace os

// The launch's pages: the advertisement and the usage guide.
struct IntroRoutes : TLPageRouter::Table<IntroRoutes> {
    // The launch advertisement over `frame` with the picture at `imageUrl`
    // (empty: none), a view owned by the caller.
    std::function<os::View*(const os::Rect& frame, const QString& imageUrl)> makeAdvertisement;
    // The usage guide, owned by the caller.
    std::function<os::ViewController*()> makeUsageGuide;

    // Pushes the usage guide onto `navigation` (animated).
    static void pushUsageGuide(os::NavigationController* navigation);
};
