#pragma once

#include "os/ui/Button.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class TLUserData;

// The app's one login screen: an account and password login against the
// school, the QQ, WeChat and Weibo logins bound at the school, and the way
// to school entry by QR code, school choice, registration and password
// recovery. Callers present it as the root of its own navigation
// container; it closes itself on success, and the login bookkeeping
// (TLTools::userLoginActionWithUserData) then stores the user and token and
// posts "UserLogin" with the user.
//
// Main thread only.
class TLMLoginViewController : public os::ViewController {
    Q_OBJECT
public:
    TLMLoginViewController();
    ~TLMLoginViewController() override;

    // Outlets (views owned by the view tree; null before the view loads).
    os::TextField* nameTextField() const { return m_nameTextField; }
    os::TextField* passwordTextField() const { return m_passwordTextField; }
    os::Button* loginButton() const { return m_loginButton; }
    os::Button* registButton() const { return m_registButton; }
    os::Button* forgetPasswordButton() const { return m_forgetPasswordButton; }
    os::View* chooseSchoolButton() const { return m_chooseSchoolButton; }
    // Null once removed (WeChat is not installed).
    os::Button* wechatLoginButton() const { return m_wechatLoginButton; }
    // The hairlines' heights: one device pixel.
    const os::LayoutConstraintPtr& nameLineHeightConstraint() const { return m_nameLineHeightConstraint; }
    const os::LayoutConstraintPtr& passwordLineHeightConstraint() const { return m_passwordLineHeightConstraint; }
    const os::LayoutConstraintPtr& separateLineHeightConstraintL() const { return m_separateLineHeightConstraintL; }
    const os::LayoutConstraintPtr& separateLineHeightConstraintR() const { return m_separateLineHeightConstraintR; }
    // The buttons wired to QRScan, tencentLogin and weiboLogin.
    os::Button* qrButton() const { return m_qrButton; }
    os::Button* qqLoginButton() const { return m_qqLoginButton; }
    os::Button* weiboLoginButton() const { return m_weiboLoginButton; }

    // An account to pre-fill (registration and recovery hand one back):
    // written into the account field, and the password field takes the
    // focus. The login button's state is left as it is.
    const QString& accountString() const { return m_accountString; }
    void setAccountString(const QString& accountString);
    // The application's status-bar style when the page appeared; closing
    // puts it back.
    os::StatusBarStyle previousStatusBarStyle() const { return m_previousStatusBarStyle; }

    // The navigation bar's close item: closes without a login.
    void closeLogin();
    // Dismisses the page's navigation stack, animated, and puts the status
    // bar's style back; `completion` runs once the page has gone.
    void closeLoginCompletion(std::function<void()> completion);

    // The account login with the two fields as typed.
    void loginButtonClick();
    // School entry by QR code: pushes the scanner.
    void QRScan();
    // Outside logins: the platform's profile is bound at the school.
    void tencentLogin(os::Button* sender = nullptr);
    void weChatLogin(os::Button* sender = nullptr);
    void weiboLogin(os::Button* sender = nullptr);
    // Binds an outside identity {"type", "id", "name", "avatar"} (empty:
    // the platform delivered no user data).
    void bindOpenLoginWithUserInfo(const QVariantMap& userInfo);
    // Pushes the school entry screen.
    void chooseSchoolButtonClick();
    // Push password recovery and registration (the actions of the outlets
    // of the same name).
    void forgetPasswordButton(os::Button* sender);
    void registButton(os::Button* sender);

    // Every editing change of either field: the login button's state.
    void textFieldDidChange(os::TextField* textField);
    // Return: the account field hands the focus on, the password field logs
    // in when both fields hold text.
    bool textFieldShouldReturn(os::TextField* textField);

    // View life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    void configNavigation();
    void configLoginView();
    void layoutOtherLoginButtons();
    void updateLoginButtonState();
    // Closes the page, then runs the login bookkeeping for the user.
    void finishLogin(std::shared_ptr<TLUserData> user, const QString& token);
    void pushEnterAccount(int type, std::shared_ptr<TLUserData> user = nullptr);

    QPointer<os::TextField> m_nameTextField;
    QPointer<os::TextField> m_passwordTextField;
    QPointer<os::Button> m_loginButton;
    QPointer<os::Button> m_registButton;
    QPointer<os::Button> m_forgetPasswordButton;
    QPointer<os::View> m_chooseSchoolButton;
    QPointer<os::Button> m_wechatLoginButton;
    QPointer<os::Button> m_qrButton;
    QPointer<os::Button> m_qqLoginButton;
    QPointer<os::Button> m_weiboLoginButton;
    os::LayoutConstraintPtr m_nameLineHeightConstraint;
    os::LayoutConstraintPtr m_passwordLineHeightConstraint;
    os::LayoutConstraintPtr m_separateLineHeightConstraintL;
    os::LayoutConstraintPtr m_separateLineHeightConstraintR;

    QString m_accountString;
    os::StatusBarStyle m_previousStatusBarStyle = os::StatusBarStyle::Default;
};
