#pragma once

#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

class TLUserData;

// The code and password page of a mobile number, opened by the account
// entry page once the school has sent the SMS code: type 0 registers,
// type 1 sets a new password, type 2 binds the number to an outside
// account and sets its password. A new code can be asked for once the
// 120-second count-down has run out.
//
// Main thread only.
class TLPhonePasswordController : public os::ViewController {
    Q_OBJECT
public:
    static constexpr long kCountDownSeconds = 120;

    static TLPhonePasswordController* initWithPhoneNumber(const QString& phoneNumber, const QString& smsToken,
                                                          unsigned type);
    ~TLPhonePasswordController() override;

    const QString& phoneNumber() const { return m_phoneNumber; }
    const QString& verifiedToken() const { return m_verifiedToken; }
    unsigned type() const { return m_type; }
    const std::shared_ptr<TLUserData>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<TLUserData> userData) { m_userData = std::move(userData); }
    const std::shared_ptr<os::Timer>& countdownTimer() const { return m_countdownTimer; }

    // Outlets (null before the view loads).
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* phoneNumberLabel() const { return m_phoneNumberLabel; }
    os::TextField* checkTextField() const { return m_checkTextField; }
    os::Button* checkButton() const { return m_checkButton; }
    os::TextField* passwordTextField() const { return m_passwordTextField; }
    os::Button* secretButton() const { return m_secretButton; }
    os::Button* confirmButton() const { return m_confirmButton; }

    // Actions.
    void checkButtonClick(os::Button* sender = nullptr);
    void passwordShowAndHedden(os::Button* sender = nullptr);
    void registerButtonClick(os::Button* sender = nullptr);
    void textChange();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    TLPhonePasswordController(const QString& phoneNumber, const QString& smsToken, unsigned type);

    void configTextField();
    void confirmCanClick(bool enabled);
    void buttonCountDown();
    void stopCountDown();
    void requestRegister();
    void requestSettingPasswordWtihTye(unsigned type);
    void registrationForm(QVariantMap& form) const;

    QString m_phoneNumber;
    QString m_verifiedToken;
    unsigned m_type = 0;
    std::shared_ptr<TLUserData> m_userData;
    std::shared_ptr<os::Timer> m_countdownTimer;

    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_phoneNumberLabel;
    QPointer<os::TextField> m_checkTextField;
    QPointer<os::Button> m_checkButton;
    QPointer<os::TextField> m_passwordTextField;
    QPointer<os::Button> m_secretButton;
    QPointer<os::Button> m_confirmButton;
};
