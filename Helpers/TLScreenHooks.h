#pragma once

#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>

namespace os {
class TabBarController;
class ViewController;
}  // namespace os

// What the shared helpers must show but may not build: the screens lie above
// them. app/ installs the screens' answers at launch; tests install doubles.
// A hook left empty does nothing (a root tab that is not made is reported
// where it is missing).
struct TLScreenHooks {
    using DismissBlock = std::function<void()>;

    // A new root tab controller of the newer or the older screen generation,
    // with the school's splash pages when it is a first entry; the caller owns it.
    std::function<os::TabBarController*(bool newerGeneration, const std::optional<QJsonArray>& splashList)>
        makeRootTab;
    // Presents the login page (in a navigation container) from `host`.
    std::function<void(os::ViewController* host)> presentLoginPage;

    // The app-wide HUD: the loading spinner and its dismissal, a text toast,
    // and a toast with the error icon whose block runs once it is gone.
    std::function<void()> showLoading;
    std::function<void()> dismissHUD;
    std::function<void(const QString& text)> showText;
    std::function<void(const QString& text, DismissBlock dismissBlock)> showErrorMessage;

    // The hooks in force (all empty until something installs them).
    static const TLScreenHooks& installed();
    // Replaces the hooks in force; returns the ones it replaced, so that a
    // test can put them back.
    static TLScreenHooks install(TLScreenHooks hooks);
};

// Calls through the installed hooks; a hook left empty does nothing.
namespace TLScreens {
// Null when no root tab hook is installed.
os::TabBarController* makeRootTab(bool newerGeneration, const std::optional<QJsonArray>& splashList);
void presentLoginPage(os::ViewController* host);
void showLoading();
void dismissHUD();
void showText(const QString& text);
void showErrorMessage(const QString& text, TLScreenHooks::DismissBlock dismissBlock = {});
}  // namespace TLScreens
