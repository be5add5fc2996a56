#pragma once

#include "os/ui/ViewController.h"

#include <memory>

class TLUserData;

// The first step of registration, password recovery and the completion of
// an outside account (a verified mobile for a user that logged in through
// a social platform); pushed on the login page's navigation stack.
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until the account-entry screens are built.
class TLEnterAccountController : public os::ViewController {
    Q_OBJECT
public:
    enum Type { Registration = 0, PasswordRecovery = 1, AccountCompletion = 2 };

    static TLEnterAccountController* initWithType(int type);

    int type() const { return m_type; }
    // The outside login's user that still needs a verified mobile (type 2).
    const std::shared_ptr<TLUserData>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<TLUserData> userData) { m_userData = std::move(userData); }

private:
    explicit TLEnterAccountController(int type);

    int m_type = Registration;
    std::shared_ptr<TLUserData> m_userData;
};
