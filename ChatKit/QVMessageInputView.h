#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/TextView.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVMessageInputView;

// Answers whether recording should go on; the delegate calls it once its
// recorder is ready.
using QVPrepareRecordingCompletion = std::function<bool()>;

// What the input bar tells its owner (the chat table controller, or a
// screen that uses the bar on its own). Only the send report is required;
// the others are skipped until overridden. A question the owner leaves
// unanswered (nullopt) lets the bar go on.
class QVMessageInputViewDelegate {
public:
    virtual ~QVMessageInputViewDelegate() = default;
    virtual void inputTextViewDidBeginEditing(os::TextView*) {}
    virtual void inputTextViewWillBeginEditing(os::TextView*) {}
    // Whether the voice button may switch modes; false stops it.
    virtual std::optional<bool> shouldChangeToSendVoiceAction() { return std::nullopt; }
    // Whether the multimedia button may toggle; false stops it.
    virtual std::optional<bool> shouldChangeToMultipleMediaAction() { return std::nullopt; }
    // The bar is now in voice mode (true) or text mode.
    virtual void didChangeSendVoiceAction(bool /*changed*/) {}
    // The Send key: the bar's whole text, untrimmed; never empty (the key
    // is offered only with text) and never with the line break.
    virtual void didSendTextAction(const QString& text) = 0;
    virtual void didSelectedMultipleMediaAction() {}
    // The talk button went down: get the recorder ready, then call the
    // completion; it answers false when the press ended meanwhile.
    virtual void prepareRecordingVoiceActionWithCompletion(QVPrepareRecordingCompletion /*completion*/) {}
    virtual void didStartRecordingVoiceAction() {}
    virtual void didCancelRecordingVoiceAction() {}
    virtual void didFinishRecoingVoiceAction() {}
    virtual void didDragOutsideAction() {}
    virtual void didDragInsideAction() {}
    // The emotion button is now selected (true) or not.
    virtual void didSendFaceAction(bool /*sendFace*/) {}
};

// The bar's text view: a placeholder cut to what fits a line, the Send key
// offered only with text, and the line counts the bar's growth uses.
class QVMessageTextView : public os::TextView {
    Q_OBJECT
public:
    explicit QVMessageTextView(const os::Rect& frame = {});

    QString placeHolder() const { return m_placeHolder; }
    // A text longer than maxCharactersPerLine() shows its first
    // maxCharactersPerLine() - 8 characters, trimmed, then "...".
    void setPlaceHolder(const QString& placeHolder);
    QColor placeHolderTextColor() const { return placeholderColor(); }
    void setPlaceHolderTextColor(const QColor& color);

    // 33 on a phone, 109 on any other device.
    static int maxCharactersPerLine();
    // Length / maxCharactersPerLine() + 1.
    static int numberOfLinesForMessage(const QString& text);
    int numberOfLinesOfText() const { return numberOfLinesForMessage(text()); }

    // Space around the text inside the view's own text inset (zero at first).
    os::EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const os::EdgeInsets& inset);
    // Scrolls to the end of the text, so the line being typed shows.
    void scrollToEnd();

private:
    QString m_placeHolder;
    os::EdgeInsets m_contentInset;
    os::EdgeInsets m_baseInset;
};

// Text helpers of the input bar.
namespace MessageInputView {
// The text without white space and line breaks at either end.
QString stringByTrimingWhitespace(const QString& text);
// The pieces of the text separated by "\n", plus one.
int numberOfLines(const QString& text);
}  // namespace MessageInputView

// The input bar at the bottom of a chat screen: a growing text view, a
// voice button that swaps it for a hold-to-talk button, an emotion button
// and a multimedia button (each when allowed). The bar only reacts to its
// controls and reports to its delegate. Its controls are built once, when
// it first enters a superview, from the allow flags and the style then in
// force, laid out for the bar's size then, with the appearance store's
// input-bar values.
class QVMessageInputView : public os::ImageView {
    Q_OBJECT
public:
    // The height of the bar a screen makes.
    static constexpr double kHeight = 50;
    // The tags of the three buttons.
    static constexpr int kVoiceTag = 0;
    static constexpr int kFaceTag = 1;
    static constexpr int kMultiMediaTag = 2;

    explicit QVMessageInputView(const os::Rect& frame = {});
    ~QVMessageInputView() override;

    // 36 points.
    static double textViewLineHeight();
    // 3 on a phone, 8 on any other device.
    static int maxLines();
    // (maxLines() + 1) x textViewLineHeight(): 144 on a phone.
    static double maxHeight();

    bool allowsSendVoice() const { return m_allowsSendVoice; }
    void setAllowsSendVoice(bool allows) { m_allowsSendVoice = allows; }
    bool allowsSendMultiMedia() const { return m_allowsSendMultiMedia; }
    void setAllowsSendMultiMedia(bool allows) { m_allowsSendMultiMedia = allows; }
    bool allowsSendFace() const { return m_allowsSendFace; }
    void setAllowsSendFace(bool allows) { m_allowsSendFace = allows; }
    // The press ended before the recorder was ready.
    bool isCancelled() const { return m_isCancelled; }
    // A recording started for the present press.
    bool isRecording() const { return m_isRecording; }

    QVMessageInputViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVMessageInputViewDelegate* delegate) { m_delegate = delegate; }

    // 0: the normal bar; 1: the text view without frame and styling.
    int messageInputViewStyle() const { return m_style; }
    void setMessageInputViewStyle(int style) { m_style = style; }

    QVMessageTextView* inputTextView() const { return m_inputTextView; }
    os::Button* voiceChangeButton() const { return m_voiceChangeButton; }
    os::Button* multiMediaSendButton() const { return m_multiMediaSendButton; }
    os::Button* faceSendButton() const { return m_faceSendButton; }
    os::Button* holdDownButton() const { return m_holdDownButton; }
    // The typed text kept while the bar is in voice mode.
    QString inputedText() const { return m_inputedText; }

    // Builds the controls for the style (once; later calls do nothing).
    void setupMessageInputViewBarWithStyle(int style);
    // A 36 x 36 button with these backgrounds (a null image is not set).
    static os::Button* createButtonWithImage(const os::Image& image, const os::Image& highlightedImage);

    // The three buttons' action, told apart by tag.
    void messageStyleButtonClicked(os::Button* sender);
    // The hold-to-talk button's events.
    void holdDownButtonTouchDown();
    void holdDownButtonTouchUpOutside();
    void holdDownButtonTouchUpInside();
    void holdDownDragOutside();
    void holdDownDragInside();

    // Changes the text view's height by a signed amount; from 6 lines on
    // the text gets 4-point insets and scrolls to its end.
    void adjustTextViewHeightBy(double change);

    void didMoveToSuperview() override;

private:
    void setup();
    void buildTextView(double left, double width);
    void styleBar(double left, double width);
    void buildHoldDownButton();
    void voiceButtonClicked();
    void faceButtonClicked();
    void multiMediaButtonClicked();
    void restoreInputedText();
    void showTextView(bool animated);
    // A hold-to-talk event: with a recording going, the report; else it
    // only cancels the press.
    void holdDownEvent(void (QVMessageInputViewDelegate::*report)());

    bool m_allowsSendVoice = true;
    bool m_allowsSendMultiMedia = true;
    bool m_allowsSendFace = true;
    bool m_isCancelled = false;
    bool m_isRecording = false;
    bool m_built = false;
    int m_style = 0;
    QVMessageInputViewDelegate* m_delegate = nullptr;
    QPointer<QVMessageTextView> m_inputTextView;
    QPointer<os::Button> m_voiceChangeButton;
    QPointer<os::Button> m_multiMediaSendButton;
    QPointer<os::Button> m_faceSendButton;
    QPointer<os::Button> m_holdDownButton;
    QString m_inputedText;
};
