/*
 * Builds and configures the classroom's text fields. The chat field takes the common set-up, and
 * the ask field extends the chat field with a left inset. The long field is configured on its own
 * and shares just the placeholder, font and thin grey line.
 */
#include "LumbrixClassroom/UITextField+LumbrixTextField.h"

#include "LumbrixClassroom/LumbrixColors.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"

namespace UITextFieldLumbrixTextField {

namespace {
const QString kPlaceholder = QStringLiteral("请输入文字...");
}  // namespace

void initWithTitle(os::TextField* field, const QString& title, const os::Image& image) {
    field->setPlaceholder(title);
    field->setRightView(new os::ImageView(image));
    field->setRightViewMode(os::TextFieldViewMode::Always);
    field->setBorderStyle(os::TextBorderStyle::None);
    field->setBorderWidth(0.5);
    field->setBorderColor(LumbrixColors::lightGrey());
    field->setUserInteractionEnabled(true);
}

os::TextField* initChatTFWithFrame(const os::Rect& frame) {
    auto* field = new os::TextField(frame);
    // An empty image still installs a right view, one with no picture in it.
    initWithTitle(field, kPlaceholder, {});
    field->setFont(os::systemFont(14));
    return field;
}

os::TextField* initAskTFWithFrame(const os::Rect& frame) {
    os::TextField* field = initChatTFWithFrame(frame);
    // The empty view serves as padding: it starts the text 20 points further in.
    field->setLeftView(new os::View(os::Rect(0, 0, 20, 30)));
    field->setLeftViewMode(os::TextFieldViewMode::Always);
    return field;
}

os::TextField* initLongTFWithFrame(const os::Rect& frame) {
    // Keeps the frame's bottom edge and grows upwards: a frame at y 600, 40 high, gives y 590 and
    // a bottom at 640.
    auto* field = new os::TextField(os::Rect(0, frame.maxY() - 50, os::Screen::main().bounds().width(), 50));
    field->setBackgroundColor(os::white());
    field->setBorderWidth(0.5);
    field->setBorderColor(LumbrixColors::lightGrey());
    field->setPlaceholder(kPlaceholder);
    field->setFont(os::systemFont(14));
    return field;
}

}  // namespace UITextFieldLumbrixTextField
