#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <functional>

// The school entry's pages.
struct EnterRoutes : TLPageRouter::Table<EnterRoutes> {
    // The school entry page, owned by the caller.
    std::function<os::ViewController*()> makeSchoolEntry;

    // Pushes the school entry onto `navigation` (animated).
    static void pushSchoolEntry(os::NavigationController* navigation);
};
