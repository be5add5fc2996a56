/*
 * Builds four round buttons and stacks them in one right-aligned column. The spacing setters only
 * store a value and request a layout; layoutSubviews() then works out every frame anew from the
 * bounds and the two spaces.
 */
#include "LumbrixClassroom/LumbrixFunctionView.h"

#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "os/ui/Color.h"

namespace {
LumbrixFunctionButton* functionButton(os::View* into, const QString& image) {
    auto* button = new LumbrixFunctionButton();
    button->setImage(os::Image::named(image));
    button->setBackgroundColor(os::black(0.4));
    // Half the side, 20 of 40, rounds the square button to a circle.
    button->setCornerRadius(LumbrixFunctionView::kButtonSide / 2);
    into->addSubview(button);
    return button;
}
}  // namespace

LumbrixFunctionView::LumbrixFunctionView(const os::Rect& frame) : os::View(frame) {
    m_fullScreen = functionButton(this, QStringLiteral("icon_operation_01"));
    m_hideCamera = functionButton(this, QStringLiteral("icon_operation_08"));
    m_hideCamera->setImage(os::Image::named(QStringLiteral("icon_operation_07")), os::ControlStateSelected);
    m_exchange = functionButton(this, QStringLiteral("icon_operation_03"));
    m_networkSelect = functionButton(this, QStringLiteral("icon_operation_05"));
    // Gives the buttons their frames at once, before any layout pass runs.
    layoutSubviews();
}

void LumbrixFunctionView::setTopSpaceToExchangeBtn(double space) {
    m_topSpaceToExchange = space;
    setNeedsLayout();
}

void LumbrixFunctionView::setTrailingSpaceToContainer(double space) {
    m_trailingSpace = space;
    setNeedsLayout();
}

void LumbrixFunctionView::layoutSubviews() {
    // With the default frame and spaces x is 0 and the tops are 0, 50, 100 and 150, so the column
    // ends at 190, the default height.
    const double x = bounds().width() - m_trailingSpace - kButtonSide;
    m_fullScreen->setFrame(os::Rect(x, 0, kButtonSide, kButtonSide));
    m_hideCamera->setFrame(os::Rect(x, kButtonSide + 10, kButtonSide, kButtonSide));
    // Extra space here moves the last two buttons down together.
    const double exchangeTop = m_hideCamera->frame().maxY() + m_topSpaceToExchange;
    m_exchange->setFrame(os::Rect(x, exchangeTop, kButtonSide, kButtonSide));
    m_networkSelect->setFrame(os::Rect(x, exchangeTop + kButtonSide + 10, kButtonSide, kButtonSide));
}

void LumbrixFunctionView::buttonsAddTarget(const os::Control::Action& action) {
    // The casts give the list one element type, os::Button*.
    for (os::Button* button : {static_cast<os::Button*>(m_fullScreen), static_cast<os::Button*>(m_hideCamera),
                               m_exchange, static_cast<os::Button*>(m_networkSelect)})
        button->addTarget(action, os::ControlEventTouchUpInside);
}

void LumbrixFunctionView::liveStart(bool started) {
    m_hideCamera->setHidden(!started);
    m_exchange->setHidden(!started);
    m_networkSelect->setHidden(!started);
    // Only a stop resets the camera button; a start keeps its selection. Full screen stays visible
    // in both cases.
    if (!started) {
        m_hideCamera->setSelected(false);
        m_hideCamera->setImage(os::Image::named(QStringLiteral("icon_operation_08")), os::ControlStateNormal);
    }
}
