#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

class TLUserData;

// The first step of registration (type 0), password recovery (type 1) and
// the completion of an outside account with a verified mobile (type 2),
// pushed on the login page's navigation stack. It checks the account's
// format, has the school send an SMS code (passing the school's picture
// check first when it asks for one) and opens the code page, or, for an
// e-mail address in recovery, the e-mail password page. When the school
// says the number is taken, it offers to log in with it.
//
// Main thread only.
class TLEnterAccountController : public os::ViewController {
    Q_OBJECT
public:
    enum Type { Registration = 0, PasswordRecovery = 1, AccountCompletion = 2 };

    // The next button's top distance while the picture row shows.
    static constexpr double kNextButtonTopWithPicture = 83;
    static constexpr double kNextButtonTop = 30;

    static TLEnterAccountController* initWithType(int type);

    int type() const { return m_type; }
    // Type 2: the outside login's user (with its token) to complete; handed
    // on to the code page.
    const std::shared_ptr<TLUserData>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<TLUserData> userData) { m_userData = std::move(userData); }
    // The "verified_token" of the school's last "limited" reply.
    const QString& verifiedToken() const { return m_verifiedToken; }

    // Outlets (null before the view loads).
    os::Label* titleLabel() const { return m_titleLabel; }
    os::TextField* accountTextField() const { return m_accountTextField; }
    os::Button* nextButton() const { return m_nextButton; }
    const os::LayoutConstraintPtr& nextButtonTopLayout() const { return m_nextButtonTopLayout; }
    os::View* verificationView() const { return m_verificationView; }
    os::TextField* verificationTF() const { return m_verificationTF; }
    os::ImageView* verificationImage() const { return m_verificationImage; }

    // Actions.
    void nextButtonClick(os::Button* sender = nullptr);
    void changeVerificationImage(os::Button* sender = nullptr);
    // Every text change of either field: the next button's state.
    void enterChange();
    // The school's picture check: the picture (Base64, other characters
    // skipped), an empty code field with the focus, next disabled and
    // moved below the row.
    void showVerificationViewWithImage(const QString& base64Image);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    explicit TLEnterAccountController(int type);

    void configView();
    void setNextEnabled(bool enabled);
    void sendRegisterSmsCode(const QString& number);
    void sendPhonePasswordSmsCodeWithType(int type, bool changeImage);
    void didRegisterUser();
    bool verificationShown() const;

    int m_type = Registration;
    std::shared_ptr<TLUserData> m_userData;
    QString m_verifiedToken;

    QPointer<os::Label> m_titleLabel;
    QPointer<os::TextField> m_accountTextField;
    QPointer<os::Button> m_nextButton;
    os::LayoutConstraintPtr m_nextButtonTopLayout;
    QPointer<os::View> m_verificationView;
    QPointer<os::TextField> m_verificationTF;
    QPointer<os::ImageView> m_verificationImage;
    QPointer<os::Button> m_changeImageButton;
};
