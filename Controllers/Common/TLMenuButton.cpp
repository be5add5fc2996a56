/*
 * Arranges a button as a square icon, rounded into a circle, with its centred title in the space
 * below.
 */
#include "Controllers/Common/TLMenuButton.h"

#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

TLMenuButton::TLMenuButton(const os::Rect& frame) : os::Button(os::ButtonType::Custom, frame) {
    imageView()->setContentMode(os::ContentMode::Center);
    titleLabel()->setTextAlignment(os::TextAlignment::Center);
    titleLabel()->setFont(os::systemFont(15));
    setTitleColor(os::white(), os::ControlStateNormal);
}

void TLMenuButton::setImageBgColor(const QColor& color) {
    m_imageBgColor = color;
    imageView()->setBackgroundColor(color);
    setNeedsLayout();
}

void TLMenuButton::layoutSubviews() {
    // The base layout goes first so that the frames set below are the ones that stay.
    os::Button::layoutSubviews();
    const double width = bounds().width();
    const double height = bounds().height();
    imageView()->setFrame(os::Rect(0, 0, width, width));
    // A colour that was never set is an invalid QColor and paints as clear.
    imageView()->setBackgroundColor(m_imageBgColor.isValid() ? m_imageBgColor : os::clearColor());
    // Half the side turns the square into a circle: a 66 by 111 button gets a 66 by 66 icon of
    // radius 33 and a title 45 high.
    imageView()->setCornerRadius(width / 2);
    titleLabel()->setFrame(os::Rect(0, width, width, height - width));
}
