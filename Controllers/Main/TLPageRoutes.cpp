#include "Controllers/Main/TLPageRoutes.h"

#include "Controllers/Chat/V9TLChatViewController.h"
#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Intro/TLUseGuideViewController.h"
#include "Controllers/Login/TLQRCodeViewController.h"
#include "Controllers/Login/TLSocialSDK.h"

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
    routes.makeChatRoomPage = [](std::shared_ptr<TLChatRoomData> room) -> os::ViewController* {
        return new V9TLChatViewController(std::move(room));
    };
    routes.showShare = [](os::ViewController* controller, const QVariantList& items) {
        TLSocialSDK::sharedClient()->showShareActivityViewIn(controller, items);
    };
    TLPageRouter::install(std::move(routes));
}
