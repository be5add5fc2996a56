#pragma once

#include <QString>

namespace os {
class TextField;
}

// The app's search and input fields: a pale placeholder and a clear
// button of its own.
namespace UITextFieldCustomClearButton {

// The placeholder in RGB 216, 216, 216 and the 15-point system font.
void setCustomPlaceholder(os::TextField* field, const QString& text);
// Replaces the built-in clear button by a square button as high as the
// field, at its right and shown only while editing, that calls clearText.
void setCustomClearButton(os::TextField* field);
// Empties the text while the field edits; in every case then asks the
// field's delegate whether it should clear (the answer is not read).
void clearText(os::TextField* field);

}  // namespace UITextFieldCustomClearButton
