#pragma once

#include "os/ui/Control.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

#include <QPointer>
#include <QString>

namespace os {
class Button;
class ImageView;
class Label;
}

// The 50-point input bar under the live-class tab pages, in three forms:
// chat (emoji button, then the flower or the send button), question (a
// spacer, then the ask button) and long (the chat form in landscape, whose
// flower button carries a pointer the screen shows or hides). The screen
// sends texts and flowers itself when the action comes; the bar holds the
// views and switches between them. Buttons and lines are made on first use
// and live as long as the bar, shown or not.
class LumbrixTextfieldView : public os::View {
    Q_OBJECT
public:
    static constexpr int kPointerTag = 444;
    using Action = os::Control::Action;

    // The bar as its interface file lays it out: the text field fills it.
    explicit LumbrixTextfieldView(const os::Rect& frame = os::Rect(0, 0, 375, 50));
    ~LumbrixTextfieldView() override;

    os::TextField* myTextField() const { return m_textField; }
    bool isLongTF() const { return m_isLongTF; }
    void setIsLongTF(bool isLong) { m_isLongTF = isLong; }

    os::Button* flowerButton();
    os::Button* sendButton();
    os::Button* askButton();
    os::Button* expressionButton();
    os::ImageView* flowerBubbleImageView();
    os::Label* flowerNumLabel();
    os::View* underlineView();
    os::View* underlineView2();

    // The three forms; the delegate becomes the text field's, the action is
    // sent by the form's buttons (the caller tells them apart by the sender).
    void createChatTFView(os::TextFieldDelegate delegate, Action action);
    void createAskTFView(os::TextFieldDelegate delegate, Action action);
    void createLongTFView(os::TextFieldDelegate delegate, Action action);

    // The send button (true) or the flower button (false) on the right; the
    // line under the text is 10 points shorter beside the send button.
    void showSendButton(bool send);
    void askTFFrameChanged();
    void flowerBubble(bool show, const QString& number);
    // The long form's pointer; nothing on the other forms.
    void flowerBubbleCornerImageViewShow(bool show);

private:
    void setRightButton(os::Button* button);
    os::View* line(QPointer<os::View>& slot, double x, double inset);

    os::TextField* m_textField = nullptr;
    bool m_isLongTF = false;
    QPointer<os::Button> m_flowerButton, m_sendButton, m_askButton, m_expressionButton;
    QPointer<os::ImageView> m_flowerBubble;
    QPointer<os::Label> m_flowerNumber;
    QPointer<os::View> m_underline, m_underline2;
};
