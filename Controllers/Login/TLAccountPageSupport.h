#pragma once

#include "os/foundation/Error.h"
#include "os/ui/View.h"

#include <QString>

namespace os {
class Button;
class Label;
class NavigationController;
class TextField;
class ViewController;
}  // namespace os
class TLMLoginViewController;

// What the registration and recovery pages share: the page background
// that ends editing, the white navigation bar, the half-clear disabled
// button and the way back to the login page at the root of their stack.
namespace TLAccountPage {

// The page title of a flow: "账号注册" (0), "找回密码" (1), "完善信息" (2).
QString titleOfType(int type);

// The pages' root view: a touch outside the fields ends editing.
class BackgroundView : public os::View {
    Q_OBJECT
public:
    using os::View::View;
    void touchesBegan(const std::vector<os::Touch>& touches) override;
};

// A page's white root view, laid out for the screen, with the flow's large
// title label at the top of the page's 30-point-margin column.
struct PageLayout {
    BackgroundView* root;
    os::Label* titleLabel;
    double margin;
    double column;
};
PageLayout installPageView(os::ViewController* page);

// The account flows' orange action button.
os::Button* makeActionButton(os::View* parent, const QString& title, const os::Rect& frame);
// A text field of the account flows over a hairline, with a clear button
// while editing.
os::TextField* makeUnderlinedField(os::View* parent, const os::Rect& frame);
// White bar, tint RGB 113, 119, 125, no shadow line.
void configNavigationBar(os::ViewController* page);
// Enabled: takes touches, drawn (with its title) at alpha 1.0; else 0.6.
void setButtonEnabled(os::Button* button, bool enabled);
// The login page at the root of the page's stack, or null.
TLMLoginViewController* loginPage(os::ViewController* page);
// The server's "message" of a failed request, else the error's description.
QString errorMessage(const os::Error& error);
// Whether the school takes passwords XXTEA-encrypted: from server version
// 7.3.6 on, and when no version is stored; older ones read the clear field.
bool schoolTakesEncryptedPassword();
// Passwords of the account flows have 5 to 20 UTF-16 units; otherwise the
// HUD shows the rule and this answers false.
bool checkPasswordLength(const QString& password);

}  // namespace TLAccountPage
