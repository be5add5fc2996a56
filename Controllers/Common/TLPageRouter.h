#pragma once

#include "os/foundation/Error.h"

#include <QString>

#include <utility>

namespace os {
class NavigationController;
class ViewController;
}  // namespace os

// What the routes between features share. A feature opens another feature's
// page through that feature's routes (routes/<Feature>Routes.h); the target
// feature constructs its own screens and installs the routes to them at
// launch (tests of a single feature install doubles). Asking for a page
// nobody installed does nothing.
struct TLPageRouter {
    // The routes to one feature's pages: `Routes` derives from Table<Routes>.
    template <class Routes>
    struct Table {
        // The routes in force, and their replacement (returns the ones replaced).
        static const Routes& installed() { return inForce(); }
        static Routes install(Routes routes) { return std::exchange(inForce(), std::move(routes)); }

    private:
        static Routes& inForce() {
            static Routes routes;
            return routes;
        }
    };

    // The error code a request nobody installed reports, with `description`
    // as its localized description.
    static constexpr int kTLPageRouterNoRouteError = -1;
    static os::Error noRouteError(const QString& description);

    // Pushes `page` onto `navigation` (animated) with the bottom bar hidden;
    // nothing without a page.
    static void pushHidingBottomBar(os::NavigationController* navigation, os::ViewController* page);
};
