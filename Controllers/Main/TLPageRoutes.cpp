#include "Controllers/Main/TLPageRoutes.h"

#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Intro/TLUseGuideViewController.h"
#include "Controllers/Login/TLQRCodeViewController.h"

namespace {

os::ViewController* makeQRScanner(TLPageRouter::QRScanBlocks blocks) {
    auto* scanner = new TLQRCodeViewController;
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

void TLInstallPageRoutes() {
    TLPageRouter routes;
    routes.makeSchoolEntry = []() -> os::ViewController* { return new TLEnterViewController; };
    routes.makeUsageGuide = []() -> os::ViewController* { return new TLUseGuideViewController; };
    routes.makeQRScanner = makeQRScanner;
    TLPageRouter::install(std::move(routes));
}
