/*
 * Makes the error for a route nobody installed and pushes pages with the bottom bar hidden.
 */
#include "Controllers/Common/TLPageRouter.h"

#include "os/ui/NavigationController.h"

os::Error TLPageRouter::noRouteError(const QString& description) {
    return os::Error(QStringLiteral("TLPageRouter"), kTLPageRouterNoRouteError,
                     {{os::kLocalizedDescriptionKey, description}});
}

void TLPageRouter::pushHidingBottomBar(os::NavigationController* navigation, os::ViewController* page) {
    if (!page)
        return;
    // Set before the push, since the navigation controller consults it while pushing.
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}
