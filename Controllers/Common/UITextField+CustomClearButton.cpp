/*
 * Gives a text field a coloured placeholder and a clear button in its right view. A tap on the
 * button runs clearText, which empties the text and then calls the delegate's hook.
 */
#include "Controllers/Common/UITextField+CustomClearButton.h"

#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/TextField.h"

#include <QPointer>

namespace UITextFieldCustomClearButton {

void setCustomPlaceholder(os::TextField* field, const QString& text) {
    if (!field)
        return;
    os::TextAttributes attributes;
    attributes.foregroundColor = os::rgb(216, 216, 216);
    attributes.font = os::systemFont(15);
    field->setAttributedPlaceholder(os::AttributedString(text, attributes));
}

void setCustomClearButton(os::TextField* field) {
    if (!field)
        return;
    field->setClearButtonMode(os::TextFieldViewMode::Never);
    // Read once, so the field needs its size before this call: a height of 30 gives a 30 by 30
    // button.
    const double side = field->bounds().height();
    auto* button = new os::Button(os::Rect(0, 0, side, side));
    button->setBackgroundColor(os::clearColor());
    button->setImage(os::Image::named(QStringLiteral("Enter_SearchCancel")));
    // A QPointer turns null when the field is destroyed, so the handler then does nothing instead
    // of using a dangling pointer.
    QPointer<os::TextField> target(field);
    button->addTarget(
        [target](os::Control&) {
            if (target)
                clearText(target);
        },
        os::ControlEventTouchUpInside);
    field->setRightView(button);
    field->setRightViewMode(os::TextFieldViewMode::WhileEditing);
}

void clearText(os::TextField* field) {
    if (!field)
        return;
    if (field->isEditing())
        field->setText(QString());
    if (field->delegate().shouldClear)
        field->delegate().shouldClear();
}

}  // namespace UITextFieldCustomClearButton
