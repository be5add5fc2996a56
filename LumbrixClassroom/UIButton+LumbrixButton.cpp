/*
 * Builds the classroom's buttons by hand-placing pictures and captions inside bare custom buttons.
 * Each builder starts from the same bare button, where an action is attached if one was given, and
 * then adds its own colours and subviews through two small helpers. The buttons come back without
 * a superview, so the caller places them and adds any missing action. Frames of inner parts are in
 * their button's coordinates.
 */
#include "LumbrixClassroom/UIButton+LumbrixButton.h"

#include "LumbrixClassroom/LumbrixColors.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

namespace UIButtonLumbrixButton {

namespace {

// Shared by the strip, the horn's backing and the close button, so that the joined parts show one
// colour.
const QColor kStripGrey = os::rgb(50, 50, 50);

// An empty action is not registered: buttons built without one do nothing on touch until the
// caller adds a target.
os::Button* plain(const os::Rect& frame, Action action = {}) {
    auto* button = new os::Button(os::ButtonType::Custom, frame);
    if (action)
        button->addTarget(std::move(action), os::ControlEventTouchUpInside);
    return button;
}

// With an empty name the view gets no image and serves as a coloured box. It is returned so that
// callers can style it further.
os::ImageView* picture(os::View* into, const os::Rect& frame, const QString& name) {
    auto* view = new os::ImageView(frame);
    if (!name.isEmpty())
        view->setImage(os::Image::named(name));
    into->addSubview(view);
    return view;
}

// A blue rounded caption 60 x 30 at `origin`.
void blueCaption(os::Button* button, os::Point origin, const QString& caption) {
    os::ImageView* back = picture(button, os::Rect(origin.x, origin.y, 60, 30), QString());
    back->setBackgroundColor(LumbrixColors::blue());
    back->setCornerRadius(5);
    // Placed in the backing's coordinates, so `origin` moves the box and its caption together.
    auto* label = new os::Label(os::Rect(0, 0, 60, 30));
    label->setText(caption);
    label->setTextAlignment(os::TextAlignment::Center);
    label->setTextColor(os::white());
    label->setFont(os::systemFont(13));
    back->addSubview(label);
}

}  // namespace

os::Button* initButtonWithFrame(const os::Rect& frame, const QString& title, const QColor& backgroundColor,
                                double fontSize, Action action) {
    // Square corners and full opacity are the defaults of the shorter form.
    return initButtonWithFrame(frame, title, backgroundColor, fontSize, std::move(action), 0, 1);
}

os::Button* initButtonWithFrame(const os::Rect& frame, const QString& title, const QColor&, double fontSize,
                                Action action, double cornerRadius, double alpha) {
    os::Button* button = plain(frame, std::move(action));
    button->setTitle(title);
    button->setBackgroundColor(os::black());
    button->titleLabel()->setFont(os::systemFont(fontSize));
    button->setCornerRadius(cornerRadius);
    button->setAlpha(alpha);
    // Keeps the content inside the rounded corners.
    button->setClipsToBounds(true);
    return button;
}

os::Button* initHornButtonWithPPTFrame(const os::Rect& slideFrame) {
    // Only the slide's bottom edge and width count; x is always 0. A slide at y 0, 320 x 240,
    // gives a strip at (0, 215), 320 x 25.
    os::Button* strip = plain(os::Rect(0, slideFrame.maxY() - 25, slideFrame.width(), 25));
    strip->setBackgroundColor(kStripGrey);
    strip->setAlpha(0.9);
    auto* hornBack = new os::View(os::Rect(0, 0, 40, 25));
    hornBack->setBackgroundColor(kStripGrey);
    // The 25.0 keeps the division in floating point: y is 7.5, where whole numbers would give 7.
    os::ImageView* horn = picture(hornBack, os::Rect(13, 25.0 / 2 - 5, 15, 13), QStringLiteral("ico_scroller"));
    horn->setBackgroundColor(kStripGrey);
    strip->addSubview(hornBack);
    return strip;
}

os::Button* initCloseButtonWithHornButtonFrame(const os::Rect& stripFrame) {
    // In the strip's own coordinates: a strip 320 wide puts the button at x 270, over its full
    // height.
    os::Button* close = plain(os::Rect(stripFrame.width() - 50, 0, 50, stripFrame.height()));
    close->setBackgroundColor(kStripGrey);
    // Centres the 12-point cross: in a strip 25 high it stands at (19, 6.5).
    picture(close, os::Rect(50.0 / 2 - 6, stripFrame.height() / 2 - 6, 12, 12), QStringLiteral("close_button"));
    return close;
}

os::Button* initFlowerButton() {
    os::Button* button = plain(os::Rect(0, 0, 60, 40));
    picture(button, os::Rect(15, 5, 30, 30), QStringLiteral("giveFlower"))->setCornerRadius(5);
    return button;
}

os::Button* initSendButton() {
    os::Button* button = plain(os::Rect(0, 0, 70, 30));
    // The caption covers the left 60 points; the remaining 10 on the right still belong to the
    // button and take touches.
    blueCaption(button, {0, 0}, QStringLiteral("发送"));
    return button;
}

os::Button* initAskButton() {
    os::Button* button = plain(os::Rect(0, 0, 70, 40));
    button->setTag(11);
    // An inset of 5 centres the 60 x 30 caption in the 70 x 40 button.
    blueCaption(button, {5, 5}, QStringLiteral("提问"));
    return button;
}

os::Button* initExpressionButton() {
    os::Button* button = plain(os::Rect(100, 50, 60, 40));
    picture(button, os::Rect(15, 5, 30, 30), QStringLiteral("expression"));
    return button;
}

os::Button* initReturnButton() {
    os::Button* button = plain(os::Rect(0, 0, 50, 50));
    button->titleLabel()->setFont(os::systemFont(15));
    // A radius of 20 on a 50-point square leaves 10 straight points on each side, so the shape is
    // not a full circle.
    button->setCornerRadius(20);
    button->setAlpha(0.9);
    button->setClipsToBounds(true);
    return button;
}

os::Button* initDownloadBtnWithFrame(const os::Rect& frame, Action action) {
    os::Button* button = plain(frame, std::move(action));
    // Only the height is centred: a frame 60 high puts the picture at y 20, while x stays 24 at
    // any width.
    picture(button, os::Rect(24, frame.height() / 2 - 10, 17, 20), QStringLiteral("下载-默认"));
    return button;
}

}  // namespace UIButtonLumbrixButton
