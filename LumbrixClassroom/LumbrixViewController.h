#pragma once

#include "os/ui/ViewController.h"

#include <QString>

// The Lumbrix live-class screen: created plainly, given the provider's
// access token before it is pushed.
//
// Placeholder: a titled, empty screen that keeps its token until the
// Lumbrix classroom screens are built.
class LumbrixViewController : public os::ViewController {
    Q_OBJECT
public:
    LumbrixViewController();

    void setToken(const QString& token) { m_token = token; }
    const QString& token() const { return m_token; }

private:
    QString m_token;
};
