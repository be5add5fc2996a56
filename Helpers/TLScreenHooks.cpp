/*
 * Holds one process-wide set of screen callbacks and forwards calls to it. Each TLScreens function
 * looks up its hook at the time of the call, so a newly installed set takes effect from the next
 * call.
 */
#include "Helpers/TLScreenHooks.h"

#include <utility>

namespace {

TLScreenHooks& hooksInForce() {
    static TLScreenHooks hooks;
    return hooks;
}

}  // namespace

const TLScreenHooks& TLScreenHooks::installed() { return hooksInForce(); }

// Swaps the whole set without merging: a hook left empty in `hooks` also turns off the one
// installed before.
TLScreenHooks TLScreenHooks::install(TLScreenHooks hooks) { return std::exchange(hooksInForce(), std::move(hooks)); }

namespace TLScreens {

os::TabBarController* makeRootTab(bool newerGeneration, const std::optional<QJsonArray>& splashList) {
    const auto& hook = TLScreenHooks::installed().makeRootTab;
    return hook ? hook(newerGeneration, splashList) : nullptr;
}

void presentLoginPage(os::ViewController* host) {
    if (const auto& hook = TLScreenHooks::installed().presentLoginPage)
        hook(host);
}

void showLoading() {
    if (const auto& hook = TLScreenHooks::installed().showLoading)
        hook();
}

void dismissHUD() {
    if (const auto& hook = TLScreenHooks::installed().dismissHUD)
        hook();
}

void showText(const QString& text) {
    if (const auto& hook = TLScreenHooks::installed().showText)
        hook(text);
}

// Without a hook `dismissBlock` is dropped and never runs.
void showErrorMessage(const QString& text, TLScreenHooks::DismissBlock dismissBlock) {
    if (const auto& hook = TLScreenHooks::installed().showErrorMessage)
        hook(text, std::move(dismissBlock));
}

}  // namespace TLScreens
