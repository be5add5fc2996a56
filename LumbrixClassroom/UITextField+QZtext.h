#pragma once

#include "LumbrixClassroom/UITextField+LumbrixTextField.h"

// The older name of the input fields' set-up.
namespace UITextFieldQZtext {
inline void initWithTitle(os::TextField* field, const QString& title, const os::Image& image) {
    UITextFieldLumbrixTextField::initWithTitle(field, title, image);
}
}  // namespace UITextFieldQZtext
