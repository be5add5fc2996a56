#pragma once

#include "os/ui/Label.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

#include <QPointer>

#include <functional>

// The pay-password entry panel: one secure field that opens the keyboard
// when the panel is made. Return hands the entered text to
// `passwordEditingEnd` and nowhere else (no log, no other copy), then
// empties the field. The top corners are rounded at 10 points.
class TLPayPasswordView : public os::View {
    Q_OBJECT
public:
    explicit TLPayPasswordView(const os::Rect& frame = {});

    std::function<void(const QString& password)> passwordEditingEnd;
    void setPasswordEditingEnd(std::function<void(const QString& password)> block) {
        passwordEditingEnd = std::move(block);
    }

    os::TextField* passwordTF() const { return m_passwordTF; }

    void layoutSubviews() override;

private:
    // The field's end-on-Return event.
    void passwordEditingEndAction();

    QPointer<os::Label> m_titleLabel;
    QPointer<os::TextField> m_passwordTF;
};
