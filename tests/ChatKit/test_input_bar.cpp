/*
 * Checks the message input bar from its layout to its hold-to-talk button, by pressing its
 * controls and comparing frames, pictures, alphas and reports. The fixture puts a bar into a
 * window with animations off, and a recording delegate turns the bar's reports into strings, so
 * one list comparison covers both what was reported and in which order. The delegate also steers
 * the bar: its optional answers allow or refuse a switch, and it keeps the completion of a
 * recording request until a test calls it. Buttons, style and appearance have to be chosen before
 * the bar joins its superview, because the controls are built at that moment.
 */
#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVMessageInputView.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::Rect;

// Records every report in order and answers the two questions as told.
class RecordingBarDelegate : public QVMessageInputViewDelegate {
public:
    // Left empty, the voice switch still goes through, as the voice mode test shows; an explicit
    // false refuses it.
    std::optional<bool> voiceAnswer;
    std::optional<bool> multiMediaAnswer;
    QStringList calls;
    // Calling this plays the part of the recorder becoming ready, at whatever moment the test
    // picks. It is not cleared after use, so it stays callable until the next press on the
    // hold-down button replaces it.
    QVPrepareRecordingCompletion pending;

    void inputTextViewDidBeginEditing(os::TextView*) override { calls << "didBegin"; }
    void inputTextViewWillBeginEditing(os::TextView*) override { calls << "willBegin"; }
    std::optional<bool> shouldChangeToSendVoiceAction() override { return voiceAnswer; }
    std::optional<bool> shouldChangeToMultipleMediaAction() override { return multiMediaAnswer; }
    // The bool is formatted as a number, so entering voice mode reads "voice 1" and leaving it
    // "voice 0".
    void didChangeSendVoiceAction(bool changed) override { calls << QStringLiteral("voice %1").arg(changed); }
    void didSendTextAction(const QString& text) override { calls << QStringLiteral("send [%1]").arg(text); }
    void didSelectedMultipleMediaAction() override { calls << "multiMedia"; }
    void prepareRecordingVoiceActionWithCompletion(QVPrepareRecordingCompletion completion) override {
        calls << "prepare";
        pending = std::move(completion);
    }
    void didStartRecordingVoiceAction() override { calls << "start"; }
    void didCancelRecordingVoiceAction() override { calls << "cancel"; }
    void didFinishRecoingVoiceAction() override { calls << "finish"; }
    void didDragOutsideAction() override { calls << "dragOutside"; }
    void didDragInsideAction() override { calls << "dragInside"; }
    void didSendFaceAction(bool sendFace) override { calls << QStringLiteral("face %1").arg(sendFace); }
};

// What a bar is built with; the defaults give the three buttons and style 0. The values have to
// reach the bar before it gets a superview, since a button that has been built does not go away
// when its flag is cleared later.
struct BarFlags {
    bool voice = true;
    bool multiMedia = true;
    bool face = true;
    int style = 0;
};

class InputBar : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<os::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The bar is null in tests that build none or delete their last one, and a bar that has
        // not joined a superview has no text view yet. Giving up first responder keeps the editing
        // state of one test out of the next.
        if (bar && bar->inputTextView())
            bar->inputTextView()->resignFirstResponder();
        // The appearance object is shared by the tests, so a style map set by one of them would
        // otherwise shape the bars of the next.
        QVConfigurationHelper::appearance()->setupMessageInputViewStyle(std::nullopt);
    }

    // A bar of `width` at the window's bottom, built with `flags`.
    QVMessageInputView* makeBar(double width = 320, BarFlags flags = {}) {
        bar = new QVMessageInputView(Rect(0, 617, width, QVMessageInputView::kHeight));
        // The setters come before addSubview below, because joining the window builds the controls
        // from these flags and this style.
        bar->setAllowsSendVoice(flags.voice);
        bar->setAllowsSendMultiMedia(flags.multiMedia);
        bar->setAllowsSendFace(flags.face);
        bar->setMessageInputViewStyle(flags.style);
        bar->setDelegate(&delegate);
        window->addSubview(bar);
        return bar;
    }
    QVMessageTextView* text() const { return bar->inputTextView(); }

    // Declared first and therefore destroyed last, after the animation scope and the window.
    tltest::ManualClockScope clock;
    // With animations off a switch reaches its final alphas at once, so most tests can check them
    // right after a press.
    os::AnimationsEnabledScope noAnimations{false};
    std::unique_ptr<os::Window> window;
    // Set by makeBar. A test that deletes the bar must build another or put null here, because
    // TearDown follows this pointer.
    QVMessageInputView* bar = nullptr;
    RecordingBarDelegate delegate;
};

// The controls come into being when the bar first gets a superview, not in its constructor, and a
// second joining does not build them anew.
TEST_F(InputBar, ControlsAreBuiltOnJoiningASuperviewWithTheFlagsThen) {
    auto* early = new QVMessageInputView(Rect(0, 0, 320, 50));
    EXPECT_EQ(early->inputTextView(), nullptr);
    window->addSubview(early);
    ASSERT_NE(early->inputTextView(), nullptr);
    // Changed after the controls were built: if joining again rebuilt them, the voice button would
    // be missing below.
    early->setAllowsSendVoice(false);
    early->removeFromSuperview();
    window->addSubview(early);
    EXPECT_NE(early->voiceChangeButton(), nullptr) << "built once";
    // The flexible width lets the bar follow its superview's width, and the flexible top margin
    // keeps it at the bottom when the height changes.
    EXPECT_EQ(early->autoresizingMask(), unsigned(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin));
    // Neither flag was touched in this test, nor was the style below, so these are the defaults.
    EXPECT_TRUE(early->allowsSendFace() && early->allowsSendMultiMedia());
    EXPECT_EQ(early->messageInputViewStyle(), 0);
    // The fixture's own pointer stays null here, so this bar has to be disposed of by the test.
    early->deleteLater();
}

// Pins the layout of a bar with the three buttons at the narrow width, then widens the bar to see
// which parts move and which stretch.
TEST_F(InputBar, AllButtonsOn320Points) {
    makeBar(320);
    EXPECT_EQ(bar->voiceChangeButton()->frame(), Rect(8, 5, 36, 36));
    EXPECT_EQ(bar->voiceChangeButton()->tag(), 0);
    // The voice button ends at 8 + 36 = 44 and the text starts 6 points further. It ends at 50 +
    // 172 = 222, ten points before the emotion button at 232.
    EXPECT_EQ(text()->frame(), Rect(50, 7, 172, 36));
    EXPECT_EQ(bar->faceSendButton()->frame(), Rect(232, 5, 36, 36));
    EXPECT_EQ(bar->faceSendButton()->tag(), 1);
    EXPECT_EQ(bar->multiMediaSendButton()->frame(), Rect(276, 5, 36, 36));
    EXPECT_EQ(bar->multiMediaSendButton()->tag(), 2);
    // The hold-down button covers the text view with a margin: 5 points more on the left and right
    // (50 - 5 = 45, 172 + 10 = 182) and the full height of the bar.
    EXPECT_EQ(bar->holdDownButton()->frame(), Rect(45, 0, 182, 50));
    // The button exists from the start but is transparent; switching to voice mode changes its
    // alpha rather than creating it.
    EXPECT_EQ(bar->holdDownButton()->alpha(), 0);
    EXPECT_EQ(bar->holdDownButton()->titleForState(os::ControlStateNormal), QStringLiteral("按住 说话"));
    EXPECT_EQ(bar->holdDownButton()->titleForState(os::ControlStateHighlighted), QStringLiteral("松开 发送"));
    EXPECT_EQ(text()->placeHolder(), QStringLiteral("发送消息"));
    EXPECT_EQ(text()->returnKeyType(), os::ReturnKeyType::Send);
    EXPECT_TRUE(text()->enablesReturnKeyAutomatically());
    EXPECT_EQ(text()->font().pointSizeF(), os::systemFont(16).pointSizeF());
    // The buttons keep to the right edge when the bar widens.
    bar->setFrame(Rect(0, 617, 375, 50));
    // The bar grew by 375 - 320 = 55 points. The right-hand button moves by that much, 276 + 55 =
    // 331, and the text view takes it as width, 172 + 55 = 227.
    EXPECT_EQ(bar->multiMediaSendButton()->frame().x(), 331);
    EXPECT_EQ(text()->frame().width(), 227);
}

TEST_F(InputBar, WithoutButtonsTheTextTakesTheWidthLessInsets) {
    // The widths are written as 320 less what is taken away. Without buttons style 0 takes 12
    // points and style 1 takes 8; a single button on the right brings style 0 to 56, and two bring
    // it to 104.
    const struct {
        BarFlags flags;
        double left;
        double width;
    } cases[] = {
        {{false, false, false, 0}, 6, 320 - 12},
        {{false, false, false, 1}, 4, 320 - 8},
        {{true, false, false, 0}, 50, 320 - 44},
        {{false, true, false, 0}, 6, 320 - 56},
        {{false, false, true, 0}, 6, 320 - 56},
        {{false, true, true, 0}, 6, 320 - 104},
    };
    for (const auto& c : cases) {
        // A new bar for each case, since flags changed on an existing bar would not rebuild its
        // controls.
        makeBar(320, c.flags);
        SCOPED_TRACE(QStringLiteral("voice %1 multi %2 face %3 style %4")
                         .arg(c.flags.voice)
                         .arg(c.flags.multiMedia)
                         .arg(c.flags.face)
                         .arg(c.flags.style)
                         .toStdString());
        EXPECT_EQ(text()->frame().x(), c.left);
        EXPECT_EQ(text()->frame().width(), c.width);
        // The voice flag governs two controls, the switch button and the hold-down button, so they
        // exist or are missing together.
        EXPECT_EQ(bar->voiceChangeButton() != nullptr, c.flags.voice);
        EXPECT_EQ(bar->holdDownButton() != nullptr, c.flags.voice);
        EXPECT_EQ(bar->multiMediaSendButton() != nullptr, c.flags.multiMedia);
        EXPECT_EQ(bar->faceSendButton() != nullptr, c.flags.face);
        // Without the multimedia button the emotion button takes its place at the right edge, 320
        // - 44 = 276, instead of leaving a gap there.
        if (!c.flags.multiMedia && c.flags.face) {
            EXPECT_EQ(bar->faceSendButton()->frame().x(), 320 - 44);
        }
        delete bar;
        // After the last case nothing assigns the pointer again, so it must be null before
        // TearDown looks at it.
        bar = nullptr;
    }
}

// Style 1 sets only the horizontal part of the text view's frame: left is 48 instead of 50, the
// width is still 172, while top and height stay 0. The background picture, border and rounded
// corners of style 0 are missing too.
TEST_F(InputBar, StyleOneLeavesTheTextViewUnframedAndTheBarPlain) {
    makeBar(320, {true, true, true, 1});
    EXPECT_EQ(text()->frame(), Rect(48, 0, 172, 0));
    EXPECT_TRUE(bar->image().isNull());
    EXPECT_EQ(text()->borderWidth(), 0);
    EXPECT_EQ(text()->cornerRadius(), 0);
}

// Builds three bars in turn, one with the defaults, one with single values overridden and one with
// a background colour. The appearance is set before each bar is made, so that the bar is built
// with it.
TEST_F(InputBar, TheImageLookAndTheColourLook) {
    makeBar(320);
    EXPECT_EQ(bar->image().name(), QStringLiteral("input-bar-flat"));
    EXPECT_TRUE(bar->image().isResizable());
    // The top two points of the picture are kept as they are, and the part below is repeated to
    // fill the height because of the tile mode.
    EXPECT_EQ(bar->image().capInsets(), (os::EdgeInsets{2, 0, 0, 0}));
    EXPECT_EQ(bar->image().resizingMode(), os::Image::ResizingMode::Tile);
    EXPECT_DOUBLE_EQ(text()->borderWidth(), 0.65);
    EXPECT_EQ(text()->cornerRadius(), 6);
    EXPECT_EQ(text()->borderColor(), os::rgbF(0.8, 0.8, 0.8));
    EXPECT_EQ(text()->backgroundColor(), os::white());
    EXPECT_EQ(bar->voiceChangeButton()->backgroundImageForState(os::ControlStateNormal).name(), "voice");
    EXPECT_EQ(bar->voiceChangeButton()->backgroundImageForState(os::ControlStateHighlighted).name(), "voice_HL");
    // The selected state shows a keyboard, since pressing a selected button leads back to typing.
    EXPECT_EQ(bar->voiceChangeButton()->backgroundImageForState(os::ControlStateSelected).name(), "keyboard");
    EXPECT_EQ(bar->faceSendButton()->backgroundImageForState(os::ControlStateSelected).name(), "keyboard");
    EXPECT_EQ(bar->multiMediaSendButton()->backgroundImageForState(os::ControlStateNormal).name(), "multiMedia");
    EXPECT_TRUE(bar->holdDownButton()->backgroundImageForState(os::ControlStateNormal).isResizable());
    // The pointer may dangle for a moment here because makeBar assigns it again before anything
    // else uses it.
    delete bar;

    // Zero numbers take the defaults; a colour switches the look.
    QVConfigurationHelper::appearance()->setupMessageInputViewStyle(QVariantMap{
        {QVConfigurationHelper::kInputViewBorderWidthKey, 0},
        {QVConfigurationHelper::kInputViewCornerRadiusKey, 3},
        {QVConfigurationHelper::kInputViewPlaceHolderKey, QStringLiteral("说点什么")},
        {QVConfigurationHelper::kInputViewPlaceHolderTextColorKey, os::rgb(255, 114, 0)},
        {QVConfigurationHelper::kInputViewVoiceNormalImageNameKey, QStringLiteral("no-such-picture")},
    });
    makeBar(320);
    EXPECT_DOUBLE_EQ(text()->borderWidth(), 0.65);
    EXPECT_EQ(text()->cornerRadius(), 3);
    EXPECT_EQ(text()->placeHolder(), QStringLiteral("说点什么"));
    EXPECT_EQ(text()->placeHolderTextColor(), os::rgb(255, 114, 0));
    // A picture name that finds nothing leaves the button without a picture; the default "voice"
    // does not step in.
    EXPECT_TRUE(bar->voiceChangeButton()->backgroundImageForState(os::ControlStateNormal).isNull());
    delete bar;

    QVConfigurationHelper::appearance()->setupMessageInputViewStyle(
        QVariantMap{{QVConfigurationHelper::kInputViewBackgroundColorKey, os::rgb(40, 80, 120)}});
    makeBar(320);
    // A background colour is applied to the bar and its text view alike and replaces the picture.
    // The border changes place as well: the text view loses its 0.65 line and the bar gets one of
    // 0.5.
    EXPECT_EQ(bar->backgroundColor(), os::rgb(40, 80, 120));
    EXPECT_EQ(text()->backgroundColor(), os::rgb(40, 80, 120));
    EXPECT_EQ(bar->borderColor(), os::rgb(216, 216, 216));
    EXPECT_DOUBLE_EQ(bar->borderWidth(), 0.5);
    EXPECT_TRUE(bar->image().isNull());
    EXPECT_EQ(text()->borderWidth(), 0);
}

// Follows a draft through the modes. Entering voice mode moves the text from the text view into
// inputedText, and pressing the voice button again moves it back. Opening the emotion panel from
// voice mode shows the text view again but leaves it empty.
TEST_F(InputBar, VoiceModeKeepsTheTextAndTheEmotionPanelDoesNotBringItBack) {
    makeBar();
    ASSERT_TRUE(text()->insertText(QStringLiteral("你好")));
    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    EXPECT_TRUE(bar->voiceChangeButton()->selected());
    EXPECT_EQ(bar->inputedText(), QStringLiteral("你好"));
    EXPECT_EQ(text()->text(), QString());
    EXPECT_FALSE(text()->isFirstResponder());
    EXPECT_EQ(bar->holdDownButton()->alpha(), 1);
    EXPECT_EQ(text()->alpha(), 0);
    // Only the last report is compared, because inserting text may have reported the start of
    // editing before it.
    EXPECT_EQ(delegate.calls.last(), "voice 1");

    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    EXPECT_FALSE(bar->voiceChangeButton()->selected());
    EXPECT_EQ(text()->text(), QStringLiteral("你好"));
    EXPECT_EQ(bar->inputedText(), QString());
    EXPECT_TRUE(text()->isFirstResponder());
    EXPECT_EQ(bar->holdDownButton()->alpha(), 0);
    EXPECT_EQ(text()->alpha(), 1);
    EXPECT_EQ(delegate.calls.last(), "voice 0");

    // Back into voice mode with the draft set aside, so that the emotion button is pressed from
    // there.
    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    delegate.calls.clear();
    bar->messageStyleButtonClicked(bar->faceSendButton());
    EXPECT_TRUE(bar->faceSendButton()->selected());
    EXPECT_FALSE(bar->voiceChangeButton()->selected());
    EXPECT_EQ(text()->text(), QString());
    EXPECT_EQ(text()->alpha(), 1);
    EXPECT_EQ(bar->holdDownButton()->alpha(), 0);
    // The voice button was deselected as well, yet no "voice 0" is reported; the delegate hears
    // only about the emotion panel.
    EXPECT_EQ(delegate.calls, QStringList{"face 1"});
    // Closing the emotion panel selects the voice button again.
    bar->messageStyleButtonClicked(bar->faceSendButton());
    EXPECT_TRUE(bar->voiceChangeButton()->selected());
    EXPECT_EQ(delegate.calls.last(), "face 0");
    // Editing again deselects both.
    bar->messageStyleButtonClicked(bar->faceSendButton());
    // The panel was opened again just before, so there is a selected emotion button for the start
    // of editing to deselect.
    ASSERT_TRUE(text()->becomeFirstResponder());
    EXPECT_FALSE(bar->faceSendButton()->selected());
    EXPECT_FALSE(bar->voiceChangeButton()->selected());
    // Takes the last two reports, whatever came earlier, and fixes their order.
    EXPECT_EQ(delegate.calls.mid(delegate.calls.size() - 2), (QStringList{"willBegin", "didBegin"}));
}

// Compares alpha, which has its final value as soon as the button is pressed, with
// presentationAlpha, which moves there while the clock advances.
TEST_F(InputBar, TheSwitchesAnimateForAFifthOfASecond) {
    // Overrides the fixture's scope until the end of this test.
    os::AnimationsEnabledScope animations(true);
    makeBar();
    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    EXPECT_TRUE(bar->voiceChangeButton()->selected());
    EXPECT_EQ(bar->holdDownButton()->alpha(), 1);
    // Half of the 0.2 seconds, so the shown alpha must lie strictly between its two ends.
    clock.advanceSeconds(0.1);
    EXPECT_GT(bar->holdDownButton()->presentationAlpha(), 0);
    EXPECT_LT(bar->holdDownButton()->presentationAlpha(), 1);
    EXPECT_EQ(os::runningAnimationCount(), 1);
    // Together 0.1 + 0.15 = 0.25 seconds, just past the end of the animation.
    clock.advanceSeconds(0.15);
    EXPECT_EQ(os::runningAnimationCount(), 0);
    EXPECT_EQ(bar->holdDownButton()->presentationAlpha(), 1);
    EXPECT_EQ(text()->presentationAlpha(), 0);
}

// The delegate is asked before anything changes, so a refusal leaves selection, text and editing
// as they were and produces no report.
TEST_F(InputBar, RefusedSwitchesChangeNothing) {
    makeBar();
    text()->insertText(QStringLiteral("留着"));
    delegate.voiceAnswer = false;
    delegate.multiMediaAnswer = false;
    // Drops what inserting the text reported, so that the list must stay empty through both
    // refused presses.
    delegate.calls.clear();
    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    bar->messageStyleButtonClicked(bar->multiMediaSendButton());
    EXPECT_FALSE(bar->voiceChangeButton()->selected());
    EXPECT_FALSE(bar->multiMediaSendButton()->selected());
    EXPECT_EQ(text()->text(), QStringLiteral("留着"));
    EXPECT_TRUE(text()->isFirstResponder());
    EXPECT_TRUE(delegate.calls.isEmpty());

    // Answered yes: the multimedia button toggles and deselects the emotion button.
    delegate.multiMediaAnswer = true;
    // Selected by hand, to give the multimedia button something to deselect.
    bar->faceSendButton()->setSelected(true);
    // Goes through the control event instead of calling the handler, which also checks that the
    // button is connected to it.
    bar->multiMediaSendButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(bar->multiMediaSendButton()->selected());
    EXPECT_FALSE(bar->faceSendButton()->selected());
    EXPECT_FALSE(text()->isFirstResponder());
    EXPECT_EQ(delegate.calls, QStringList{"multiMedia"});
    // A second press toggles back and returns to editing, with the text view visible.
    bar->multiMediaSendButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(bar->multiMediaSendButton()->selected());
    EXPECT_TRUE(text()->isFirstResponder());
    EXPECT_EQ(bar->holdDownButton()->alpha(), 0);
    EXPECT_EQ(text()->alpha(), 1);
}

// A typed newline stands for the Send key: insertText returns false and the newline does not enter
// the text. The text is handed over with its blanks untouched.
TEST_F(InputBar, SendKeepsLeadingSpacesAndIsNotOfferedWhenEmpty) {
    makeBar();
    ASSERT_TRUE(text()->becomeFirstResponder());
    // Drops the reports that editing has begun.
    delegate.calls.clear();
    // With no text to send, the newline is swallowed and the delegate hears nothing.
    EXPECT_FALSE(text()->insertText(QStringLiteral("\n")));
    EXPECT_TRUE(delegate.calls.isEmpty());
    text()->insertText(QStringLiteral("  早上好 "));
    EXPECT_FALSE(text()->insertText(QStringLiteral("\n")));
    EXPECT_EQ(delegate.calls, QStringList{"send [  早上好 ]"});
    EXPECT_EQ(text()->text(), QStringLiteral("  早上好 ")) << "clearing is the owner's";
}

// Two accessors differ by a single capital letter: placeHolder returns the string as it was set,
// placeholder the string as it is shown.
TEST_F(InputBar, ALongPlaceholderIsCutToALine) {
    makeBar();
    const QString forty = QStringLiteral("abcdefghijklmnopqrstuvwx yz0123456789ABC");
    ASSERT_EQ(forty.size(), 40);
    text()->setPlaceHolder(forty);
    EXPECT_EQ(text()->placeHolder(), forty);
    // Of the 40 characters the 24 letters before the space remain, followed directly by the dots.
    EXPECT_EQ(text()->placeholder(), QStringLiteral("abcdefghijklmnopqrstuvwx..."));
    // A short string is shown unchanged, even when it ends in dots of its own.
    text()->setPlaceHolder(QStringLiteral("回复..."));
    EXPECT_EQ(text()->placeholder(), QStringLiteral("回复..."));
}

TEST_F(InputBar, LineCountsAndTheInsetsOfALongText) {
    EXPECT_EQ(QVMessageInputView::maxHeight(), 144);
    EXPECT_EQ(QVMessageInputView::maxLines(), 3);
    EXPECT_EQ(QVMessageTextView::maxCharactersPerLine(), 33);
    // Whole lines of 33 characters plus one: 165 / 33 + 1 = 6, while 164 / 33 rounds down to 4 and
    // gives 5.
    EXPECT_EQ(QVMessageTextView::numberOfLinesForMessage(QString(165, QLatin1Char('x'))), 6);
    EXPECT_EQ(QVMessageTextView::numberOfLinesForMessage(QString(164, QLatin1Char('x'))), 5);
    // Counting by newlines also comes out one higher than the lines written, so five lines give 6
    // and four give 5.
    EXPECT_EQ(MessageInputView::numberOfLines(QStringLiteral("a\nb\nc\nd\ne")), 6);
    EXPECT_EQ(MessageInputView::numberOfLines(QStringLiteral("a\nb\nc\nd")), 5);
    EXPECT_EQ(MessageInputView::stringByTrimingWhitespace(QStringLiteral(" \n 字 \t\n")), QStringLiteral("字"));
    {
        // The inner braces end this scope, so the cases below run with the usual screen and its 33
        // characters per line again.
        os::ScreenMetricsScope pad(os::Screen::device({1536, 2048}, 2, os::UserInterfaceIdiom::Pad));
        EXPECT_EQ(QVMessageInputView::maxHeight(), 324);
        EXPECT_EQ(QVMessageTextView::maxCharactersPerLine(), 109);
    }

    // The inset appears once either count reaches 6. Five short lines get there by their newlines
    // and 165 characters without a newline by their length; one step less in either leaves it at
    // 0.
    makeBar();
    const struct {
        QString text;
        double inset;
    } cases[] = {
        {QStringLiteral("a\nb\nc\nd"), 0},
        {QStringLiteral("a\nb\nc\nd\ne"), 4},
        {QString(164, QLatin1Char('x')), 0},
        {QString(165, QLatin1Char('x')), 4},
    };
    for (const auto& c : cases) {
        text()->setText(c.text);
        const double before = text()->frame().height();
        // The text has to be set before this call, which chooses the inset by it. The matching
        // call with -20 restores the height for the next case.
        bar->adjustTextViewHeightBy(20);
        EXPECT_EQ(text()->frame().height(), before + 20);
        // The inset is the same at top and bottom, and the sides stay at 0.
        EXPECT_EQ(text()->contentInset(), (os::EdgeInsets{c.inset, 0, c.inset, 0})) << c.text.toStdString();
        EXPECT_TRUE(text()->scrollEnabled());
        bar->adjustTextViewHeightBy(-20);
        EXPECT_EQ(text()->frame().height(), before);
    }
}

// Pressing asks the delegate to prepare and hands it a completion. Calling that starts the
// recording and returns true if the finger is still down; after a release it returns false and
// "start" is not reported.
TEST_F(InputBar, ATapReleasedBeforeTheRecorderIsReadyStartsNothing) {
    makeBar();
    // The hold-down button is transparent outside voice mode, so the switch comes before any touch
    // on it.
    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    delegate.calls.clear();
    os::View* talk = bar->holdDownButton();
    ASSERT_EQ(os::synth::tap(talk), talk);
    EXPECT_TRUE(bar->isCancelled());
    EXPECT_FALSE(bar->isRecording());
    ASSERT_TRUE(delegate.pending);
    // The recorder is ready too late: the tap has already been released.
    EXPECT_FALSE(delegate.pending());
    EXPECT_FALSE(bar->isRecording());
    EXPECT_EQ(delegate.calls, QStringList{"prepare"});

    // A press that outlasts the recorder's start records; drags and the release report.
    delegate.calls.clear();
    ASSERT_EQ(os::synth::press(talk), talk);
    // A new press clears the cancelled mark that the tap left behind.
    EXPECT_FALSE(bar->isCancelled());
    ASSERT_TRUE(delegate.pending);
    EXPECT_TRUE(delegate.pending());
    EXPECT_TRUE(bar->isRecording());
    const os::Point inside = talk->bounds().center();
    os::synth::moveTo(talk, {inside.x, -80});
    // Still outside, so this move adds no second "dragOutside"; the bar reports crossings of the
    // border, not movements.
    os::synth::moveTo(talk, {inside.x, -90});
    os::synth::moveTo(talk, inside);
    os::synth::release(talk, inside);
    EXPECT_EQ(delegate.calls, (QStringList{"prepare", "start", "dragOutside", "dragInside", "finish"}));

    delegate.calls.clear();
    os::synth::press(talk);
    delegate.pending();
    os::synth::moveTo(talk, {inside.x, -80});
    // The place of the release decides the outcome: outside the button it cancels, inside it
    // finishes as above.
    os::synth::release(talk, os::Point{inside.x, -80});
    EXPECT_EQ(delegate.calls, (QStringList{"prepare", "start", "dragOutside", "cancel"}));

    // The completion of a bar that is gone answers no.
    os::synth::press(talk);
    // A copy that outlives the bar. The touch is ended before the bar is deleted, and the call
    // afterwards must find out that the bar is gone instead of using it.
    QVPrepareRecordingCompletion late = delegate.pending;
    os::synth::cancel(talk);
    delete bar;
    bar = nullptr;
    EXPECT_FALSE(late());
}

}  // namespace
