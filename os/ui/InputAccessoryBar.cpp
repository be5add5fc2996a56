/*
 * Builds a bar with a title between two text buttons, placed by layoutSubviews(). A touch on
 * either button goes through tapped(), which runs the handler stored for it, if there is one, and
 * then ends editing. The handlers are read at the time of the tap, so they can be set or replaced
 * after construction.
 */
#include "os/ui/InputAccessoryBar.h"

#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"

#include <QPainter>

#include <algorithm>

namespace os {
namespace {

constexpr double kBarButtonWidth = 64;

Button* barButton(const QString& title, const QColor& colour) {
    auto* button = new Button(ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(colour);
    // The orange is already at full HSV value, so lighter() makes it paler, while the grey 102
    // becomes about 163.
    button->setTitleColor(colour.lighter(160), ControlStateHighlighted);
    button->titleLabel()->setFont(systemFont(16));
    return button;
}

}  // namespace

InputAccessoryBar::InputAccessoryBar(const Rect& frame) : View(frame) {
    setBackgroundColor(rgb(247, 247, 247));
    m_cancel = barButton(QStringLiteral("取消"), rgb(102, 102, 102));
    m_done = barButton(QStringLiteral("完成"), rgb(255, 114, 0));
    m_title = new Label;
    m_title->setFont(systemFont(16, FontWeight::Medium));
    m_title->setTextColor(rgb(51, 51, 51));
    m_title->setTextAlignment(TextAlignment::Center);
    addSubview(m_title);
    addSubview(m_cancel);
    addSubview(m_done);
    m_cancel->addTarget([this](Control&) { tapped(m_onCancel); }, ControlEventTouchUpInside);
    m_done->addTarget([this](Control&) { tapped(m_onDone); }, ControlEventTouchUpInside);
}

InputAccessoryBar::~InputAccessoryBar() = default;

QString InputAccessoryBar::title() const { return m_title->text(); }
void InputAccessoryBar::setTitle(const QString& title) { m_title->setText(title); }
QString InputAccessoryBar::cancelTitle() const { return m_cancel->titleForState(ControlStateNormal); }
void InputAccessoryBar::setCancelTitle(const QString& title) { m_cancel->setTitle(title); }
QString InputAccessoryBar::doneTitle() const { return m_done->titleForState(ControlStateNormal); }
void InputAccessoryBar::setDoneTitle(const QString& title) { m_done->setTitle(title); }
void InputAccessoryBar::setCancelHidden(bool hidden) { m_cancel->setHidden(hidden); }

// The handler runs before this call ends the editing; without a handler, a tap still ends it.
void InputAccessoryBar::tapped(const std::function<void()>& handler) {
    if (handler)
        handler();
    // Ends any editing, also one the handler began elsewhere.
    Keyboard::endEditing(nullptr);
}

Size InputAccessoryBar::sizeThatFits(Size size) const { return {size.width, kHeight}; }

void InputAccessoryBar::layoutSubviews() {
    const Rect b = bounds();
    m_cancel->setFrame(Rect(0, 0, kBarButtonWidth, b.height()));
    m_done->setFrame(Rect(b.width() - kBarButtonWidth, 0, kBarButtonWidth, b.height()));
    // A bar 320 wide leaves the title 192 points; below 128 the width would turn negative, so it
    // stops at 0. A hidden cancel button keeps its space, which holds the title centred.
    m_title->setFrame(Rect(kBarButtonWidth, 0, std::max(0.0, b.width() - 2 * kBarButtonWidth), b.height()));
}

void InputAccessoryBar::draw(QPainter& painter, const Rect&) {
    // The hairline on top parts the bar from the screen above it.
    painter.setPen(QPen(rgb(221, 221, 221), 0.5));
    // Centred at 0.25, the 0.5 wide line covers 0 to 0.5 and stays inside the bar.
    painter.drawLine(QPointF(0, 0.25), QPointF(bounds().width(), 0.25));
}

}  // namespace os
