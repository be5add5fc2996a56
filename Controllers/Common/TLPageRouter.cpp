#include "Controllers/Common/TLPageRouter.h"

#include "os/ui/NavigationController.h"

#include <utility>

namespace {

TLPageRouter& routesInForce() {
    static TLPageRouter routes;
    return routes;
}

}  // namespace

const TLPageRouter& TLPageRouter::installed() { return routesInForce(); }

TLPageRouter TLPageRouter::install(TLPageRouter routes) { return std::exchange(routesInForce(), std::move(routes)); }

void TLPageRouter::pushSchoolEntry(os::NavigationController* navigation) {
    if (navigation && installed().makeSchoolEntry)
        navigation->pushViewController(installed().makeSchoolEntry(), true);
}

void TLPageRouter::pushUsageGuide(os::NavigationController* navigation) {
    if (navigation && installed().makeUsageGuide)
        navigation->pushViewController(installed().makeUsageGuide(), true);
}

void TLPageRouter::pushQRScanner(os::NavigationController* navigation, QRScanBlocks blocks) {
    if (navigation && installed().makeQRScanner)
        navigation->pushViewController(installed().makeQRScanner(std::move(blocks)), true);
}

void TLPageRouter::pushWebPage(os::NavigationController* navigation, const QString& address) {
    if (navigation && installed().makeWebPage)
        navigation->pushViewController(installed().makeWebPage(address), true);
}
