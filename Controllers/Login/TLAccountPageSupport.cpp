/*
 * Supplies the common look and the small decisions of the account pages as free functions that
 * keep no state of their own. A page first gets its root view and measures from installPageView(),
 * then places fields and buttons inside the returned column. The remaining helpers find the login
 * page, choose the error text and decide on passwords.
 */
#include "Controllers/Login/TLAccountPageSupport.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Helpers/TLTools.h"
#include "os/foundation/UserDefaults.h"
#include "os/foundation/Version.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

namespace TLAccountPage {

QString titleOfType(int type) {
    switch (type) {
    case 1:
        return QStringLiteral("找回密码");
    case 2:
        return QStringLiteral("完善信息");
    // Registration is also the answer for any type other than 1 and 2.
    default:
        return QStringLiteral("账号注册");
    }
}

void BackgroundView::touchesBegan(const std::vector<os::Touch>& touches) {
    // Ends editing for whichever field under this view has the keyboard, then passes the touch on
    // so that the normal handling still runs.
    os::Keyboard::endEditing(this);
    os::View::touchesBegan(touches);
}

// Replaces the page's view, so call it before adding controls; those added earlier would stay on
// the old view. On a screen 375 wide the column is 375 - 2 * 30 = 315.
PageLayout installPageView(os::ViewController* page) {
    const os::Rect screen = os::Screen::main().bounds();
    auto* root = new BackgroundView(os::Rect(0, 0, screen.width(), screen.height()));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->setBackgroundColor(os::white());
    page->setView(root);
    const double margin = 30;
    const double column = screen.width() - 2 * margin;

    auto* title = new os::Label(os::Rect(margin, 30, column, 30));
    title->setFont(os::systemFont(24, os::FontWeight::Medium));
    title->setTextColor(os::rgb(43, 51, 59));
    root->addSubview(title);
    return PageLayout{root, title, margin, column};
}

os::Button* makeActionButton(os::View* parent, const QString& title, const os::Rect& frame) {
    auto* button = new os::Button(os::ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(os::white());
    button->titleLabel()->setFont(os::systemFont(17));
    button->setBackgroundColor(os::rgb(255, 114, 0));
    button->setCornerRadius(4);
    button->setMasksToBounds(true);
    parent->addSubview(button);
    return button;
}

os::TextField* makeUnderlinedField(os::View* parent, const os::Rect& frame) {
    auto* field = new os::TextField(frame);
    field->setFont(os::systemFont(15));
    field->setTextColor(os::rgb(43, 51, 59));
    field->setClearButtonMode(os::TextFieldViewMode::WhileEditing);
    parent->addSubview(field);
    // The line is a sibling of the field and starts at its lower edge: a field at y 100 with
    // height 44 has it at 144. Moving or hiding the field later does not take the line along.
    auto* line = new os::View(os::Rect(frame.x(), frame.maxY(), frame.width(), 0.5));
    line->setBackgroundColor(os::rgb(216, 216, 216));
    parent->addSubview(line);
    return field;
}

void configNavigationBar(os::ViewController* page) {
    os::NavigationController* navigation = page ? page->navigationController() : nullptr;
    if (!navigation)
        return;
    os::NavigationBar* bar = navigation->navigationBar();
    bar->setBarTintColor(os::white());
    bar->setTintColor(os::rgb(113, 119, 125));
    bar->setShadowImage(os::Image());
    bar->setShadowHidden(true);
}

void setButtonEnabled(os::Button* button, bool enabled) {
    if (!button)
        return;
    button->setEnabled(enabled);
    button->setAlpha(enabled ? 1.0 : 0.6);
    button->titleLabel()->setAlpha(enabled ? 1.0 : 0.6);
}

TLMLoginViewController* loginPage(os::ViewController* page) {
    os::NavigationController* navigation = page ? page->navigationController() : nullptr;
    if (!navigation || navigation->viewControllers().isEmpty())
        return nullptr;
    // The cast gives null when the stack begins with some other page, so callers must check the
    // result.
    return qobject_cast<TLMLoginViewController*>(navigation->viewControllers().first());
}

QString errorMessage(const os::Error& error) {
    // A missing or empty "message" falls back to the description, so the user does not get a blank
    // text.
    const QString message = error.userInfo().value(QStringLiteral("message")).toString();
    return message.isEmpty() ? error.localizedDescription() : message;
}

bool schoolTakesEncryptedPassword() {
    const QString version = os::UserDefaults::standard().string(TLTools::kSiteVersionKey);
    // The empty case is tested first, so an unknown version counts as a new one; "7.3.6" itself
    // compares as 0 and is included.
    return version.isEmpty() || os::compareVersions(version, QStringLiteral("7.3.6")) >= 0;
}

bool checkPasswordLength(const QString& password) {
    // Both ends are allowed. size() counts UTF-16 units, so a character outside the basic plane,
    // such as most emoji, counts as two, and three of them already pass as 6.
    if (password.size() >= 5 && password.size() <= 20)
        return true;
    TLHUDView::sharedInstance()->showText(QStringLiteral("密码是由5-20位数字、字母、符号组成"));
    return false;
}

}  // namespace TLAccountPage
