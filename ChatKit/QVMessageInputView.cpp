#include "ChatKit/QVMessageInputView.h"

#include "ChatKit/QVConfigurationHelper.h"

namespace {
constexpr double kInset = 8;
}

QVMessageInputView::QVMessageInputView(const os::Rect& frame) : os::View(frame) {
    // The style in force when the bar is made.
    const auto& style = QVConfigurationHelper::appearance()->messageInputViewStyle();
    const QVariant background =
        style ? style->value(QVConfigurationHelper::kInputViewBackgroundColorKey) : QVariant();
    setBackgroundColor(background.canConvert<QColor>() ? background.value<QColor>() : os::white());
    m_textView = new QVMessageTextView();
    m_textView->setBackgroundColor(os::white());
    m_textView->setCornerRadius(4);
    os::TextViewDelegate textDelegate;
    textDelegate.shouldBeginEditing = [this] {
        if (m_delegate)
            m_delegate->inputTextViewWillBeginEditing(m_textView);
        return true;
    };
    textDelegate.didBeginEditing = [this] {
        if (m_delegate)
            m_delegate->inputTextViewDidBeginEditing(m_textView);
    };
    textDelegate.shouldChangeText = [this](os::TextRange, const QString& replacement) {
        if (replacement != QLatin1String("\n"))
            return true;
        if (m_delegate)
            m_delegate->didSendTextAction(m_textView->text());
        return false;
    };
    m_textView->setDelegate(std::move(textDelegate));
    addSubview(m_textView);
}

void QVMessageInputView::layoutSubviews() {
    os::View::layoutSubviews();
    const os::Rect b = bounds();
    m_textView->setFrame(os::Rect(kInset, kInset, std::max(0.0, b.width() - 2 * kInset),
                                  std::max(0.0, b.height() - 2 * kInset)));
}
