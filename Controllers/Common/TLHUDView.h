#pragma once

#include "os/ui/ProgressHUD.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace os {
class Error;
class View;
class Window;
}  // namespace os

// The app-wide HUD: a loading spinner, text toasts, toasts with an info,
// success or error icon, a status with a spinner, and a plain activity
// indicator inside any view. One HUD is visible per window: showing a new
// one hides the one there at once. A message stays for its duration
// (displayDurationForString) and then runs its dismiss block.
//
// The login-expired text never shows as a toast (except as a success
// message): it becomes an alert whose "确定" logs the user out and brings
// up the login page.
//
// Main thread only.
class TLHUDView : public os::ProgressHUDDelegate {
public:
    using DismissBlock = std::function<void()>;

    // The tag of the plain activity indicator.
    static constexpr int kNativeLoadingTag = 4444;

    static TLHUDView* sharedInstance();
    // Tests: hides what the singleton shows and forgets its state.
    static void resetSharedInstance();

    // The loading HUD (one at a time) and its dismissal.
    static void showLoading();
    static void dismiss();
    // A grey activity indicator filling `view`, and its removal.
    static void showNativeLoading(os::View* view);
    static void dismissNativeLoading(os::View* view);

    void showText(const QString& text, DismissBlock dismissBlock = {});
    void showWithStatus(const QString& text, DismissBlock dismissBlock = {});
    void showInfoMessage(const QString& text, DismissBlock dismissBlock = {});
    void showSuccessMessage(const QString& text, DismissBlock dismissBlock = {});
    void showErrorMessage(const QString& text, DismissBlock dismissBlock = {});
    // The error's user-info "message", else its localised description, as a text toast.
    void showError(const os::Error& error, DismissBlock dismissBlock = {});
    // The icon form with a view of the caller's (the HUD takes it).
    void customView(os::View* view, const QString& message, DismissBlock dismissBlock = {});

    // Seconds a text stays: length x 0.06 + 0.5, within 1 and 5.
    double displayDurationForString(const QString& text) const;
    // True when `text` is the login-expired text; the alert is then shown.
    bool isLoginInfoInvalid(const QString& text);

    // A new HUD, configured, shown on the chosen window.
    os::ProgressHUD* hudView();
    void hudWasHidden(os::ProgressHUD* hud) override;

    // The loading HUD, null when none is shown.
    os::ProgressHUD* hud() const { return m_hud; }
    // The dismiss block of the message shown last (run and cleared when a HUD goes).
    const DismissBlock& dismissBlock() const { return m_dismissBlock; }
    void setDismissBlock(DismissBlock block) { m_dismissBlock = std::move(block); }
    bool hasDismissBlock() const { return static_cast<bool>(m_dismissBlock); }

    // The window HUDs go on: the front-most visible window of the normal
    // level on the main screen, else the key window.
    static os::Window* chooseWindow();

private:
    TLHUDView() = default;
    os::ProgressHUD* showMessage(const QString& text, DismissBlock dismissBlock);
    void hideAfterDuration(os::ProgressHUD* hud, const QString& text);
    void showIconMessage(const QString& imageName, const QString& text, DismissBlock dismissBlock);

    QPointer<os::ProgressHUD> m_hud;
    DismissBlock m_dismissBlock;
};
