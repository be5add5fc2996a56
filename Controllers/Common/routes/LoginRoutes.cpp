/*
 * Opens the QR scanner and the share panel through the installed routes.
 */
#include "Controllers/Common/routes/LoginRoutes.h"

#include "os/ui/NavigationController.h"

void LoginRoutes::pushQRScanner(os::NavigationController* navigation, QRScanBlocks blocks) {
    if (navigation && installed().makeQRScanner)
        navigation->pushViewController(installed().makeQRScanner(std::move(blocks)), true);
}

// The installed route does the showing itself, so nothing is pushed here; without a controller or
// route the call does nothing.
void LoginRoutes::showSharePanel(os::ViewController* controller, const QVariantList& items) {
    if (controller && installed().showShare)
        installed().showShare(controller, items);
}
