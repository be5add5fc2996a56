/*
 * Sends an SMS code together with a chosen password to the school, and picks the request and the
 * way out from the page's type. Loading the view builds the fields, starts the resend count-down
 * and leaves the confirm button disabled until both fields hold text. Confirming checks the
 * password length, shows the loading indicator and branches: type 0 goes through TLUserData's
 * registration, the other types through the "users/password" request. Network replies hold the
 * page through a QPointer and drop out if it has been destroyed meanwhile. The count-down timer is
 * shared by the resend, disappearance and destruction paths, which all cancel it through one
 * method.
 */
#include "Controllers/Login/TLPhonePasswordController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UIButton+Extension.h"
#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "Controllers/Login/TLAccountPageSupport.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <QJsonObject>

// The outside account is not an argument: m_userData starts null, so a caller that binds a number
// has to hand it over with setUserData before a request goes out, or the token sent is empty.
TLPhonePasswordController::TLPhonePasswordController(const QString& phoneNumber, const QString& smsToken,
                                                     unsigned type)
    : m_phoneNumber(phoneNumber), m_verifiedToken(smsToken), m_type(type) {
    setTitle(TLAccountPage::titleOfType(type));
}

TLPhonePasswordController* TLPhonePasswordController::initWithPhoneNumber(const QString& phoneNumber,
                                                                          const QString& smsToken, unsigned type) {
    return new TLPhonePasswordController(phoneNumber, smsToken, type);
}

// Covers a page destroyed while its count-down is still running, for instance one that loaded its
// view but never went through viewWillDisappear.
TLPhonePasswordController::~TLPhonePasswordController() { stopCountDown(); }

// ---- Interface ---------------------------------------------------------------------

void TLPhonePasswordController::loadView() {
    // margin is the left edge and column the usable width; the rows below are placed from these
    // two, so they follow the page width that installPageView worked out.
    const auto [root, titleLabel, margin, column] = TLAccountPage::installPageView(this);
    m_titleLabel = titleLabel;
    m_phoneNumberLabel = new os::Label(os::Rect(margin, 66, column, 20));
    m_phoneNumberLabel->setFont(os::systemFont(13));
    m_phoneNumberLabel->setTextColor(os::rgb(113, 119, 125));
    root->addSubview(m_phoneNumberLabel);

    // The field ends at column - 130 and the button starts at column - 120, which leaves a gap of
    // 10 and puts the button's right edge on the column's. The 30-high button sits at 107 to
    // centre it on the 44-high field at 100: 7 above and 7 below.
    m_checkTextField = TLAccountPage::makeUnderlinedField(root, os::Rect(margin, 100, column - 130, 44));
    UITextFieldCustomClearButton::setCustomPlaceholder(m_checkTextField, QStringLiteral("请输入验证码"));
    m_checkButton = new os::Button(os::ButtonType::Custom, os::Rect(margin + column - 120, 107, 120, 30));
    m_checkButton->setTitle(QStringLiteral("重新获取验证码"));
    m_checkButton->setTitleColor(os::rgb(255, 170, 0));
    m_checkButton->titleLabel()->setFont(os::systemFont(13));
    m_checkButton->setContentHorizontalAlignment(os::ContentHorizontalAlignment::Right);
    m_checkButton->addTarget([this](os::Control& sender) { checkButtonClick(qobject_cast<os::Button*>(&sender)); },
                             os::ControlEventTouchUpInside);
    root->addSubview(m_checkButton);

    m_passwordTextField = TLAccountPage::makeUnderlinedField(root, os::Rect(margin, 154, column - 40, 44));
    UITextFieldCustomClearButton::setCustomPlaceholder(m_passwordTextField, QStringLiteral("请设置密码"));
    // Same arrangement as the code row: the field stops 10 short of the button, and 161 is the
    // field's top at 154 plus 7.
    m_secretButton = new os::Button(os::ButtonType::Custom, os::Rect(margin + column - 30, 161, 30, 30));
    m_secretButton->setTitle(QStringLiteral("显示"));
    m_secretButton->setTitle(QStringLiteral("隐藏"), os::ControlStateSelected);
    m_secretButton->setTitleColor(os::rgb(113, 119, 125));
    m_secretButton->titleLabel()->setFont(os::systemFont(12));
    m_secretButton->addTarget(
        [this](os::Control& sender) { passwordShowAndHedden(qobject_cast<os::Button*>(&sender)); },
        os::ControlEventTouchUpInside);
    root->addSubview(m_secretButton);

    m_confirmButton = TLAccountPage::makeActionButton(root, QStringLiteral("确定"), os::Rect(margin, 228, column, 44));
    m_confirmButton->addTarget(
        [this](os::Control& sender) { registerButtonClick(qobject_cast<os::Button*>(&sender)); },
        os::ControlEventTouchUpInside);
}

// Needs the views from loadView: the count-down writes to the resend button, and configTextField
// fills the labels and fields.
void TLPhonePasswordController::viewDidLoad() {
    // The entry page has just had the code sent.
    buttonCountDown();
    configTextField();
}

void TLPhonePasswordController::configTextField() {
    m_titleLabel->setText(TLAccountPage::titleOfType(m_type));

    m_checkTextField->setKeyboardType(os::KeyboardType::NumberPad);
    m_checkTextField->setReturnKeyType(os::ReturnKeyType::Next);
    m_checkTextField->becomeFirstResponder();
    m_passwordTextField->setKeyboardType(os::KeyboardType::EmailAddress);
    m_passwordTextField->setSecureTextEntry(true);
    m_passwordTextField->setReturnKeyType(os::ReturnKeyType::Done);
    // The Return handlers hold the page weakly, so a call after its destruction finds null and
    // does nothing but accept the key.
    QPointer<TLPhonePasswordController> page(this);
    // Both fields report to the same handler, because the confirm button depends on the two texts
    // together.
    for (os::TextField* field : {m_checkTextField.data(), m_passwordTextField.data()})
        field->addTarget([this](os::Control&) { textChange(); }, os::ControlEventEditingChanged);
    m_checkTextField->delegate().shouldReturn = [page] {
        if (page)
            page->m_passwordTextField->becomeFirstResponder();
        return true;
    };
    m_passwordTextField->delegate().shouldReturn = [page] {
        if (page)
            os::Keyboard::endEditing(page->view());
        return true;
    };

    m_phoneNumberLabel->setText(QStringLiteral("验证码已经发送到：%1").arg(m_phoneNumber));
    // Both fields start empty, so the button starts disabled; the first edit that leaves text in
    // both enables it.
    confirmCanClick(false);
}

void TLPhonePasswordController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    TLAccountPage::configNavigationBar(this);
}

void TLPhonePasswordController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    if (os::View* root = viewIfLoaded())
        os::Keyboard::endEditing(root);
    // Nothing opens over this page: going from the screen is leaving it.
    stopCountDown();
}

// Tests for emptiness alone, so a single character in each field is enough to enable the button.
// The password's length is checked later, in registerButtonClick.
void TLPhonePasswordController::textChange() {
    confirmCanClick(!m_checkTextField->text().isEmpty() && !m_passwordTextField->text().isEmpty());
}

void TLPhonePasswordController::confirmCanClick(bool enabled) {
    TLAccountPage::setButtonEnabled(m_confirmButton, enabled);
}

void TLPhonePasswordController::passwordShowAndHedden(os::Button* sender) {
    os::UsageStatistics::current().event(QStringLiteral("setThePasswordForTheEyeButton"));
    os::Button* eye = sender ? sender : m_secretButton.data();
    // Selected means the password is readable. From the initial state, a tap turns selected from
    // false to true, secure entry goes off and the title changes to the selected one; the next tap
    // reverses all three.
    eye->setSelected(!eye->selected());
    m_passwordTextField->setSecureTextEntry(!eye->selected());
}

// ---- Count-down ------------------------------------------------------------------------

void TLPhonePasswordController::buttonCountDown() {
    // Ends a count-down that is still running before the new one starts, so that two timers never
    // drive the same button.
    stopCountDown();
    // The desktop never suspends the app, so the count-down needs no
    // background time to keep running.
    m_countdownTimer = UIButtonExtension::startCountDownWithTime(
        m_checkButton, kCountDownSeconds, QStringLiteral("重新获取验证码"), QStringLiteral("后重新获取"),
        os::rgb(255, 170, 0), os::rgb(189, 194, 198));
}

// Can be called repeatedly or before any count-down has started: a null timer is skipped, and the
// reset makes a second call do nothing.
void TLPhonePasswordController::stopCountDown() {
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    m_countdownTimer.reset();
}

// ---- Re-send ---------------------------------------------------------------------------

void TLPhonePasswordController::checkButtonClick(os::Button*) {
    QPointer<TLPhonePasswordController> page(this);
    // Registration asks for its code through a different request from the other types. Here a
    // reply without an error counts as sent and restarts the count-down; the request further down
    // also reads a status from the reply.
    if (m_type == 0) {
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QStringLiteral("User/smsSend"), QVariantMap{{QStringLiteral("phoneNumber"), m_phoneNumber}},
            TLNetAPIClient::POST, [page](QJsonValue, std::optional<os::Error> error) {
                if (!page)
                    return;
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                else
                    page->buttonCountDown();
            });
        return;
    }
    // Type 1 asks for a password-change code and the remaining types for a binding code; a new
    // type would therefore fall into "sms_bind" unless it is given its own case.
    const QVariantMap params{
        {QStringLiteral("type"), m_type == 1 ? QStringLiteral("sms_change_password") : QStringLiteral("sms_bind")},
        {QStringLiteral("mobile"), m_phoneNumber},
    };
    const QString token = m_userData ? m_userData->token : QString();
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("sms_codes"), token, params, TLNetAPIClient::POST,
        [page](QJsonValue result, std::optional<os::Error> error) {
            if (!page)
                return;
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            // A request can succeed without a code being sent, so the count-down restarts on "ok"
            // and not merely on the absence of an error.
            const QString status = result.toObject().value(QStringLiteral("status")).toString();
            if (status == QLatin1String("ok")) {
                page->buttonCountDown();
            } else if (status == QLatin1String("limited")) {
                // The entry page can pass the school's picture check.
                TLHUDView::sharedInstance()->showText(QStringLiteral("操作过于频繁，请重新获取"), [page] {
                    // Checked again because the page may have been destroyed or taken out of its
                    // navigation stack by the time this runs.
                    if (page && page->navigationController())
                        page->navigationController()->popViewControllerAnimated(true);
                });
            }
        });
}

// ---- Confirm ---------------------------------------------------------------------------

void TLPhonePasswordController::registerButtonClick(os::Button*) {
    // Runs before the loading indicator appears, so a rejected password leaves the page ready for
    // editing with no request sent.
    if (!TLAccountPage::checkPasswordLength(m_passwordTextField->text()))
        return;
    os::Keyboard::endEditing(view());
    // Whichever request follows has to dismiss this indicator; both reply handlers do so before
    // they look at the error, so a failure gives the page back for another try.
    TLHUDView::showNativeLoading(view());
    if (m_type == 0)
        requestRegister();
    else
        requestSettingPasswordWtihTye(m_type);
}

// Adds to the caller's form. The password goes under one of two keys, "encrypt_password" or
// "password", never both, depending on what the school accepts.
void TLPhonePasswordController::registrationForm(QVariantMap& form) const {
    const QString password = m_passwordTextField->text();
    form.insert(QStringLiteral("phone"), m_phoneNumber);
    form.insert(QStringLiteral("smsCode"), m_checkTextField->text());
    form.insert(QStringLiteral("regiseteredway"), QStringLiteral("ios"));
    // Older schools need the clear password: they cannot read the other.
    if (TLAccountPage::schoolTakesEncryptedPassword())
        form.insert(QStringLiteral("encrypt_password"), TLTools::encryptFieldString(password));
    else
        form.insert(QStringLiteral("password"), password);
}

void TLPhonePasswordController::requestRegister() {
    QVariantMap form;
    registrationForm(form);
    QPointer<TLPhonePasswordController> page(this);
    TLUserData::registParameters(form, [page](std::shared_ptr<TLUserData> user, QString token,
                                              std::optional<os::Error> error) {
        if (!page)
            return;
        TLHUDView::dismissNativeLoading(page->view());
        // A reply without an error but also without a user still counts as a failure; it has no
        // error to show, so one is made up with code -1.
        if (error || !user) {
            TLHUDView::sharedInstance()->showError(
                error ? *error : os::Error(QStringLiteral("TLRegistration"), -1, {}));
            return;
        }
        TLTools::userLoginActionWithUserData(user, token);
        if (os::NavigationController* navigation = page->navigationController())
            navigation->dismissViewControllerAnimated(false);
    });
}

// Unlike registration, this sends the password through encryptFieldString whatever the school, and
// adds the verified token that the page was opened with.
void TLPhonePasswordController::requestSettingPasswordWtihTye(unsigned type) {
    const QVariantMap params{
        {QStringLiteral("password"), TLTools::encryptFieldString(m_passwordTextField->text())},
        {QStringLiteral("sms_code"), m_checkTextField->text()},
        {QStringLiteral("verified_token"), m_verifiedToken},
        {QStringLiteral("type"), QStringLiteral("sms")},
        {QStringLiteral("mobile"), m_phoneNumber},
    };
    const QString token = m_userData ? m_userData->token : QString();
    QPointer<TLPhonePasswordController> page(this);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("users/password"), token, params, TLNetAPIClient::POST,
        [page, type](QJsonValue, std::optional<os::Error> error) {
            if (!page)
                return;
            TLHUDView::dismissNativeLoading(page->view());
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            // Looked up before the stack is changed, and may be null, so both branches test it.
            TLMLoginViewController* login = TLAccountPage::loginPage(page);
            // A changed password logs nobody in: the number is filled in on the login page, and
            // the stack returns to its root for the user to log in with the new password.
            if (type == 1) {
                TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("密码修改成功"));
                if (login)
                    login->setAccountString(page->m_phoneNumber);
                if (os::NavigationController* navigation = page->navigationController())
                    navigation->popToRootViewControllerAnimated(true);
                return;
            }
            // Binding: the outside account is now complete and logged in.
            const std::shared_ptr<TLUserData> user = page->m_userData;
            // The user and token come from the account set on the page, not from this reply, whose
            // content is ignored. The login bookkeeping runs before the login page closes.
            TLTools::userLoginActionWithUserData(user, user ? user->token : QString());
            if (login)
                login->closeLogin();
        });
}
