#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/Image.h"

#include <QString>

namespace os {
class TextField;
}

// The classroom's input fields.
namespace UITextFieldLumbrixTextField {

// Configures `field`: the placeholder, the picture as its right view shown
// always, no border style but a 0.5-point light grey line, interaction on.
void initWithTitle(os::TextField* field, const QString& title, const os::Image& image);
// A new chat field: "请输入文字..." in the 14-point font.
os::TextField* initChatTFWithFrame(const os::Rect& frame);
// As the chat field, with an empty 20 x 30 left view shown always.
os::TextField* initAskTFWithFrame(const os::Rect& frame);
// A white field across the screen, 50 high, standing on the frame's bottom
// edge (the frame's x, width and height are not used).
os::TextField* initLongTFWithFrame(const os::Rect& frame);

}  // namespace UITextFieldLumbrixTextField
