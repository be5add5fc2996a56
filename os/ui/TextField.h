#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/Control.h"
#include "os/ui/TextEditing.h"

#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;

namespace os {

class Button;

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall, Continue };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };

// The delegate's questions and reports; unset functions answer yes.
struct TextFieldDelegate : EditingDelegate {
    // The edit replaces `range` of the old text with `replacement`.
    std::function<bool(TextRange range, const QString& replacement)> shouldChangeCharacters;
    std::function<bool()> shouldClear;
    std::function<bool()> shouldReturn;
};

// A one-line text input. The text is edited by a QLineEdit inside the
// field; the field draws its border, placeholder (attributed: colour and
// font of its own) and left/right views itself. Editing follows the
// phone's first-responder model rather than Qt's focus: becomeFirstResponder
// asks the delegate, sends EditingDidBegin and posts
// "UITextFieldTextDidBeginEditingNotification" (the keyboard shows, see
// Keyboard); a user edit asks shouldChangeCharacters, then sends
// EditingChanged and posts "UITextFieldTextDidChangeNotification";
// resigning sends EditingDidEnd and posts
// "UITextFieldTextDidEndEditingNotification". Setting `text` from code
// sends nothing. The notifications carry the field as their object
// (a QVariant holding the os::View pointer).
class TextField : public Control {
    Q_OBJECT
public:
    static const QString textDidBeginEditingNotification;
    static const QString textDidChangeNotification;
    static const QString textDidEndEditingNotification;

    explicit TextField(const Rect& frame = {});
    ~TextField() override;

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const { return m_placeholder.string(); }
    void setPlaceholder(const QString& placeholder);
    AttributedString attributedPlaceholder() const { return m_placeholder; }
    void setAttributedPlaceholder(const AttributedString& placeholder);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style);
    bool secureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type);
    bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool clears) { m_clearsOnBeginEditing = clears; }

    // The built-in clear button (a grey cross at the right).
    TextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode mode);
    // Views beside the text, owned by the field once set (a replaced one is deleted).
    View* leftView() const { return m_leftView; }
    void setLeftView(View* view);
    TextFieldViewMode leftViewMode() const { return m_leftViewMode; }
    void setLeftViewMode(TextFieldViewMode mode);
    View* rightView() const { return m_rightView; }
    void setRightView(View* view);
    TextFieldViewMode rightViewMode() const { return m_rightViewMode; }
    void setRightViewMode(TextFieldViewMode mode);
    // Takes the side view out of the field without deleting it: the caller
    // owns it again (to show it later, as a bar switching buttons does).
    View* takeLeftView();
    View* takeRightView();

    // A view shown in place of the keyboard while the field edits (a
    // picker), and a bar above it or above the keyboard (an
    // InputAccessoryBar). Both are the field's once set (a replaced one is
    // deleted) and show through InputViewHost at the bottom of the screen;
    // the keyboard notifications then report their frame. Set while
    // editing, they show at once.
    View* inputView() const { return m_inputView; }
    void setInputView(View* view);
    View* inputAccessoryView() const { return m_inputAccessoryView; }
    void setInputAccessoryView(View* view);

    TextFieldDelegate& delegate() { return m_delegate; }
    void setDelegate(TextFieldDelegate delegate) { m_delegate = std::move(delegate); }

    bool isEditing() const { return m_editing; }
    bool isFirstResponder() const { return m_editing; }
    bool becomeFirstResponder();
    bool resignFirstResponder();

    // User input, as typing does it: replaces the selection (or inserts at
    // the cursor) after asking the delegate. False when refused.
    bool insertText(const QString& text);
    // Deletes the character before the cursor (the delete key).
    bool deleteBackward();
    // The return key: asks shouldReturn and sends EditingDidEndOnExit.
    void pressReturn();
    // The built-in clear button's tap: asks shouldClear, then empties the text.
    void clearButtonTapped();
    // Whether the built-in clear button is shown now.
    bool clearButtonVisible() const;
    bool rightViewVisible() const;
    bool leftViewVisible() const;

    // Geometry.
    Rect textRectForBounds(const Rect& bounds) const;
    Rect clearButtonRectForBounds(const Rect& bounds) const;
    Rect rightViewRectForBounds(const Rect& bounds) const;
    Rect leftViewRectForBounds(const Rect& bounds) const;

    // The editor inside (for tests and key handling).
    QLineEdit* lineEdit() const { return m_edit; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const Rect& rect) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

private:
    class PlaceholderLayer;
    // The placeholder, drawn by its layer just under the editor so that both
    // stay above views inserted at the back (a field's background image).
    void drawPlaceholder(QPainter& painter) const;
    bool applyEdit(const QString& newText, TextRange range, const QString& replacement);
    void userEdited(const QString& newText);
    void postNotification(const QString& name);
    bool modeShows(TextFieldViewMode mode) const;
    // Puts `view` in a side slot, deleting the view it replaces.
    void replaceSideView(QPointer<View>& slot, View* view);
    View* takeSideView(QPointer<View>& slot);
    void updateSubviews();
    // Puts the input views in the slot, deleting the view they replace.
    void replaceInputView(QPointer<View>& slot, View* view);
    // Shows or takes down the field's input views while it edits.
    void showInputViews();
    void hideInputViews();

    QLineEdit* m_edit = nullptr;
    QWidget* m_placeholderLayer = nullptr;
    QString m_committedText;
    AttributedString m_placeholder;
    QFont m_font;
    QColor m_textColor;
    TextAlignment m_alignment = TextAlignment::Natural;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    bool m_secure = false;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    KeyboardType m_keyboardType = KeyboardType::Default;
    bool m_clearsOnBeginEditing = false;
    TextFieldViewMode m_clearButtonMode = TextFieldViewMode::Never;
    Button* m_clearButton = nullptr;
    QPointer<View> m_leftView;
    TextFieldViewMode m_leftViewMode = TextFieldViewMode::Never;
    QPointer<View> m_rightView;
    TextFieldViewMode m_rightViewMode = TextFieldViewMode::Never;
    QPointer<View> m_inputView;
    QPointer<View> m_inputAccessoryView;
    TextFieldDelegate m_delegate;
    bool m_editing = false;
    bool m_applying = false;
};

}  // namespace os
