/*
 * Drives a TextField through its own calls, its inner QLineEdit and its delegate, and checks the
 * text, the editing state and the events that result. The notification center and the keyboard's
 * first responder are shared by the whole process, so notifications are collected by recorders
 * that unregister when they go out of scope. The first tests follow editing from begin to end,
 * with and without refusals. The later ones cover the clear button, the right view, the return key
 * and, by counting dark pixels, the stacking order.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Button.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TextField.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace os;

namespace {

// Records the notifications of one name while it lives.
struct Recorder {
    // The callback captures this, so a Recorder must stay at the address where it was built; the
    // tests keep each one as a local.
    explicit Recorder(const QString& name) {
        token = NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) { seen.push_back(n); });
    }
    // The destructor body runs before the members are destroyed, so the callback is gone before
    // the vector it writes to.
    ~Recorder() { NotificationCenter::defaultCenter().removeObserver(token); }
    std::vector<Notification> seen;
    NotificationCenter::Token token;
};

}  // namespace

TEST(TextFieldEditing, BeginChangeAndEndPostTheirNotifications) {
    Recorder began(TextField::textDidBeginEditingNotification);
    Recorder changed(TextField::textDidChangeNotification);
    Recorder ended(TextField::textDidEndEditingNotification);
    Recorder shown(Keyboard::willShowNotification);
    Recorder hidden(Keyboard::willHideNotification);
    // Declared after the recorders, so it is destroyed before them and they outlive anything it
    // posts.
    TextField field(Rect(0, 0, 200, 30));
    std::vector<QString> events;
    field.addTarget([&](Control&) { events.push_back(QStringLiteral("begin")); }, ControlEventEditingDidBegin);
    field.addTarget([&](Control&) { events.push_back(QStringLiteral("changed")); }, ControlEventEditingChanged);
    field.addTarget([&](Control&) { events.push_back(QStringLiteral("end")); }, ControlEventEditingDidEnd);

    // Setting text from code is no user edit: it posts no change here, and the event list at the
    // end, which starts with "begin", shows that it raised no control event either.
    field.setText(QStringLiteral("set from code"));
    EXPECT_TRUE(changed.seen.empty());

    ASSERT_TRUE(field.becomeFirstResponder());
    EXPECT_TRUE(field.isEditing());
    EXPECT_EQ(Keyboard::firstResponder(), &field);
    ASSERT_EQ(began.seen.size(), 1u);
    EXPECT_EQ(began.seen[0].object.value<View*>(), &field);
    ASSERT_EQ(shown.seen.size(), 1u);
    // QRectF::bottom() is y plus height, so a bottom of 667 with a height of 258 puts the top edge
    // at 409.
    const QRectF end = shown.seen[0].userInfo.value(Keyboard::frameEndKey).toRectF();
    EXPECT_EQ(end.bottom(), 667);
    EXPECT_EQ(end.height(), 258);
    EXPECT_EQ(shown.seen[0].userInfo.value(Keyboard::animationDurationKey).toDouble(), 0.25);

    // Emptying the field this way is not counted. The two changes below are the insertion, one
    // change although it adds two characters, and the deletion that leaves "a".
    field.setText({});
    EXPECT_TRUE(field.insertText(QStringLiteral("ab")));
    EXPECT_TRUE(field.deleteBackward());
    EXPECT_EQ(field.text(), QStringLiteral("a"));
    EXPECT_EQ(changed.seen.size(), 2u);

    ASSERT_TRUE(field.resignFirstResponder());
    EXPECT_FALSE(field.isEditing());
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);
    EXPECT_EQ(ended.seen.size(), 1u);
    EXPECT_EQ(hidden.seen.size(), 1u);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("begin"), QStringLiteral("changed"),
                                            QStringLiteral("changed"), QStringLiteral("end")}));
}

TEST(TextFieldEditing, DelegateRefusesBeginChangesAndEnd) {
    TextField field;
    // Captured by reference, so flipping it changes the delegate's answer without installing a new
    // callback.
    bool allowBegin = false;
    field.delegate().shouldBeginEditing = [&] { return allowBegin; };
    EXPECT_FALSE(field.becomeFirstResponder());
    EXPECT_FALSE(field.isEditing());
    allowBegin = true;
    ASSERT_TRUE(field.becomeFirstResponder());

    std::vector<std::pair<TextRange, QString>> asked;
    field.delegate().shouldChangeCharacters = [&](TextRange r, const QString& s) {
        asked.push_back({r, s});
        // Only a replacement of exactly "x" is refused; the question is recorded either way, so
        // refused edits show up in the list too.
        return s != QStringLiteral("x");
    };
    EXPECT_TRUE(field.insertText(QStringLiteral("12")));
    EXPECT_FALSE(field.insertText(QStringLiteral("x")));
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    ASSERT_EQ(asked.size(), 2u);
    // The caret stands after "12", so the refused "x" was asked about as location 2, length 0: an
    // insertion that replaces nothing.
    EXPECT_EQ(asked[1].first, (TextRange{2, 0}));

    // Typing into the editor goes through the same question.
    field.lineEdit()->setCursorPosition(1);
    // Both texts are checked after the refusal, because the field and its editor must not drift
    // apart: neither may keep the "x".
    field.lineEdit()->insert(QStringLiteral("x"));
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    EXPECT_EQ(field.lineEdit()->text(), QStringLiteral("12"));
    // The caret is placed again rather than trusted after the refused edit. Inserting "5" at 1
    // turns "12" into "152", asked as location 1, length 0.
    field.lineEdit()->setCursorPosition(1);
    field.lineEdit()->insert(QStringLiteral("5"));
    EXPECT_EQ(field.text(), QStringLiteral("152"));
    EXPECT_EQ(asked.back().first, (TextRange{1, 0}));
    EXPECT_EQ(asked.back().second, QStringLiteral("5"));

    field.delegate().shouldEndEditing = [] { return false; };
    EXPECT_FALSE(field.resignFirstResponder());
    EXPECT_TRUE(field.isEditing());
    // An unset callback counts as consent, so the same field can now stop editing. endEditing is
    // given the field itself here, not a parent.
    field.delegate().shouldEndEditing = nullptr;
    EXPECT_TRUE(Keyboard::endEditing(&field));
    EXPECT_FALSE(field.isEditing());
}

// When the second field takes over, the first stops editing, yet the keyboard is announced once
// and not hidden in between. Ending through the root finds the field being edited below it; a
// second call returns false because nothing is being edited any more.
TEST(TextFieldEditing, MovingBetweenFieldsKeepsTheKeyboardUp) {
    Recorder shown(Keyboard::willShowNotification);
    Recorder hidden(Keyboard::willHideNotification);
    View root(Rect(0, 0, 300, 300));
    auto* a = new TextField(Rect(0, 0, 100, 30));
    auto* b = new TextField(Rect(0, 40, 100, 30));
    root.addSubview(a);
    root.addSubview(b);
    a->becomeFirstResponder();
    b->becomeFirstResponder();
    EXPECT_FALSE(a->isEditing());
    EXPECT_TRUE(b->isEditing());
    EXPECT_EQ(shown.seen.size(), 1u);
    EXPECT_TRUE(hidden.seen.empty());
    EXPECT_TRUE(Keyboard::endEditing(&root));
    EXPECT_EQ(hidden.seen.size(), 1u);
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_FALSE(Keyboard::endEditing(&root));
}

TEST(TextFieldViews, ClearButtonAndSideViewsFollowTheirModes) {
    TextField field(Rect(0, 0, 200, 30));
    field.setClearButtonMode(TextFieldViewMode::WhileEditing);
    field.setText(QStringLiteral("abc"));
    EXPECT_FALSE(field.clearButtonVisible());
    field.becomeFirstResponder();
    EXPECT_TRUE(field.clearButtonVisible());
    field.layoutIfNeeded();
    // The text has to stop short of the button, or long text would run underneath it.
    EXPECT_LT(field.textRectForBounds(field.bounds()).maxX(), field.clearButtonRectForBounds(field.bounds()).x());

    int cleared = 0;
    // Refuses the first tap (1 > 1 is false) and allows the second (2 > 1), so one callback covers
    // both outcomes.
    field.delegate().shouldClear = [&] { return ++cleared > 1; };
    field.clearButtonTapped();
    EXPECT_EQ(field.text(), QStringLiteral("abc"));
    field.clearButtonTapped();
    EXPECT_EQ(field.text(), QString());
    // The field is still editing here, so the mode alone does not show the button; there must also
    // be text to clear.
    EXPECT_FALSE(field.clearButtonVisible());

    auto* right = new View(Rect(0, 0, 30, 30));
    field.setRightView(right);
    // Editing has not ended yet, so the view starts hidden and appears only after the resign
    // below.
    field.setRightViewMode(TextFieldViewMode::UnlessEditing);
    EXPECT_FALSE(field.rightViewVisible());
    EXPECT_TRUE(right->hidden());
    field.resignFirstResponder();
    EXPECT_TRUE(field.rightViewVisible());
    field.layoutIfNeeded();
    // The 30 wide view sits against the right edge of the 200 wide field: 200 - 30 = 170, which is
    // also where the text must end.
    EXPECT_EQ(right->frame(), Rect(170, 0, 30, 30));
    EXPECT_EQ(field.textRectForBounds(field.bounds()).maxX(), 170);
}

TEST(TextFieldViews, ReturnKeyAndSecureEntry) {
    TextField field;
    field.setSecureTextEntry(true);
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    int exits = 0;
    field.becomeFirstResponder();
    // A refusal stops the exit event. With the callback unset, the return key raises that event
    // once and also ends editing.
    field.delegate().shouldReturn = [] { return false; };
    field.addTarget([&](Control&) { ++exits; }, ControlEventEditingDidEndOnExit);
    field.pressReturn();
    EXPECT_EQ(exits, 0);
    field.delegate().shouldReturn = nullptr;
    field.pressReturn();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field.isEditing());
}

namespace {

// Dark pixels (the text's black, the placeholder's grey) in the field's picture.
int inkPixels(os::TextField& field, int darkerThan) {
    const QImage picture = field.snapshot(1).convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += qGray(picture.pixel(x, y)) < darkerThan ? 1 : 0;
    return ink;
}

TEST(TextFieldViews, TextAndPlaceholderShowAboveAViewInsertedAtTheBack) {
    os::TextField field(os::Rect(0, 0, 200, 40));
    field.setPlaceholder(QStringLiteral("请输入答案"));
    // An opaque background put behind the field's own content, as answer blanks do.
    auto* background = new os::View(field.bounds());
    // White has a grey value of 255, above both limits used here, so the background adds no ink of
    // its own.
    background->setBackgroundColor(os::white());
    field.insertSubview(background, 0);
    field.layoutIfNeeded();
    EXPECT_GT(inkPixels(field, 225), 20) << "the placeholder shows";
    field.setText(QStringLiteral("42"));
    EXPECT_GT(inkPixels(field, 100), 20) << "the text shows";
    // Two pictures of an unchanged field must match, so taking one may not disturb what the next
    // one shows.
    EXPECT_EQ(inkPixels(field, 100), inkPixels(field, 100));
    // A view added on top still covers the text, as on the phone.
    auto* cover = new os::View(field.bounds());
    cover->setBackgroundColor(os::white());
    field.addSubview(cover);
    // Uses the wider limit, so even the pale edges of the glyphs have to be covered.
    EXPECT_EQ(inkPixels(field, 225), 0);
}

}  // namespace
