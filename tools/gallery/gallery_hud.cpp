/*
 * Registers seven entries showing a progress HUD over a pale host view the size of the main
 * screen. One helper builds the host, applies the shared styling and then sets the mode and text,
 * so the entries differ only in mode, text and icon. Each call makes its own host and HUD, and the
 * host is what the gallery receives.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"

namespace {

// A HUD configured as the app's HUD configures it, over a pale screen.
gallery::Built hud(os::ProgressHUD::Mode mode, const QString& text, const QString& icon = {}) {
    auto* host = new os::View(os::Screen::main().bounds());
    host->setBackgroundColor(os::rgb(246, 246, 246));
    os::ProgressHUD* shown = os::ProgressHUD::showHUDAddedTo(host, false);
    shown->setMargin(15);
    // Text alone gets wider side margins, 25 against 15 for the spinner and icon modes.
    shown->setHorizontalMargin(mode == os::ProgressHUD::Mode::Text ? 25 : 15);
    // A negative y lifts the HUD 84 points above its usual place.
    shown->setOffset({0, -84});
    shown->setMinSize({45, 45});
    shown->setLabelFont(os::systemFont(15, os::FontWeight::Medium));
    // Zero means no line limit, which the long text entry needs in order to wrap.
    shown->setLabelNumberOfLines(0);
    shown->setContentColor(os::white());
    shown->setBezelStyle(os::ProgressHUD::BezelStyle::Solid);
    shown->setBezelColor(os::black(0.8));
    // Only the icon entries pass a name; the others skip the custom view. Template rendering draws
    // the icon in a tint instead of its own colours.
    if (!icon.isEmpty())
        shown->setCustomView(
            new os::ImageView(os::Image::named(icon).withRenderingMode(os::Image::RenderingMode::AlwaysTemplate)));
    shown->setMode(mode);
    shown->setLabelText(text);
    return gallery::of(host);
}

const bool textRegistered = gallery::add(QStringLiteral("hud/text"), [] {
    return hud(os::ProgressHUD::Mode::Text, QStringLiteral("网络不可用"));
});
const bool longTextRegistered = gallery::add(QStringLiteral("hud/text-long"), [] {
    return hud(os::ProgressHUD::Mode::Text,
               QStringLiteral("您的账号已在其他设备登录，如非本人操作请及时修改密码，以免造成损失"));
});
const bool loadingRegistered = gallery::add(QStringLiteral("hud/loading"), [] {
    return hud(os::ProgressHUD::Mode::Indeterminate, QString());
});
const bool statusRegistered = gallery::add(QStringLiteral("hud/status"), [] {
    return hud(os::ProgressHUD::Mode::Indeterminate, QStringLiteral("正在上传"));
});
const bool successRegistered = gallery::add(QStringLiteral("hud/success"), [] {
    return hud(os::ProgressHUD::Mode::CustomView, QStringLiteral("收藏成功"), QStringLiteral("success"));
});
const bool errorRegistered = gallery::add(QStringLiteral("hud/error"), [] {
    return hud(os::ProgressHUD::Mode::CustomView, QStringLiteral("加载失败"), QStringLiteral("error"));
});
const bool infoRegistered = gallery::add(QStringLiteral("hud/info"), [] {
    return hud(os::ProgressHUD::Mode::CustomView, QStringLiteral("请先登录"), QStringLiteral("info"));
});

}  // namespace
