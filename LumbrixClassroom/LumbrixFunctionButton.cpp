/*
 * Centres the icon after the base class's layout, overriding its frame: a 40 x 40 button puts it
 * at (10, 10).
 */
#include "LumbrixClassroom/LumbrixFunctionButton.h"

#include "os/ui/ImageView.h"

LumbrixFunctionButton::LumbrixFunctionButton(const os::Rect& frame) : os::Button(os::ButtonType::Custom, frame) {}

void LumbrixFunctionButton::layoutSubviews() {
    os::Button::layoutSubviews();
    const os::Point middle = bounds().center();
    imageView()->setFrame(os::Rect(middle.x - 10, middle.y - 10, 20, 20));
}
