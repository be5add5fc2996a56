/*
 * Edits a TextView both through its own calls and through its inner QPlainTextEdit, and checks
 * that either route asks the delegate, keeps the two texts equal and reports what was accepted.
 * Other tests follow the content height as text and width change, the return key that depends on
 * there being text, and a custom input view shown instead of the keyboard. The first responder is
 * shared by the whole process, so the tests that begin editing also end it.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Font.h"
#include "os/ui/InputViewHost.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TextView.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace os;

TEST(TextViewEditing, EditsAskTheDelegateAndPostChanges) {
    int posted = 0;
    // Matches by name only and counts into a local by reference, so it has to be removed before
    // the test returns.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        TextView::textDidChangeNotification, [&](const Notification&) { ++posted; });
    TextView view(Rect(0, 0, 200, 100));
    view.setText(QStringLiteral("code"));
    EXPECT_EQ(posted, 0);
    int changes = 0;
    view.delegate().didChange = [&] { ++changes; };
    view.delegate().shouldChangeText = [](TextRange, const QString& s) { return !s.contains(QLatin1Char('#')); };
    ASSERT_TRUE(view.becomeFirstResponder());
    EXPECT_EQ(Keyboard::firstResponder(), &view);
    // Moves the caret behind "code", so that the insertion appends whatever position setText left
    // it at.
    view.editor()->moveCursor(QTextCursor::End);
    EXPECT_TRUE(view.insertText(QStringLiteral("\nline")));
    EXPECT_FALSE(view.insertText(QStringLiteral("#tag")));
    // This goes straight to the editor, past insertText, and must still be refused and leave no
    // trace in either text.
    view.editor()->insertPlainText(QStringLiteral("#typed"));
    EXPECT_EQ(view.text(), QStringLiteral("code\nline"));
    EXPECT_EQ(view.editor()->toPlainText(), QStringLiteral("code\nline"));
    EXPECT_TRUE(view.deleteBackward());
    EXPECT_EQ(view.text(), QStringLiteral("code\nlin"));
    // Two edits were accepted, the insertion and the deletion. The two refused ones and the
    // earlier setText add nothing to either count.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(posted, 2);
    view.resignFirstResponder();
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);
    NotificationCenter::defaultCenter().removeObserver(token);

    view.setEditable(false);
    EXPECT_FALSE(view.becomeFirstResponder());
}

TEST(TextViewEditing, ContentHeightGrowsWithTheText) {
    TextView view(Rect(0, 0, 120, 40));
    view.setFont(systemFont(14));
    const double one = view.contentSize().height;
    view.setText(QStringLiteral("several words that wrap over more than one line at this width"));
    const double many = view.contentSize().height;
    // The 16 is the top and bottom inset of 8 each, so one - 16 is the height of a line. With a
    // line of 17, for example, one is 33 and the wrapped text must be taller than 34.
    EXPECT_GT(many, 2 * (one - 16));
    EXPECT_EQ(view.textContainerInset(), (EdgeInsets{8, 0, 8, 0}));
}

TEST(TextViewEditing, ContentSizeObserversHearEachChangeOnce) {
    TextView view(Rect(0, 0, 120, 40));
    // The font is set before the observer is added, so the height change it may cause is not among
    // those heard.
    view.setFont(systemFont(14));
    QList<std::pair<double, double>> heard;
    const int token = view.addContentSizeObserver(
        [&](Size before, Size after) { heard.append({before.height, after.height}); });
    const double one = view.contentSize().height;
    // One letter fits on the line that the empty view already measures, so the height stays at its
    // starting value.
    ASSERT_TRUE(view.insertText(QStringLiteral("a")));
    EXPECT_TRUE(heard.isEmpty()) << "the same height is no change";
    view.editor()->insertPlainText(QStringLiteral("\nsecond line"));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].first, one);
    EXPECT_EQ(heard[0].second, view.contentSize().height);
    EXPECT_GT(heard[0].second, one);
    // A text set from code and a wider view change it too.
    view.setText(QString());
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[1].second, one);
    view.setText(QStringLiteral("several words that wrap over more than one line at this width"));
    ASSERT_EQ(heard.size(), 3);
    view.setFrame(Rect(0, 0, 1000, 40));
    // The new width is laid out here. At 1000 the sentence fits on one line, so the height falls
    // back to that of the empty view.
    view.layoutIfNeeded();
    ASSERT_EQ(heard.size(), 4);
    // Each change starts from the height at which the last one ended, so an observer can add up
    // differences without a gap.
    EXPECT_EQ(heard[3].first, heard[2].second);
    EXPECT_EQ(heard[3].second, one);
    EXPECT_EQ(heard[3].second, view.contentSize().height);

    view.removeContentSizeObserver(token);
    // Three lines would change the height, so an unchanged count shows that the observer is really
    // gone.
    view.setText(QStringLiteral("x\ny\nz"));
    EXPECT_EQ(heard.size(), 4);
}

TEST(TextViewEditing, TheReturnKeyComesOnlyWithTextWhenAutomatic) {
    TextView view(Rect(0, 0, 200, 60));
    QStringList asked;
    view.delegate().shouldChangeText = [&](TextRange, const QString& s) {
        asked << s;
        return true;
    };
    ASSERT_TRUE(view.becomeFirstResponder());
    // Without the automatic setting the key is enabled even for an empty text, and a lone line
    // break is accepted.
    EXPECT_TRUE(view.isReturnKeyEnabled());
    EXPECT_TRUE(view.insertText(QStringLiteral("\n")));
    EXPECT_EQ(view.text(), QStringLiteral("\n"));
    view.setText(QString());
    view.setEnablesReturnKeyAutomatically(true);
    EXPECT_FALSE(view.isReturnKeyEnabled());
    // Refused before the delegate hears, whether typed or inserted.
    EXPECT_FALSE(view.insertText(QStringLiteral("\n")));
    view.editor()->insertPlainText(QStringLiteral("\n"));
    EXPECT_EQ(view.text(), QString());
    EXPECT_EQ(view.editor()->toPlainText(), QString());
    // Holds just the first line break: the two refused ones never reached the delegate, and
    // neither did the setText that emptied the view.
    EXPECT_EQ(asked, QStringList{QStringLiteral("\n")});
    // A single blank already counts as text and enables the key.
    EXPECT_TRUE(view.insertText(QStringLiteral(" ")));
    EXPECT_TRUE(view.isReturnKeyEnabled());
    EXPECT_TRUE(view.insertText(QStringLiteral("\n")));
    EXPECT_EQ(view.text(), QStringLiteral(" \n"));
    view.resignFirstResponder();
}

// An input view takes the keyboard's place while the view edits, can be
// swapped while editing, and stays its caller's.
TEST(TextViewEditing, AnInputViewShowsInPlaceOfTheKeyboard) {
    View root(Rect(0, 0, 375, 667));
    auto* text = new TextView(Rect(0, 0, 200, 40));
    root.addSubview(text);
    // The QPointer turns null if the view gets deleted, which is how the end of the test can tell
    // that the text view did not take ownership.
    QPointer<View> keys = new View(Rect(0, 0, 375, 216));
    text->setInputView(keys);
    ASSERT_TRUE(text->becomeFirstResponder());
    EXPECT_EQ(InputViewHost::owner(), text);
    // The keyboard frame takes its height from the input view, here 216.
    EXPECT_EQ(Keyboard::frame().height(), 216);
    text->setInputView(nullptr);
    // The swap is checked after the reload, while the text is still editing. Without an input view
    // the host has no owner; setting the view again and reloading brings the owner back.
    text->reloadInputViews();
    EXPECT_EQ(InputViewHost::owner(), nullptr);
    text->setInputView(keys);
    text->reloadInputViews();
    EXPECT_EQ(InputViewHost::owner(), text);
    ASSERT_TRUE(text->resignFirstResponder());
    EXPECT_EQ(InputViewHost::owner(), nullptr);
    ASSERT_FALSE(keys.isNull());  // the caller's
    delete keys;
}
