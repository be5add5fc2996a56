/*
 * Shows a title and a secure number field on a white sheet and passes the entered text to a block.
 * The field asks for the keyboard during construction, and its end-on-exit event leads to
 * passwordEditingEndAction, which empties the field and then calls the block.
 */
#include "Controllers/Common/TLPayPasswordView.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

TLPayPasswordView::TLPayPasswordView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::white());
    setCornerRadius(10);
    setMaskedCorners(os::RectCornerTopLeft | os::RectCornerTopRight);
    // Clips subviews to the two rounded corners as well.
    setMasksToBounds(true);

    m_titleLabel = new os::Label;
    m_titleLabel->setText(QStringLiteral("请输入支付密码"));
    m_titleLabel->setFont(os::systemFont(16, os::FontWeight::Medium));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_titleLabel->setTextAlignment(os::TextAlignment::Center);
    addSubview(m_titleLabel);

    m_passwordTF = new os::TextField;
    m_passwordTF->setSecureTextEntry(true);
    m_passwordTF->setKeyboardType(os::KeyboardType::NumberPad);
    m_passwordTF->setPlaceholder(QStringLiteral("支付密码"));
    m_passwordTF->setBorderStyle(os::TextBorderStyle::RoundedRect);
    m_passwordTF->addTarget([this](os::Control&) { passwordEditingEndAction(); },
                            os::ControlEventEditingDidEndOnExit);
    addSubview(m_passwordTF);
    setNeedsLayout();
    // Comes last, when the field is a subview and its target is in place.
    m_passwordTF->becomeFirstResponder();
}

void TLPayPasswordView::layoutSubviews() {
    os::View::layoutSubviews();
    const double width = bounds().width();
    m_titleLabel->setFrame(os::Rect(0, 0, width, 50));
    // In a panel 320 wide the field is 280 wide and starts 14 below the title's band.
    m_passwordTF->setFrame(os::Rect(20, 64, width - 40, 44));
}

void TLPayPasswordView::passwordEditingEndAction() {
    // The secret leaves the field for the block only.
    const QString password = m_passwordTF->text();
    // Emptied before the block runs, so the field holds nothing whatever the block does; the text
    // lives on in the local copy.
    m_passwordTF->setText(QString());
    if (passwordEditingEnd)
        passwordEditingEnd(password);
}
