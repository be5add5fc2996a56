/*
 * Builds a chat input bar in code and runs it as a small state machine on the selected flags of
 * its buttons. Entering a superview builds the buttons, then the text view in the space they
 * leave, then the hold-to-talk button over the text view; each step reads what the one before
 * placed. Taps go through one action that tells buttons apart by tag, and the handlers flip the
 * flags, fade between text view and talk button, and report to the delegate. Callbacks hold the
 * bar through a QPointer, so one that arrives after the bar is gone does not touch it.
 */
#include "ChatKit/QVMessageInputView.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "os/foundation/Locale.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

// The top offset is fixed rather than derived from the bar's height, so the buttons are not
// centred again for a bar of another height.
constexpr double kButtonSize = 36;
constexpr double kButtonMargin = 8;
constexpr double kButtonTop = 5;
constexpr double kSwitchDuration = 0.2;
// From this many lines on the text gets insets and follows its end.
constexpr int kScrollingLines = 6;

bool isPad() { return os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad; }

// Read only while the controls are being built, so a value changed later does not reach a bar that
// already has its controls.
QVariant inputStyle(const QString& key) { return QVConfigurationHelper::appearance()->inputViewStyleValue(key); }

os::Image styleImage(const QString& key) { return os::Image::named(inputStyle(key).toString()); }

QString kitString(const QString& key) {
    return os::locale::localizedString(key, QVConfigurationHelper::kStringsTable);
}

// A number of the style, else `fallback` (also for 0).
double styleNumber(const QString& key, double fallback) {
    const double value = inputStyle(key).toDouble();
    return value > 0 ? value : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text helpers

QString MessageInputView::stringByTrimingWhitespace(const QString& text) { return text.trimmed(); }

// Counts line breaks only and knows nothing of wrapping: "a\nb" has one break and gives 3, a text
// without breaks gives 2. adjustTextViewHeightBy() pairs it with the length estimate to cover long
// lines.
int MessageInputView::numberOfLines(const QString& text) { return int(text.count(QLatin1Char('\n'))) + 2; }

// ---------------------------------------------------------------------------
// QVMessageTextView

QVMessageTextView::QVMessageTextView(const os::Rect& frame) : os::TextView(frame) {
    setPlaceholderColor(os::rgbF(0.667, 0.667, 0.667));
    setAutoresizingMask(os::AutoresizingFlexibleWidth);
    setScrollEnabled(true);
    setUserInteractionEnabled(true);
    setFont(os::systemFont(16));
    setTextColor(os::black());
    setBackgroundColor(os::white());
    setTextAlignment(os::TextAlignment::Left);
    // Read once, before any content inset is applied, because setContentInset() adds to this value
    // and needs the view's own inset unchanged.
    m_baseInset = textContainerInset();
}

void QVMessageTextView::setContentInset(const os::EdgeInsets& inset) {
    if (inset == m_contentInset)
        return;
    m_contentInset = inset;
    // Adds to the stored base, not to the current inset, so repeated calls do not pile up. With a
    // base top of 8, an inset of 4 gives 12, and a zero inset brings back 8.
    setTextContainerInset({m_baseInset.top + inset.top, m_baseInset.left + inset.left,
                           m_baseInset.bottom + inset.bottom, m_baseInset.right + inset.right});
    update();
}

void QVMessageTextView::scrollToEnd() {
    QScrollBar* bar = editor()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The cursor has the last word: if it stands above the final lines, the view moves back until
    // the cursor shows.
    editor()->ensureCursorVisible();
}

void QVMessageTextView::setPlaceHolder(const QString& placeHolder) {
    if (placeHolder == m_placeHolder)
        return;
    // The full text is kept and only the shown one is cut, so placeHolder() returns what was set.
    // On a phone, 40 characters show as the first 25, trimmed, plus three dots; 33 characters are
    // shown whole.
    m_placeHolder = placeHolder;
    const int max = maxCharactersPerLine();
    setPlaceholder(placeHolder.size() > max
                       ? MessageInputView::stringByTrimingWhitespace(placeHolder.left(max - 8)) + QStringLiteral("...")
                       : placeHolder);
}

void QVMessageTextView::setPlaceHolderTextColor(const QColor& color) {
    if (color != placeholderColor())
        setPlaceholderColor(color);
}

// A fixed estimate per device, not measured: neither the font nor the view's width changes it, so
// the line counts built on it are approximate.
int QVMessageTextView::maxCharactersPerLine() { return isPad() ? 109 : 33; }

int QVMessageTextView::numberOfLinesForMessage(const QString& text) {
    // Integer division, so a line counts as full one character early: on a phone 32 characters
    // give 1 line and 33 give 2. An empty text gives 1.
    return int(text.size()) / maxCharactersPerLine() + 1;
}

// ---------------------------------------------------------------------------
// QVMessageInputView

QVMessageInputView::QVMessageInputView(const os::Rect& frame) : os::ImageView(frame) { setup(); }

QVMessageInputView::~QVMessageInputView() {
    m_inputedText.clear();
    // The text view can be gone before the bar, hence the check. Emptying its delegate keeps its
    // callbacks away from a bar that is being torn down.
    if (m_inputTextView)
        m_inputTextView->setDelegate({});
}

void QVMessageInputView::setup() {
    // Flexible width and top margin make the bar follow its superview's width and keep its
    // distance to the bottom edge.
    setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    setUserInteractionEnabled(true);
    m_allowsSendVoice = m_allowsSendMultiMedia = m_allowsSendFace = true;
    m_style = 0;
}

double QVMessageInputView::textViewLineHeight() { return 36; }

int QVMessageInputView::maxLines() { return isPad() ? 8 : 3; }

// One line more than maxLines(): 9 x 36 = 324 on a pad.
double QVMessageInputView::maxHeight() { return (maxLines() + 1) * textViewLineHeight(); }

void QVMessageInputView::didMoveToSuperview() {
    os::ImageView::didMoveToSuperview();
    // Building waits for a superview, which leaves the owner time to set the allow flags, the
    // style and the frame first.
    if (superview())
        setupMessageInputViewBarWithStyle(m_style);
}

os::Button* QVMessageInputView::createButtonWithImage(const os::Image& image, const os::Image& highlightedImage) {
    auto* button = new os::Button(os::Rect(0, 0, kButtonSize, kButtonSize));
    if (!image.isNull())
        button->setBackgroundImage(image, os::ControlStateNormal);
    if (!highlightedImage.isNull())
        button->setBackgroundImage(highlightedImage, os::ControlStateHighlighted);
    return button;
}

void QVMessageInputView::setupMessageInputViewBarWithStyle(int style) {
    if (m_built)
        return;
    // Set before the work starts, so a move to another superview or a direct call cannot add a
    // second set of controls.
    m_built = true;
    const double width = bounds().width();
    const double inset = style == 1 ? 4 : 6;
    // `used` gathers the width taken by buttons and gaps, `textLeft` where the text starts. For a
    // bar 320 wide in style 0 with all three buttons, the text starts at 6 + 8 + 36 = 50 and used
    // is 44 + 56 + 48 = 148, so the text is 172 wide and ends at 222, 10 points before the emotion
    // button at 232.
    double used = 0;
    double textLeft = inset;
    QPointer<QVMessageInputView> self(this);
    // The cast to os::Button holds because this action is attached only to the three buttons made
    // below. Attach it to no other kind of control.
    const auto styleAction = [self](os::Control& sender) {
        if (self)
            self->messageStyleButtonClicked(static_cast<os::Button*>(&sender));
    };
    const os::Image keyboard = styleImage(QVConfigurationHelper::kInputViewKeyboardNormalImageNameKey);

    if (m_allowsSendVoice) {
        m_voiceChangeButton = createButtonWithImage(styleImage(QVConfigurationHelper::kInputViewVoiceNormalImageNameKey),
                                                    styleImage(QVConfigurationHelper::kInputViewVoiceHLImageNameKey));
        // The selected state shows the keyboard image, as the next tap then leads back to typing.
        if (!keyboard.isNull())
            m_voiceChangeButton->setBackgroundImage(keyboard, os::ControlStateSelected);
        m_voiceChangeButton->setTag(kVoiceTag);
        m_voiceChangeButton->addTarget(styleAction, os::ControlEventTouchUpInside);
        m_voiceChangeButton->setFrame(os::Rect(kButtonMargin, kButtonTop, kButtonSize, kButtonSize));
        addSubview(m_voiceChangeButton);
        textLeft = inset + kButtonMargin + kButtonSize;
        used = kButtonMargin + kButtonSize;
    }
    if (m_allowsSendMultiMedia) {
        m_multiMediaSendButton =
            createButtonWithImage(styleImage(QVConfigurationHelper::kInputViewExtensionNormalImageNameKey),
                                  styleImage(QVConfigurationHelper::kInputViewExtensionHLImageNameKey));
        // The x position comes from the bar's width at this moment; the flexible left margin keeps
        // the button at the right edge when the bar changes width.
        m_multiMediaSendButton->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
        m_multiMediaSendButton->setTag(kMultiMediaTag);
        m_multiMediaSendButton->addTarget(styleAction, os::ControlEventTouchUpInside);
        m_multiMediaSendButton->setFrame(
            os::Rect(width - kButtonMargin - kButtonSize, kButtonTop, kButtonSize, kButtonSize));
        addSubview(m_multiMediaSendButton);
        used += kButtonSize + 20;
    }
    if (m_allowsSendFace) {
        m_faceSendButton = createButtonWithImage(styleImage(QVConfigurationHelper::kInputViewEmotionNormalImageNameKey),
                                                 styleImage(QVConfigurationHelper::kInputViewEmotionHLImageNameKey));
        if (!keyboard.isNull())
            m_faceSendButton->setBackgroundImage(keyboard, os::ControlStateSelected);
        m_faceSendButton->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
        m_faceSendButton->setTag(kFaceTag);
        m_faceSendButton->addTarget(styleAction, os::ControlEventTouchUpInside);
        double x = width - kButtonMargin - kButtonSize;
        // The multimedia button must be placed first, because the emotion button sits to its left
        // when it exists and takes over its place at the right edge when it does not.
        if (m_multiMediaSendButton) {
            x = m_multiMediaSendButton->frame().x() - kButtonSize - kButtonMargin;
            used += kButtonSize + 12;
        } else {
            used += kButtonSize + 20;
        }
        m_faceSendButton->setFrame(os::Rect(x, kButtonTop, kButtonSize, kButtonSize));
        addSubview(m_faceSendButton);
    }
    const bool anyButton = m_voiceChangeButton || m_multiMediaSendButton || m_faceSendButton;
    buildTextView(textLeft, anyButton ? width - used : width - 2 * inset);
    // Only style 0 gives the text view its height. In another style it keeps the zero height from
    // buildTextView() until its frame is changed from outside.
    if (style == 0)
        styleBar(textLeft, m_inputTextView->frame().width());
    // Comes last because the talk button copies the text view's final frame.
    if (m_allowsSendVoice)
        buildHoldDownButton();
}

void QVMessageInputView::buildTextView(double left, double width) {
    m_inputTextView = new QVMessageTextView(os::Rect(left, 0, width, 0));
    m_inputTextView->setReturnKeyType(os::ReturnKeyType::Send);
    m_inputTextView->setEnablesReturnKeyAutomatically(true);
    if (const QVariant color = inputStyle(QVConfigurationHelper::kInputViewPlaceHolderTextColorKey);
        color.canConvert<QColor>())
        m_inputTextView->setPlaceHolderTextColor(color.value<QColor>());
    if (const QVariant color = inputStyle(QVConfigurationHelper::kInputViewTextColorKey); color.canConvert<QColor>())
        m_inputTextView->setTextColor(color.value<QColor>());
    const QVariant placeHolder = inputStyle(QVConfigurationHelper::kInputViewPlaceHolderKey);
    // Only a missing value brings the localized default; a placeholder set to an empty string is
    // valid and stays empty.
    m_inputTextView->setPlaceHolder(placeHolder.isValid() ? placeHolder.toString()
                                                          : kitString(QStringLiteral("SendAMessage")));

    QPointer<QVMessageInputView> self(this);
    os::TextViewDelegate textDelegate;
    textDelegate.shouldBeginEditing = [self] {
        if (!self)
            return true;
        // Told before the buttons are reset, so the delegate can still read from them which mode
        // the bar was in.
        if (self->m_delegate)
            self->m_delegate->inputTextViewWillBeginEditing(self->m_inputTextView);
        if (self->m_faceSendButton)
            self->m_faceSendButton->setSelected(false);
        if (self->m_voiceChangeButton)
            self->m_voiceChangeButton->setSelected(false);
        return true;
    };
    textDelegate.didBeginEditing = [self] {
        if (self && self->m_delegate)
            self->m_delegate->inputTextViewDidBeginEditing(self->m_inputTextView);
    };
    textDelegate.shouldChangeText = [self](os::TextRange, const QString& replacement) {
        // Only a replacement that is exactly one line break counts as Send. Pasted text such as
        // "a\nb" goes in as ordinary text, and so a text can hold several lines.
        if (replacement != QLatin1String("\n"))
            return true;
        if (self && self->m_delegate)
            self->m_delegate->didSendTextAction(self->m_inputTextView->text());
        // Refusing the change keeps the line break out of the text. The bar does not clear the
        // text after sending; that is left to the delegate.
        return false;
    };
    m_inputTextView->setDelegate(std::move(textDelegate));
    addSubview(m_inputTextView);
}

void QVMessageInputView::styleBar(double left, double width) {
    const double height = bounds().height();
    // Centres the one-line text view: in a bar 50 high it starts at (50 - 36) / 2 = 7.
    m_inputTextView->setFrame(os::Rect(left, (height - textViewLineHeight()) / 2, width, textViewLineHeight()));
    m_inputTextView->setBackgroundColor(os::white());
    const QVariant background = inputStyle(QVConfigurationHelper::kInputViewBackgroundColorKey);
    // canConvert() looks only at the stored type, and a string that names no colour converts to an
    // invalid QColor, hence the second check. A valid colour makes the bar flat: it returns before
    // the text view's border and the background image are set.
    if (background.canConvert<QColor>() && background.value<QColor>().isValid()) {
        setBackgroundColor(background.value<QColor>());
        m_inputTextView->setBackgroundColor(background.value<QColor>());
        setBorderColor(os::rgb(216, 216, 216));
        setBorderWidth(0.5);
        return;
    }
    const QVariant border = inputStyle(QVConfigurationHelper::kInputViewBorderColorKey);
    m_inputTextView->setBorderColor(border.canConvert<QColor>() ? border.value<QColor>() : os::rgbF(0.8, 0.8, 0.8));
    m_inputTextView->setBorderWidth(styleNumber(QVConfigurationHelper::kInputViewBorderWidthKey, 0.65));
    m_inputTextView->setCornerRadius(styleNumber(QVConfigurationHelper::kInputViewCornerRadiusKey, 6));
    // The top 2 points of the image stay as they are and the rest is tiled to fill the bar.
    setImage(styleImage(QVConfigurationHelper::kInputViewBackgroundImageNameKey)
                 .resizableImageWithCapInsets({2, 0, 0, 0}, os::Image::ResizingMode::Tile));
}

void QVMessageInputView::buildHoldDownButton() {
    const os::EdgeInsets caps{9, 9, 9, 9};
    m_holdDownButton = createButtonWithImage(
        styleImage(QVConfigurationHelper::kInputViewVoiceHolderImageNameKey)
            .resizableImageWithCapInsets(caps, os::Image::ResizingMode::Stretch),
        styleImage(QVConfigurationHelper::kInputViewVoiceHolderHLImageNameKey)
            .resizableImageWithCapInsets(caps, os::Image::ResizingMode::Stretch));
    m_holdDownButton->setTitleColor(os::rgbF(0.333, 0.333, 0.333), os::ControlStateNormal);
    m_holdDownButton->setTitle(kitString(QStringLiteral("HoldToTalk")), os::ControlStateNormal);
    m_holdDownButton->setTitle(kitString(QStringLiteral("ReleaseToSend")), os::ControlStateHighlighted);
    const os::Rect text = m_inputTextView->frame();
    // Reaches 5 points past the text view on either side and fills the bar's height: a text view
    // at 50 with width 172 gives a button at 45 with width 182.
    m_holdDownButton->setFrame(os::Rect(text.x() - 5, 0, text.width() + 10, bounds().height()));
    // Both views stay in place, one over the other, and the mode is shown by alpha alone.
    m_holdDownButton->setAlpha(m_voiceChangeButton && m_voiceChangeButton->selected() ? 1 : 0);
    QPointer<QVMessageInputView> self(this);
    // Turns a member function into a control handler, so the five touch events share one check
    // that the bar still exists.
    const auto on = [self](void (QVMessageInputView::*event)()) {
        return [self, event](os::Control&) {
            if (self)
                (self.data()->*event)();
        };
    };
    m_holdDownButton->addTarget(on(&QVMessageInputView::holdDownButtonTouchDown), os::ControlEventTouchDown);
    m_holdDownButton->addTarget(on(&QVMessageInputView::holdDownButtonTouchUpOutside), os::ControlEventTouchUpOutside);
    m_holdDownButton->addTarget(on(&QVMessageInputView::holdDownButtonTouchUpInside), os::ControlEventTouchUpInside);
    m_holdDownButton->addTarget(on(&QVMessageInputView::holdDownDragOutside), os::ControlEventTouchDragExit);
    m_holdDownButton->addTarget(on(&QVMessageInputView::holdDownDragInside), os::ControlEventTouchDragEnter);
    addSubview(m_holdDownButton);
}

// ---------------------------------------------------------------------------
// Switching modes

void QVMessageInputView::messageStyleButtonClicked(os::Button* sender) {
    if (!sender)
        return;
    switch (sender->tag()) {
    case kVoiceTag:
        voiceButtonClicked();
        break;
    case kFaceTag:
        faceButtonClicked();
        break;
    case kMultiMediaTag:
        multiMediaButtonClicked();
        break;
    default:
        break;
    }
}

void QVMessageInputView::voiceButtonClicked() {
    if (!m_voiceChangeButton || !m_inputTextView)
        return;
    // Comparing the optional with false is true only when it holds false; an unanswered question
    // (nullopt) lets the switch go on. The question comes before any change, so a refusal leaves
    // the bar as it was.
    if (m_delegate && m_delegate->shouldChangeToSendVoiceAction() == false)
        return;
    const bool voice = !m_voiceChangeButton->selected();
    m_voiceChangeButton->setSelected(voice);
    if (voice) {
        // The text must be saved before the view is emptied. While the bar is in voice mode the
        // draft lives in m_inputedText, and restoreInputedText() brings it back on the way out.
        m_inputedText = m_inputTextView->text();
        m_inputTextView->setText(QString());
        m_inputTextView->resignFirstResponder();
    } else {
        restoreInputedText();
    }
    QPointer<QVMessageInputView> self(this);
    os::animate(kSwitchDuration, 0, 0, [self, voice] {
        if (!self)
            return;
        if (self->m_holdDownButton)
            self->m_holdDownButton->setAlpha(voice ? 1 : 0);
        self->m_inputTextView->setAlpha(voice ? 0 : 1);
    });
    // Reported after the flag and the text have changed, so the delegate finds the bar in its new
    // mode, though the fade may still be running.
    if (self && m_delegate)
        m_delegate->didChangeSendVoiceAction(voice);
}

// Unlike the other two buttons this one asks the delegate nothing first; it toggles and then
// reports its new state.
void QVMessageInputView::faceButtonClicked() {
    if (!m_faceSendButton)
        return;
    const bool face = !m_faceSendButton->selected();
    m_faceSendButton->setSelected(face);
    if (m_voiceChangeButton)
        m_voiceChangeButton->setSelected(!face);
    showTextView(true);
    if (m_delegate)
        m_delegate->didSendFaceAction(face);
}

void QVMessageInputView::multiMediaButtonClicked() {
    if (!m_multiMediaSendButton || !m_inputTextView)
        return;
    // As for the voice button, only an explicit false stops the toggle.
    if (m_delegate && m_delegate->shouldChangeToMultipleMediaAction() == false)
        return;
    const bool selected = !m_multiMediaSendButton->selected();
    m_multiMediaSendButton->setSelected(selected);
    if (m_faceSendButton)
        m_faceSendButton->setSelected(false);
    if (selected) {
        // Turning the button on gives up the keyboard before the delegate is told, and only this
        // direction is reported.
        m_inputTextView->resignFirstResponder();
        if (m_delegate)
            m_delegate->didSelectedMultipleMediaAction();
        return;
    }
    restoreInputedText();
    showTextView(false);
}

// Replaces the text view's whole text with the kept one, then empties the store, in that order,
// and takes the focus so typing can go on.
void QVMessageInputView::restoreInputedText() {
    m_inputTextView->setText(m_inputedText);
    m_inputedText.clear();
    m_inputTextView->becomeFirstResponder();
}

void QVMessageInputView::showTextView(bool animated) {
    QPointer<QVMessageInputView> self(this);
    // The same closure serves both ways: handed to the animation or run at once. It may run later,
    // so it checks the bar and both views again.
    const auto show = [self] {
        if (!self)
            return;
        if (self->m_holdDownButton)
            self->m_holdDownButton->setAlpha(0);
        if (self->m_inputTextView)
            self->m_inputTextView->setAlpha(1);
    };
    if (animated)
        os::animate(kSwitchDuration, 0, 0, show);
    else
        show();
}

// ---------------------------------------------------------------------------
// Hold to talk

void QVMessageInputView::holdDownButtonTouchDown() {
    // Both flags describe a single press and are reset only here, so they keep their last values
    // after the finger lifts until the next press.
    m_isCancelled = false;
    m_isRecording = false;
    if (!m_delegate)
        return;
    QPointer<QVMessageInputView> self(this);
    // The recorder may take a while, so the press can end before the completion runs. In that case
    // holdDownEvent() has set m_isCancelled, and the completion answers false without starting or
    // reporting a recording.
    m_delegate->prepareRecordingVoiceActionWithCompletion([self] {
        if (!self || self->m_isCancelled)
            return false;
        // Set before the report, so that isRecording() is already true inside
        // didStartRecordingVoiceAction().
        self->m_isRecording = true;
        if (self->m_delegate)
            self->m_delegate->didStartRecordingVoiceAction();
        return true;
    });
}

void QVMessageInputView::holdDownEvent(void (QVMessageInputViewDelegate::*report)()) {
    // Applies to drags as well as releases: sliding off the button before the recorder is ready
    // cancels the press, and sliding back does not revive it. The delegate hears nothing of such a
    // press through `report`.
    if (!m_isRecording) {
        m_isCancelled = true;
        return;
    }
    if (m_delegate)
        (m_delegate->*report)();
}

void QVMessageInputView::holdDownButtonTouchUpInside() {
    holdDownEvent(&QVMessageInputViewDelegate::didFinishRecoingVoiceAction);
}

void QVMessageInputView::holdDownButtonTouchUpOutside() {
    holdDownEvent(&QVMessageInputViewDelegate::didCancelRecordingVoiceAction);
}

void QVMessageInputView::holdDownDragOutside() { holdDownEvent(&QVMessageInputViewDelegate::didDragOutsideAction); }

void QVMessageInputView::holdDownDragInside() { holdDownEvent(&QVMessageInputViewDelegate::didDragInsideAction); }

// ---------------------------------------------------------------------------
// Growth

void QVMessageInputView::adjustTextViewHeightBy(double change) {
    if (!m_inputTextView)
        return;
    os::Rect frame = m_inputTextView->frame();
    // A negative change shrinks the view. No limit is applied here, so maxHeight() holds only if
    // the caller picks the change to fit it.
    frame.size.height += change;
    m_inputTextView->setFrame(frame);
    // Takes the larger of two estimates, by length and by line breaks. On a phone, 170 characters
    // without a break give 170 / 33 + 1 = 6 against 2, and a short text with four breaks gives 4 +
    // 2 = 6 against 1; both reach the scrolling limit.
    const int lines = std::max(m_inputTextView->numberOfLinesOfText(),
                               MessageInputView::numberOfLines(m_inputTextView->text()));
    // Below the limit the insets go back to zero, so a text that gets shorter loses the extra
    // space again.
    m_inputTextView->setContentInset(lines >= kScrollingLines ? os::EdgeInsets{4, 0, 4, 0} : os::EdgeInsets{});
    if (lines >= kScrollingLines)
        m_inputTextView->scrollToEnd();
    m_inputTextView->setScrollEnabled(true);
}
