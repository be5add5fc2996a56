#include "os/foundation/NotificationCenter.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TextView.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace os;

TEST(TextViewEditing, EditsAskTheDelegateAndPostChanges) {
    int posted = 0;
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
    view.editor()->moveCursor(QTextCursor::End);
    EXPECT_TRUE(view.insertText(QStringLiteral("\nline")));
    EXPECT_FALSE(view.insertText(QStringLiteral("#tag")));
    view.editor()->insertPlainText(QStringLiteral("#typed"));
    EXPECT_EQ(view.text(), QStringLiteral("code\nline"));
    EXPECT_EQ(view.editor()->toPlainText(), QStringLiteral("code\nline"));
    EXPECT_TRUE(view.deleteBackward());
    EXPECT_EQ(view.text(), QStringLiteral("code\nlin"));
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
    EXPECT_GT(many, 2 * (one - 16));
    EXPECT_EQ(view.textContainerInset(), (EdgeInsets{8, 0, 8, 0}));
}
