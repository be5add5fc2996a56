/*
 * Fills one table of callbacks with the app's concrete screens and hands it to the shared helpers,
 * which call back through it and so need no include of those screens. The forwarding picker and
 * the page routes follow in the same call.
 */
#include "app/AppScreenHooks.h"

#include "Controllers/Chat/TLCPickViewController.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Main/TLTabViewController.h"
#include "Controllers/Main/V9TLTabViewController.h"
#include "Helpers/TLScreenHooks.h"
#include "app/AppPageRoutes.h"
#include "os/ui/NavigationController.h"

namespace {

// A missing splash list and an empty one are different cases: an empty array still goes to the
// constructor that takes a list, and the plain constructor runs for nullopt alone.
os::TabBarController* makeRootTab(bool newerGeneration, const std::optional<QJsonArray>& splashList) {
    if (newerGeneration)
        return splashList ? new TLTabViewController(*splashList) : new TLTabViewController;
    return splashList ? new V9TLTabViewController(*splashList) : new V9TLTabViewController;
}

}  // namespace

void installAppScreenHooks() {
    TLScreenHooks hooks;
    hooks.makeRootTab = makeRootTab;
    hooks.presentLoginPage = [](os::ViewController* host) {
        host->presentViewController(new os::NavigationController(new TLMLoginViewController), true);
    };
    hooks.showLoading = [] { TLHUDView::showLoading(); };
    hooks.dismissHUD = [] { TLHUDView::dismiss(); };
    hooks.showText = [](const QString& text) { TLHUDView::sharedInstance()->showText(text); };
    hooks.showErrorMessage = [](const QString& text, TLScreenHooks::DismissBlock dismissBlock) {
        TLHUDView::sharedInstance()->showErrorMessage(text, std::move(dismissBlock));
    };
    TLScreenHooks::install(std::move(hooks));
    TLCPickViewController::installAsForwardingPicker();
    installAppPageRoutes();
}
