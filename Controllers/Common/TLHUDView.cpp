#include "Controllers/Common/TLHUDView.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLTools.h"
#include "os/foundation/Error.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/AlertController.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include <QDebug>

#include <algorithm>

namespace {

// The text of the server's error code 5 (login expired or used elsewhere).
const QString kLoginExpiredText = QStringLiteral("登录信息失效或已在别处登录，请重新登录");
const QString kLoginFirstText = QStringLiteral("请先登录");
const QString kConfirmTitle = QStringLiteral("确定");

TLHUDView*& instanceSlot() {
    static TLHUDView* instance = nullptr;
    return instance;
}

// The controller an alert can be presented from: the root controller, or
// what it presents on top (a controller that presents already refuses).
}  // namespace

TLHUDView* TLHUDView::sharedInstance() {
    TLHUDView*& instance = instanceSlot();
    if (!instance)
        instance = new TLHUDView;  // lives for the process
    return instance;
}

void TLHUDView::resetSharedInstance() {
    TLHUDView* hud = sharedInstance();
    hud->m_hud = nullptr;
    hud->m_dismissBlock = nullptr;
}

os::Window* TLHUDView::chooseWindow() {
    // Front to back; every window is on the one main screen here.
    const QList<os::Window*> windows = os::Window::allWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        os::Window* window = *it;
        if (!window->hidden() && window->alpha() > 0 && window->windowLevel() == os::kWindowLevelNormal)
            return window;
    }
    return os::Window::keyWindow();
}

os::ProgressHUD* TLHUDView::hudView() {
    os::Window* window = chooseWindow();
    if (!window)
        return nullptr;
    // One HUD per window: the one there goes at once (its block runs).
    os::ProgressHUD::hideHUDForView(window, false);
    os::ProgressHUD* hud = os::ProgressHUD::showHUDAddedTo(window, true);
    hud->setMargin(15);
    hud->setHorizontalMargin(15);
    hud->setOffset({0, -84});
    hud->setMinSize({45, 45});
    hud->setLabelFont(os::systemFont(15, os::FontWeight::Medium));
    hud->setLabelNumberOfLines(0);
    hud->setContentColor(os::rgbF(1, 1, 1, 1));
    hud->setBezelStyle(os::ProgressHUD::BezelStyle::Solid);
    hud->setBezelColor(os::black(0.8));
    hud->setDelegate(this);
    return hud;
}

void TLHUDView::hudWasHidden(os::ProgressHUD* hud) {
    if (hud == m_hud)
        m_hud = nullptr;
    DismissBlock block = std::move(m_dismissBlock);
    m_dismissBlock = nullptr;
    if (block)
        block();
}

double TLHUDView::displayDurationForString(const QString& text) const {
    const float length = static_cast<float>(text.size());  // UTF-16 units; a null text is 0
    const double duration = length * 0.06 + 0.5;
    return std::min(std::max(duration, 1.0), 5.0);
}

// --- loading --------------------------------------------------------------------

void TLHUDView::showLoading() {
    TLHUDView* self = sharedInstance();
    if (self->m_hud)
        return;
    os::ProgressHUD* hud = self->hudView();
    if (!hud)
        return;
    hud->setMode(os::ProgressHUD::Mode::Indeterminate);
    hud->setRemoveFromSuperViewOnHide(true);
    self->m_hud = hud;
}

void TLHUDView::dismiss() {
    TLHUDView* self = sharedInstance();
    if (self->m_hud)
        self->m_hud->hideAnimated(true);
}

// --- messages ---------------------------------------------------------------------

os::ProgressHUD* TLHUDView::showMessage(const QString& text, DismissBlock dismissBlock) {
    os::ProgressHUD* hud = hudView();
    if (!hud) {
        // Nowhere to show it: it has gone at once, so its block runs now
        // instead of when some later HUD hides.
        if (dismissBlock)
            dismissBlock();
        return nullptr;
    }
    m_dismissBlock = std::move(dismissBlock);
    hud->setLabelText(text);
    return hud;
}

void TLHUDView::hideAfterDuration(os::ProgressHUD* hud, const QString& text) {
    hud->hideAnimated(true, displayDurationForString(text));
}

void TLHUDView::showText(const QString& text, DismissBlock dismissBlock) {
    if (isLoginInfoInvalid(text))
        return;
    os::ProgressHUD* hud = showMessage(text, std::move(dismissBlock));
    if (!hud)
        return;
    hud->setMode(os::ProgressHUD::Mode::Text);
    hud->setHorizontalMargin(25);
    hideAfterDuration(hud, text);
}

void TLHUDView::showWithStatus(const QString& text, DismissBlock dismissBlock) {
    if (isLoginInfoInvalid(text))
        return;
    os::ProgressHUD* hud = showMessage(text, std::move(dismissBlock));
    if (!hud)
        return;
    hud->setMode(os::ProgressHUD::Mode::Indeterminate);
    hideAfterDuration(hud, text);
}

void TLHUDView::showIconMessage(const QString& imageName, const QString& text, DismissBlock dismissBlock) {
    os::ProgressHUD* hud = showMessage(text, std::move(dismissBlock));
    if (!hud)
        return;
    const os::Image icon = os::Image::named(imageName).withRenderingMode(os::Image::RenderingMode::AlwaysTemplate);
    auto* imageView = new os::ImageView(icon);
    hud->setCustomView(imageView);
    hud->setMode(os::ProgressHUD::Mode::CustomView);
    hideAfterDuration(hud, text);
}

void TLHUDView::showInfoMessage(const QString& text, DismissBlock dismissBlock) {
    if (isLoginInfoInvalid(text))
        return;
    showIconMessage(QStringLiteral("info"), text, std::move(dismissBlock));
}

void TLHUDView::showSuccessMessage(const QString& text, DismissBlock dismissBlock) {
    showIconMessage(QStringLiteral("success"), text, std::move(dismissBlock));
}

void TLHUDView::showErrorMessage(const QString& text, DismissBlock dismissBlock) {
    if (isLoginInfoInvalid(text))
        return;
    showIconMessage(QStringLiteral("error"), text, std::move(dismissBlock));
}

void TLHUDView::showError(const os::Error& error, DismissBlock dismissBlock) {
    const QVariant message = error.userInfo().value(QStringLiteral("message"));
    const QString text = message.isValid() && !message.isNull() ? message.toString() : error.localizedDescription();
    showText(text, std::move(dismissBlock));
}

void TLHUDView::customView(os::View* view, const QString& message, DismissBlock dismissBlock) {
    if (isLoginInfoInvalid(message)) {
        // The view was handed over for the HUD; without one it goes.
        if (view && !view->superview())
            view->deleteLater();
        return;
    }
    os::ProgressHUD* hud = showMessage(message, std::move(dismissBlock));
    if (!hud) {
        if (view && !view->superview())
            view->deleteLater();
        return;
    }
    hud->setCustomView(view);
    hud->setMode(os::ProgressHUD::Mode::CustomView);
    hideAfterDuration(hud, message);
}

// --- the login-expired guard ---------------------------------------------------------

bool TLHUDView::isLoginInfoInvalid(const QString& text) {
    if (text != kLoginExpiredText)
        return false;
    dismiss();
    os::ViewController* host = TLKeyWindowPresentationHost();
    if (!host) {
        qWarning("TLHUDView: no screen to show the login-expired alert on");
        return true;
    }
    TLConfig* config = TLConfig::sharedConfig();
    if (config->userToken().isEmpty()) {
        // A visitor asked for something that needs a login: no login
        // expired, so the alert asks for one.
        os::AlertHelper::showAlertWithTitle(host, QString(), kLoginFirstText, kConfirmTitle, {},
                                            [](int) { TLTools::shouldLoginFirstByPresentingView(true); });
        return true;
    }
    os::AlertHelper::showAlertWithTitle(host, QString(), text, kConfirmTitle, {}, [](int) {
        // Clearing the user and token alone would leave the rest of the
        // session (push binding, IM) behind: log out wholly.
        TLConfig* config = TLConfig::sharedConfig();
        TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
        TLTools::shouldLoginFirstByPresentingView(true);
    });
    return true;
}

// --- the plain activity indicator -------------------------------------------------------

void TLHUDView::showNativeLoading(os::View* view) {
    if (!view)
        return;
    auto* indicator = new os::ActivityIndicator(os::ActivityIndicatorStyle::Gray);
    indicator->setTag(kNativeLoadingTag);
    indicator->setFrame(view->bounds());
    indicator->setBackgroundColor(os::clearColor());
    indicator->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    view->addSubview(indicator);
    indicator->startAnimating();
}

void TLHUDView::dismissNativeLoading(os::View* view) {
    if (!view)
        return;
    if (os::View* indicator = view->viewWithTag(kNativeLoadingTag)) {
        indicator->removeFromSuperview();
        // The caller's own view (tagged by the caller) is taken out, not deleted.
        if (indicator != view)
            indicator->deleteLater();
    }
}
