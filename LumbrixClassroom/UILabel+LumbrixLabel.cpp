/*
 * Makes the classroom's labels, all through one general builder that sets frame, text, font and
 * colour. The special labels then add alignment, border or a pointer picture on top. Callers add
 * the returned label to a view and fill in the text where it starts empty.
 */
#include "LumbrixClassroom/UILabel+LumbrixLabel.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

namespace UILabelLumbrixLabel {

os::Label* initRollLabelWithHornButtonFrame(const os::Rect& frame) {
    // The frame's origin is dropped because the label is meant to lie inside the strip, starting
    // at its corner.
    return initLabelWithFrame(os::Rect(0, 0, frame.width(), frame.height()), QString(), os::systemFont(12),
                              os::white());
}

os::Label* initFlowerTipsLabelWithFrame(const os::Rect& frame) {
    os::Label* label = initLabelWithFrame(frame, QString(), os::systemFont(12), os::black());
    label->setTextAlignment(os::TextAlignment::Center);
    label->setBorderWidth(1);
    label->setCornerRadius(5);
    label->setBorderColor(os::rgb(225, 225, 225));
    // Its y equals the label's height, so it lies wholly below the label's bounds; clipping the
    // label would cut it off.
    auto* pointer = new os::ImageView(os::Rect(100, frame.height(), 10, 5));
    pointer->setImage(os::Image::named(QStringLiteral("corner_emo")));
    label->addSubview(pointer);
    label->setHidden(true);
    return label;
}

os::Label* initFlowerNumberLabel() {
    os::Label* label = initLabelWithFrame(os::Rect(0, 0, 12, 12), QStringLiteral("3"), os::systemFont(9), os::white());
    label->setTextAlignment(os::TextAlignment::Center);
    return label;
}

os::Label* initLabelWithFrame(const os::Rect& frame, const QString& text, const QFont& font, const QColor& color) {
    auto* label = new os::Label(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

}  // namespace UILabelLumbrixLabel
