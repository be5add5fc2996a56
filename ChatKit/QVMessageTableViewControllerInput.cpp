// The area below the chat table: the input bar, the panels in the
// keyboard's place, and the bar's growth with its text.
#include "ChatKit/QVMessageTableViewController.h"

#include "ChatKit/QVkeyboardControl.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/ui/Animation.h"
#include "os/ui/Window.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPanelWhite = 0.961;
}

// Panels

namespace {
// Places the panel just under the view's bottom edge and fully transparent, so it stays out of
// sight until slidePanel brings it in.
template <typename Panel>
Panel* makePanel(os::View* view, double height) {
    auto* panel = new Panel(os::Rect(0, view->bounds().height(), view->bounds().width(), height));
    panel->setBackgroundColor(QColor::fromRgbF(kPanelWhite, kPanelWhite, kPanelWhite));
    panel->setAlpha(0);
    panel->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    return panel;
}
}  // namespace

// Each call also raises the panel above its siblings, so even a call made to hide it changes the
// stacking order.
QVShareMenuView* QVMessageTableViewController::shareMenuView() {
    if (!m_shareMenuView) {
        auto* panel = makePanel<QVShareMenuView>(view(), m_keyboardViewHeight);
        panel->setDelegate(this);
        panel->setShareMenuItems(m_shareMenuItems);
        view()->addSubview(panel);
        m_shareMenuView = panel;
    }
    view()->bringSubviewToFront(m_shareMenuView);
    return m_shareMenuView;
}

QVEmotionManagerView* QVMessageTableViewController::emotionManagerView() {
    if (!m_emotionManagerView) {
        auto* panel = makePanel<QVEmotionManagerView>(view(), m_keyboardViewHeight);
        panel->setDelegate(this);
        panel->setDataSource(this);
        view()->addSubview(panel);
        m_emotionManagerView = panel;
    }
    view()->bringSubviewToFront(m_emotionManagerView);
    return m_emotionManagerView;
}

// Sets the end state without animating; the motion comes from calling it inside an os::animate
// block. In a view 600 high, a panel 216 high sits at y 384 when in and at y 600 when out.
void QVMessageTableViewController::slidePanel(os::View* panel, bool in) {
    const double viewHeight = view()->bounds().height();
    os::Rect frame = panel->frame();
    frame.origin.y = in ? viewHeight - frame.height() : viewHeight;
    panel->setFrame(frame);
    panel->setAlpha(in ? 1 : 0);
}

// Moves the bar and the table's bottom inset together, so the last messages can scroll clear of
// the bar and whatever lies beneath it.
void QVMessageTableViewController::placeInputBarTop(double top) {
    os::Rect frame = m_messageInputView->frame();
    frame.origin.y = top;
    m_messageInputView->setFrame(frame);
    setTableViewInsetsWithBottomValue(view()->bounds().height() - top);
}

// m_textViewInputViewType picks the panel to move, so a caller opening one must set it first. That
// also makes the keyboard callback ignore the keyboard leaving, and the bar's move is left to this
// method.
void QVMessageTableViewController::layoutOtherMenuViewHiden(bool hide) {
    if (QVMessageTextView* textView = m_messageInputView->inputTextView())
        textView->resignFirstResponder();
    os::animate(kPanelAnimationDuration, [this, hide] {
        os::View* shownPanel = nullptr;
        switch (m_textViewInputViewType) {
        case QVInputViewTypeEmotion:
            if (hide) {
                slidePanel(emotionManagerView(), false);
            } else {
                // Both getters raise their panel, so the outgoing one goes first and the incoming
                // one ends up in front.
                slidePanel(shareMenuView(), false);
                slidePanel(shownPanel = emotionManagerView(), true);
            }
            break;
        case QVInputViewTypeShareMenu:
            if (hide) {
                slidePanel(shareMenuView(), false);
            } else {
                slidePanel(emotionManagerView(), false);
                slidePanel(shownPanel = shareMenuView(), true);
            }
            break;
        default:
            break;
        }
        if (m_textViewInputViewType == QVInputViewTypeNormal)
            return;
        const double barHeight = m_messageInputView->frame().height();
        // With a view of 600, a bar of 45 and a panel of 216, the bar's top is 384 - 45 = 339 when
        // a panel is shown and 555 otherwise.
        const double top = shownPanel ? shownPanel->frame().y() - barHeight : view()->bounds().height() - barHeight;
        placeInputBarTop(top);
        os::performWithoutAnimation([this] { scrollToBottomAnimated(false); });
    }, [this, hide](bool) {
        // The mode is reset after the animation because the block above reads it to choose the
        // panel.
        if (hide)
            m_textViewInputViewType = QVInputViewTypeNormal;
    });
}

void QVMessageTableViewController::tapToHideOtherMenuView() {
    layoutOtherMenuViewHiden(true);
}

// Keyboard

void QVMessageTableViewController::installKeyboardCallbacks() {
    QVkeyboardControl* control = QVkeyboardControl::of(m_messageTableView);
    control->setKeyboardWillChange([this](os::Rect end, unsigned options, double duration, bool showing) {
        if (m_textViewInputViewType != QVInputViewTypeText)
            return;
        os::animate(duration, 0, options, [this, end, showing] {
            const double barHeight = m_messageInputView->frame().height();
            const double keyboardTop = view()->convertRectFromView(end, nullptr).y();
            // The second value stops the bar at the view's bottom. With a view of 600 and a bar of
            // 45, a keyboard top of 350 gives 305, while 640 gives 555 instead of 595.
            placeInputBarTop(std::min(keyboardTop - barHeight, view()->bounds().height() - barHeight));
            if (showing)
                os::performWithoutAnimation([this] { scrollToBottomAnimated(false); });
        });
    });
    control->setKeyboardDidChange([this](bool shown) {
        QVMessageTextView* textView = m_messageInputView->inputTextView();
        if (textView && textView->isFirstResponder() && shown && m_textViewInputViewType == QVInputViewTypeText) {
            // Tests the members directly, since the getters would build a panel merely to hide it
            // and would raise it to the front.
            if (m_shareMenuView)
                m_shareMenuView->setAlpha(0);
            if (m_emotionManagerView)
                m_emotionManagerView->setAlpha(0);
        }
    });
    control->setKeyboardDidHide([this] {
        if (QVMessageTextView* textView = m_messageInputView->inputTextView())
            textView->resignFirstResponder();
    });
    // The flag is read at installation, so it must be set before this method runs for the pan
    // callbacks to be registered.
    if (!m_allowsPanToDismissKeyboard)
        return;
    auto followKeyboard = [this](os::Point point) {
        if (m_textViewInputViewType != QVInputViewTypeText)
            return;
        const double y = view()->convertPointFromView(point, nullptr).y;
        placeInputBarTop(y - m_messageInputView->frame().height());
    };
    control->setKeyboardDidScrollToPoint(followKeyboard);
    control->setKeyboardWillSnapBackToPoint(followKeyboard);
    control->setKeyboardWillBeDismissed(
        [this] { placeInputBarTop(view()->bounds().height() - m_messageInputView->frame().height()); });
}

// Text growth

double QVMessageTableViewController::getTextViewContentH(os::TextView* textView) const {
    // Rounding up keeps a fraction of a line from being cut off: 35.2 becomes 36.
    return std::ceil(textView->sizeThatFits(os::Size{textView->frame().width(), 0}).height);
}

// Resizes the bar by the difference between the text's height and the last one noted, which is
// capped at the limit. With a limit of 120, going from 36 to 53 grows the bar by 17, and from 110
// to 130 by 10. At a noted 120, deleting down to 125 does not count as shrinking yet; reaching 100
// gives -20.
void QVMessageTableViewController::layoutAndAnimateMessageInputTextView(os::TextView* textView) {
    const double maxHeight = QVMessageInputView::maxHeight();
    const double contentH = getTextViewContentH(textView);
    const bool isShrinking = contentH < m_previousTextViewContentHeight;
    double change = contentH - m_previousTextViewContentHeight;
    if (!isShrinking && (m_previousTextViewContentHeight == maxHeight || textView->text().isEmpty()))
        change = 0;
    else
        change = std::min(change, maxHeight - m_previousTextViewContentHeight);

    if (change != 0) {
        // Noted first: resizing the text view reports its content size
        // again, and that report must find this change made.
        m_previousTextViewContentHeight = std::min(contentH, maxHeight);
        os::animate(kGrowthAnimationDuration, [this, change, isShrinking] {
            os::EdgeInsets inset = m_messageTableView->contentInset();
            inset.bottom += change;
            m_messageTableView->setContentInset(inset);
            os::performWithoutAnimation([this] { scrollToBottomAnimated(false); });
            // The text view shrinks before the bar and grows after it, so it does not outgrow the
            // bar between the steps.
            if (isShrinking)
                m_messageInputView->adjustTextViewHeightBy(change);
            // The top moves up by what the height gains, so the bottom edge stays put: y 555 and
            // height 45 become 538 and 62 for a change of 17.
            os::Rect frame = m_messageInputView->frame();
            frame.origin.y -= change;
            frame.size.height += change;
            m_messageInputView->setFrame(frame);
            if (!isShrinking)
                m_messageInputView->adjustTextViewHeightBy(change);
        });
    }

    // At the limit the text scrolls so the line being typed stays in sight.
    if (m_previousTextViewContentHeight == maxHeight) {
        // The text view may be gone when the delayed call runs, hence the guarded pointer. The
        // scroll bar's maximum is read at that time, after the resize above has been requested.
        QPointer<os::TextView> view = textView;
        os::dispatchAfter(os::seconds(0.01), [view] {
            // The offset content height - own height is the scroll's end.
            if (view && view->editor())
                view->editor()->verticalScrollBar()->setValue(view->editor()->verticalScrollBar()->maximum());
        });
    }
}

void QVMessageTableViewController::finishSendMessageWithBubbleMessageType(QVBubbleMessageType side) {
    if (side != QVBubbleMessageTypeSending)
        return;
    QVMessageTextView* textView = m_messageInputView->inputTextView();
    if (textView == nullptr)
        return;
    textView->setText(QString());
    textView->setEnablesReturnKeyAutomatically(false);
    QPointer<QVMessageTextView> view = textView;
    os::dispatchAfter(os::seconds(0.1), [view] {
        if (view)
            view->setEnablesReturnKeyAutomatically(true);
    });
}

// The bar's reports

void QVMessageTableViewController::inputTextViewWillBeginEditing(os::TextView*) {
    m_textViewInputViewType = QVInputViewTypeText;
}

void QVMessageTableViewController::inputTextViewDidBeginEditing(os::TextView* textView) {
    // Zero means nothing has been measured yet. Without this baseline the first edit would count
    // the whole text height, say 36, as growth.
    if (m_previousTextViewContentHeight == 0)
        m_previousTextViewContentHeight = getTextViewContentH(textView);
}

void QVMessageTableViewController::didChangeSendVoiceAction(bool changed) {
    if (changed && m_textViewInputViewType != QVInputViewTypeText)
        layoutOtherMenuViewHiden(true);
}

void QVMessageTableViewController::didSendTextAction(const QString& text) {
    didSendMessageWithText(text);
}

void QVMessageTableViewController::didSelectedMultipleMediaAction() {
    m_textViewInputViewType = QVInputViewTypeShareMenu;
    layoutOtherMenuViewHiden(false);
}

void QVMessageTableViewController::didSendFaceAction(bool sendFace) {
    if (sendFace) {
        m_textViewInputViewType = QVInputViewTypeEmotion;
        layoutOtherMenuViewHiden(false);
    } else if (QVMessageTextView* textView = m_messageInputView->inputTextView()) {
        // The mode is not set here; inputTextViewWillBeginEditing switches it to Text when editing
        // begins.
        textView->becomeFirstResponder();
    }
}
