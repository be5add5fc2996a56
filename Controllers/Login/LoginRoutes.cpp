/*
 * Connects the login module's QR scanner and share panel to the shared route table, so that
 * callers reach them through LoginRoutes. installLoginRoutes() fills a whole table and then
 * installs it in one step.
 */
#include "Controllers/Login/LoginRoutes.h"

#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Login/TLQRCodeViewController.h"
#include "Controllers/Login/TLSocialSDK.h"

namespace {

os::ViewController* makeQRScanner(LoginRoutes::QRScanBlocks blocks) {
    auto* scanner = new TLQRCodeViewController;
    // A block the caller left empty is not set on the scanner, so no wrapper can end up calling an
    // empty function. The same holds for the two below.
    if (blocks.scanned) {
        scanner->setTLQRCodeSuncessBlock(
            [scanned = std::move(blocks.scanned)](TLQRCodeViewController* page, const QString& text) {
                scanned(page, text);
            });
    }
    if (blocks.failed) {
        scanner->setTLQRCodeFailBlock(
            [failed = std::move(blocks.failed)](TLQRCodeViewController* page) { failed(page); });
    }
    if (blocks.cancelled) {
        scanner->setTLQRCodeCancleBlock(
            [cancelled = std::move(blocks.cancelled)](TLQRCodeViewController* page) { cancelled(page); });
    }
    return scanner;
}

}  // namespace

void installLoginRoutes() {
    LoginRoutes routes;
    routes.makeQRScanner = makeQRScanner;
    routes.showShare = [](os::ViewController* controller, const QVariantList& items) {
        TLSocialSDK::sharedClient()->showShareActivityViewIn(controller, items);
    };
    LoginRoutes::install(std::move(routes));
}
