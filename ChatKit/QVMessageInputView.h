#pragma once

#include "os/ui/TextView.h"
#include "os/ui/View.h"

#include <QColor>
#include <QPointer>
#include <QString>

class QVMessageInputView;

// What the input bar tells its owner.
class QVMessageInputViewDelegate {
public:
    virtual ~QVMessageInputViewDelegate() = default;
    // The return key: the bar's whole text (also when empty); no line break goes in.
    virtual void didSendTextAction(const QString& text) = 0;
    virtual void inputTextViewWillBeginEditing(os::TextView*) {}
    virtual void inputTextViewDidBeginEditing(os::TextView*) {}
};

// The text view of the input bar, with a coloured placeholder.
class QVMessageTextView : public os::TextView {
    Q_OBJECT
public:
    using os::TextView::TextView;
    void setPlaceHolder(const QString& text) { setPlaceholder(text); }
    void setPlaceHolderTextColor(const QColor& color) { setPlaceholderColor(color); }
};

// The chat kit's input bar: a text view whose return key sends the text.
//
// Placeholder: the text bar the thread page uses (placeholder, delegate,
// allow flags, the return key's send action); the face, voice and
// multimedia buttons come with the chat kit's screens, so the allow flags
// are only kept.
class QVMessageInputView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 50;

    explicit QVMessageInputView(const os::Rect& frame = {});

    QVMessageInputViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVMessageInputViewDelegate* delegate) { m_delegate = delegate; }
    QVMessageTextView* inputTextView() const { return m_textView; }

    bool allowsSendFace() const { return m_allowsSendFace; }
    void setAllowsSendFace(bool allows) { m_allowsSendFace = allows; }
    bool allowsSendVoice() const { return m_allowsSendVoice; }
    void setAllowsSendVoice(bool allows) { m_allowsSendVoice = allows; }
    bool allowsSendMultiMedia() const { return m_allowsSendMultiMedia; }
    void setAllowsSendMultiMedia(bool allows) { m_allowsSendMultiMedia = allows; }

    void layoutSubviews() override;

private:
    QVMessageInputViewDelegate* m_delegate = nullptr;
    QPointer<QVMessageTextView> m_textView;
    bool m_allowsSendFace = true;
    bool m_allowsSendVoice = true;
    bool m_allowsSendMultiMedia = true;
};
