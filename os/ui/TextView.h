#pragma once

#include <QPointer>

#include "os/ui/AttributedString.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

#include <QString>

#include <functional>
#include <map>

class QPlainTextEdit;

namespace os {

// The delegate's questions and reports; unset functions answer yes.
struct TextViewDelegate : EditingDelegate {
    std::function<bool(TextRange range, const QString& replacement)> shouldChangeText;
    std::function<void()> didChange;
};

// A multi-line, scrolling text input (or, not editable, a selectable text).
// The text is edited by a QPlainTextEdit inside the view, placed in the
// bounds less textContainerInset (8 points top and bottom, as on the
// phone). Editing follows the first-responder model of TextField: begin
// and end post "UITextViewTextDidBeginEditingNotification" and
// "UITextViewTextDidEndEditingNotification"; a user edit asks
// shouldChangeText, reports didChange and posts
// "UITextViewTextDidChangeNotification" (object: the view). Setting `text`
// from code reports nothing. A placeholder of our own shows while the text
// is empty (the screens all draw one).
//
// Content size: contentSize() is the size the text needs at the view's
// width; observers added with addContentSizeObserver() hear of each change
// of it (old and new size) after an edit, a text set from code, a font,
// inset or width change. With enablesReturnKeyAutomatically the return key
// is offered only while there is text: a line break typed into an empty
// view is refused before the delegate is asked.
class TextView : public View {
    Q_OBJECT
public:
    static const QString textDidBeginEditingNotification;
    static const QString textDidChangeNotification;
    static const QString textDidEndEditingNotification;

    explicit TextView(const Rect& frame = {});
    ~TextView() override;

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor& color);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool editable() const { return m_editable; }
    void setEditable(bool editable);
    bool selectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    EdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(const EdgeInsets& inset);
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    bool enablesReturnKeyAutomatically() const { return m_enablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool enables) { m_enablesReturnKeyAutomatically = enables; }
    // Whether the keyboard offers the return key now.
    bool isReturnKeyEnabled() const { return !m_enablesReturnKeyAutomatically || !m_committedText.isEmpty(); }
    bool scrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);

    // A view shown in place of the keyboard while the view edits (an
    // emoticon keyboard), through InputViewHost at the bottom of the screen;
    // the keyboard notifications then report its frame. The caller keeps it
    // (it may swap it in and out); null is the system keyboard. Set while
    // editing, it shows after reloadInputViews().
    View* inputView() const { return m_inputView; }
    void setInputView(View* view) { m_inputView = view; }
    void reloadInputViews();

    TextViewDelegate& delegate() { return m_delegate; }
    void setDelegate(TextViewDelegate delegate) { m_delegate = std::move(delegate); }

    bool isFirstResponder() const { return m_editing; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // User input at the cursor (replacing the selection); false when refused.
    bool insertText(const QString& text);
    bool deleteBackward();

    // The height the text needs at the view's width (insets included).
    Size contentSize() const;
    using ContentSizeObserver = std::function<void(Size oldSize, Size newSize)>;
    // Returns a token for removeContentSizeObserver().
    int addContentSizeObserver(ContentSizeObserver observer);
    void removeContentSizeObserver(int token);
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const Rect& rect) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

    QPlainTextEdit* editor() const { return m_edit; }

private:
    void userEdited();
    bool applyEdit(const QString& newText, TextRange range, const QString& replacement, int cursor);
    void postNotification(const QString& name);
    // Tells the observers when contentSize() changed since the last report.
    void reportContentSize();

    QPlainTextEdit* m_edit = nullptr;
    QString m_committedText;
    QString m_placeholder;
    QColor m_placeholderColor;
    QFont m_font;
    QColor m_textColor;
    TextAlignment m_alignment = TextAlignment::Natural;
    bool m_editable = true;
    bool m_selectable = true;
    bool m_scrollEnabled = true;
    EdgeInsets m_inset{8, 0, 8, 0};
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    bool m_enablesReturnKeyAutomatically = false;
    std::map<int, ContentSizeObserver> m_contentSizeObservers;
    int m_nextObserverToken = 1;
    Size m_reportedContentSize;
    TextViewDelegate m_delegate;
    QPointer<View> m_inputView;
    bool m_editing = false;
    bool m_applying = false;
};

}  // namespace os
