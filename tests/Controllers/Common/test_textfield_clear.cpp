/*
 * Exercises helpers that give a text field a pale placeholder and a clear button of its own. The
 * button takes the place of the field's right view and shows during editing. Clearing asks the
 * field's delegate each time a question is set, but whether the text goes depends on the field
 * being edited, not on the answer.
 */
#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/TextField.h"

#include <gtest/gtest.h>

TEST(TextFieldClear, CustomPlaceholderIsPaleFifteenPointText) {
    os::TextField field(os::Rect(0, 0, 200, 30));
    UITextFieldCustomClearButton::setCustomPlaceholder(&field, QStringLiteral("搜索"));
    const os::AttributedString p = field.attributedPlaceholder();
    EXPECT_EQ(p.string(), QStringLiteral("搜索"));
    // The attributes are read at the first character.
    EXPECT_EQ(*p.attributesAt(0).foregroundColor, os::rgb(216, 216, 216));
    EXPECT_EQ(os::pointSize(*p.attributesAt(0).font), 15);
}

TEST(TextFieldClear, CustomButtonShowsWhileEditingAndClears) {
    os::TextField field(os::Rect(0, 0, 200, 30));
    field.setClearButtonMode(os::TextFieldViewMode::Always);
    UITextFieldCustomClearButton::setCustomClearButton(&field);
    // The built-in button was on before and is switched off, or two clear buttons could show.
    EXPECT_EQ(field.clearButtonMode(), os::TextFieldViewMode::Never);
    auto* button = qobject_cast<os::Button*>(field.rightView());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->frame().size, (os::Size{30, 30}));
    EXPECT_EQ(button->currentImage().name(), QStringLiteral("Enter_SearchCancel"));
    EXPECT_TRUE(os::isClear(button->backgroundColor()));
    EXPECT_EQ(field.rightViewMode(), os::TextFieldViewMode::WhileEditing);
    // The field is not being edited yet, so the button stays out of sight.
    EXPECT_FALSE(field.rightViewVisible());

    // Refuses the clearing and counts the question: the text must go even so.
    int asked = 0;
    field.delegate().shouldClear = [&] {
        ++asked;
        return false;  // not read
    };
    field.setText(QStringLiteral("query"));
    field.becomeFirstResponder();
    EXPECT_TRUE(field.rightViewVisible());
    // Sends the button's own event, so the check also covers its link to the clearing.
    button->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(asked, 1);
}

TEST(TextFieldClear, NotEditingKeepsTheTextButStillAsks) {
    os::TextField field(os::Rect(0, 0, 200, 30));
    int asked = 0;
    // Counts and agrees in one expression, as the count is above 0 after the first call.
    field.delegate().shouldClear = [&] { return ++asked > 0; };
    field.setText(QStringLiteral("kept"));
    UITextFieldCustomClearButton::clearText(&field);
    // The delegate agreed, yet the text stays because the field never became first responder.
    EXPECT_EQ(field.text(), QStringLiteral("kept"));
    EXPECT_EQ(asked, 1);
    // No delegate question set: nothing to ask.
    field.delegate().shouldClear = nullptr;
    UITextFieldCustomClearButton::clearText(&field);
    EXPECT_EQ(field.text(), QStringLiteral("kept"));
}
