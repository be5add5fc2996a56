/*
 * Lets a user who recovers an account by e-mail choose a new password. Once loadView has built the
 * page, configUI masks the field and disables the confirm button, and each edit then switches that
 * button by whether the field is empty. Confirming checks the length and posts the address with
 * the encrypted password; the reply leads either to an error message or to the alert about the
 * link that was sent. Closing that alert hands the address to the login page and pops the stack to
 * its root.
 */
#include "Controllers/Login/TLEmailPasswordController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "Controllers/Login/TLAccountPageSupport.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "os/ui/AlertController.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <QJsonObject>

TLEmailPasswordController::TLEmailPasswordController(const QString& email) : m_email(email) {
    setTitle(QStringLiteral("找回密码"));
}

TLEmailPasswordController* TLEmailPasswordController::initWithEmail(const QString& email) {
    return new TLEmailPasswordController(email);
}

void TLEmailPasswordController::loadView() {
    const auto [root, titleLabel, margin, column] = TLAccountPage::installPageView(this);
    m_titleLabel = titleLabel;
    m_titleLabel->setText(QStringLiteral("设置新密码"));
    // The field stops short of the show/hide button: with a margin of 30 and a column of 300 it
    // covers 30 to 290, and the button covers 300 to 330.
    m_passwordTextField = TLAccountPage::makeUnderlinedField(root, os::Rect(margin, 90, column - 40, 44));
    m_secretButton = new os::Button(os::ButtonType::Custom, os::Rect(margin + column - 30, 97, 30, 30));
    // The title names what the next tap does, so the selected state, with the password readable,
    // offers to hide it.
    m_secretButton->setTitle(QStringLiteral("显示"));
    m_secretButton->setTitle(QStringLiteral("隐藏"), os::ControlStateSelected);
    m_secretButton->setTitleColor(os::rgb(113, 119, 125));
    m_secretButton->titleLabel()->setFont(os::systemFont(12));
    m_secretButton->addTarget([this](os::Control& sender) { secretButtonClick(qobject_cast<os::Button*>(&sender)); },
                              os::ControlEventTouchUpInside);
    root->addSubview(m_secretButton);
    m_confirmButton = TLAccountPage::makeActionButton(root, QStringLiteral("确定"), os::Rect(margin, 164, column, 44));
    m_confirmButton->addTarget(
        [this](os::Control& sender) { confirmButtonClick(qobject_cast<os::Button*>(&sender)); },
        os::ControlEventTouchUpInside);
}

void TLEmailPasswordController::viewDidLoad() { configUI(); }

void TLEmailPasswordController::configUI() {
    m_passwordTextField->setKeyboardType(os::KeyboardType::EmailAddress);
    // Masked text must go with an unselected button here, because secretButtonClick derives the
    // masking from the button's state.
    m_passwordTextField->setSecureTextEntry(true);
    m_passwordTextField->becomeFirstResponder();
    UITextFieldCustomClearButton::setCustomPlaceholder(m_passwordTextField, QStringLiteral("请设置密码"));
    m_passwordTextField->addTarget([this](os::Control&) { textChange(); }, os::ControlEventEditingChanged);
    TLAccountPage::setButtonEnabled(m_confirmButton, false);
}

void TLEmailPasswordController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    TLAccountPage::configNavigationBar(this);
}

void TLEmailPasswordController::textChange() {
    TLAccountPage::setButtonEnabled(m_confirmButton, !m_passwordTextField->text().isEmpty());
}

void TLEmailPasswordController::secretButtonClick(os::Button* sender) {
    // A call without a sender toggles the page's own button, so code and taps give the same
    // result.
    os::Button* eye = sender ? sender : m_secretButton.data();
    eye->setSelected(!eye->selected());
    m_passwordTextField->setSecureTextEntry(!eye->selected());
}

void TLEmailPasswordController::confirmButtonClick(os::Button*) {
    // A password of unfit length ends here, before the keyboard closes or a request is made.
    if (!TLAccountPage::checkPasswordLength(m_passwordTextField->text()))
        return;
    os::Keyboard::endEditing(view());
    TLHUDView::showNativeLoading(view());
    const QVariantMap params{
        {QStringLiteral("email"), m_email},
        {QStringLiteral("password"), TLTools::encryptFieldString(m_passwordTextField->text())},
    };
    // The request can outlive the page. The pointer turns null when the page is destroyed, and the
    // reply is then dropped.
    QPointer<TLEmailPasswordController> page(this);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("emails"), QString(), params, TLNetAPIClient::POST,
        [page](QJsonValue result, std::optional<os::Error> error) {
            if (!page)
                return;
            // Dismissed before the reply is examined, so every outcome below leaves the page
            // usable.
            TLHUDView::dismissNativeLoading(page->view());
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            const QJsonObject reply = result.toObject();
            // The conversion below makes the number 0 and the string "0" both count as zero.
            const QJsonValue code = reply.value(QStringLiteral("code"));
            // An absent "code" is the school's plain success.
            if (code.isUndefined() || code.isNull() || code.toVariant().toDouble() == 0) {
                page->showLinkSentAlert();
                return;
            }
            // Another code: the school says why, else the error's words.
            const QString message = reply.value(QStringLiteral("message")).toString();
            if (!message.isEmpty())
                TLHUDView::sharedInstance()->showText(message);
            else
                TLHUDView::sharedInstance()->showError(os::Error(
                    QStringLiteral("TLEmailPassword"), code.toVariant().toInt(), {{QStringLiteral("code"), code.toVariant()}}));
        });
}

void TLEmailPasswordController::showLinkSentAlert() {
    QPointer<TLEmailPasswordController> page(this);
    os::AlertHelper::showAlertWithTitle(this, QString(), QStringLiteral("验证链接已发送到%1").arg(m_email),
                                        QString(), {QStringLiteral("确定")}, [page](int) {
                                            if (!page)
                                                return;
                                            // The address is handed over before the pop, which
                                            // takes this page off the stack and may end its life.
                                            if (TLMLoginViewController* login = TLAccountPage::loginPage(page))
                                                login->setAccountString(page->m_email);
                                            // Going to the root also skips the account entry page
                                            // that opened this one.
                                            if (os::NavigationController* navigation = page->navigationController())
                                                navigation->popToRootViewControllerAnimated(true);
                                        });
}
