#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>

// Password recovery for an e-mail account: the new password goes to the
// school, which mails a link that confirms it.
//
// Main thread only.
class TLEmailPasswordController : public os::ViewController {
    Q_OBJECT
public:
    static TLEmailPasswordController* initWithEmail(const QString& email);

    const QString& email() const { return m_email; }

    // Outlets (null before the view loads).
    os::Label* titleLabel() const { return m_titleLabel; }
    os::TextField* passwordTextField() const { return m_passwordTextField; }
    os::Button* secretButton() const { return m_secretButton; }
    os::Button* confirmButton() const { return m_confirmButton; }

    // Actions.
    void secretButtonClick(os::Button* sender = nullptr);
    void confirmButtonClick(os::Button* sender = nullptr);
    void textChange();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    explicit TLEmailPasswordController(const QString& email);

    void configUI();
    void showLinkSentAlert();

    QString m_email;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::TextField> m_passwordTextField;
    QPointer<os::Button> m_secretButton;
    QPointer<os::Button> m_confirmButton;
};
