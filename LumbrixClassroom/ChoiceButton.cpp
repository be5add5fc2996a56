/*
 * Draws a network choice through the button's own image and title, which setNetwork fills and
 * layoutSubviews places by hand.
 */
#include "LumbrixClassroom/ChoiceButton.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

ChoiceButton::ChoiceButton(const os::Rect& frame) : os::Button(os::ButtonType::Custom, frame) {
    titleLabel()->setTextAlignment(os::TextAlignment::Center);
    titleLabel()->setFont(os::systemFont(15));
    titleLabel()->setTextColor(os::black());
    setTitleColor(os::black(), os::ControlStateNormal);
}

// Null clears both picture and title. A new layout is requested because the presence of a picture
// decides the title's frame.
void ChoiceButton::setNetwork(std::shared_ptr<NetworkModel> network) {
    m_network = std::move(network);
    setImage(m_network ? os::Image::named(m_network->key) : os::Image(), os::ControlStateNormal);
    setTitle(m_network ? m_network->name : QString(), os::ControlStateNormal);
    setNeedsLayout();
}

void ChoiceButton::layoutSubviews() {
    // The base class lays out first, so the frames set below are the ones that stay.
    os::Button::layoutSubviews();
    const os::Rect b = bounds();
    imageView()->setFrame(os::Rect(18, (b.height() - 20) / 2, 20, 20));
    if (!currentImage().isNull()) {
        // The title's box starts 7 points inside the icon's right edge: 18 + 20 - 7 = 31, leaving
        // 69 points in a button 100 wide.
        const double x = imageView()->frame().maxX() - 7;
        titleLabel()->setFrame(os::Rect(x, 0, b.width() - x, b.height()));
    } else {
        titleLabel()->setFrame(b);
    }
}
