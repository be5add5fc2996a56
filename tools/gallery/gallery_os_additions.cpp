/*
 * Registers entries that exercise the os layer's resizable and animated images, data detector,
 * badges and edit menu. The sample pictures are painted in code by bubbleImage and stripeImage, so
 * their geometry has to agree with the cap insets used further down. Most entries fill a gallery
 * canvas with views and return it through gallery::of; the edit menu entry builds a window instead
 * and works through the shared menu controller.
 */
#include "tools/gallery/Gallery.h"

#include "os/text/DataDetector.h"
#include "os/ui/AttributedString.h"
#include "os/ui/BadgeView.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/MenuController.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using gallery::kAccent;
using gallery::kText;

os::Label* caption(const os::Rect& frame, const QString& text) {
    auto* label = new os::Label(frame);
    label->setFont(os::systemFont(12));
    label->setTextColor(kText);
    label->setText(text);
    return label;
}

// A 30 x 30 point bubble with a tail on the left, at the screen's scale.
os::Image bubbleImage() {
    // The bitmap is sized in pixels and the painter is scaled, so the paths can be written in
    // points. At scale 2 the 30 points become 60 pixels, and passing the same scale to the image
    // brings it back to 30 points.
    const double scale = os::Screen::main().scale();
    QImage pixels(int(30 * scale), int(30 * scale), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPainterPath path;
    path.addRoundedRect(QRectF(6, 0, 24, 30), 8, 8);
    QPainterPath tail;
    tail.moveTo(6, 10);
    tail.lineTo(0, 14);
    tail.lineTo(6, 18);
    tail.closeSubpath();
    // Body and tail meet along x = 6. Uniting them makes one outline, so the stroke below does not
    // draw a line across the joint.
    painter.fillPath(path.united(tail), QColor(235, 238, 242));
    painter.setPen(QPen(QColor(200, 205, 212), 1));
    painter.drawPath(path.united(tail));
    // Painting ends before the pixels are passed on, since an active painter still holds the
    // QImage.
    painter.end();
    return os::Image(pixels, scale);
}

// Four columns of colour for a tiled middle.
os::Image stripeImage() {
    QImage pixels(24, 12, QImage::Format_ARGB32_Premultiplied);
    // Columns 0 to 3 and 20 to 23 are the dark caps. Between them x / 4 runs from 1 to 4, giving
    // accent, white, accent, white, each 4 pixels wide.
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 12; ++y)
            pixels.setPixelColor(x, y, x < 4 || x >= 20 ? kText : ((x / 4) % 2 ? kAccent : QColor(Qt::white)));
    // At scale 2 the 4 pixel caps measure 2 points, which is what the insets of the tile and
    // stretch samples assume. A change to the scale or the column width has to be made there too.
    return os::Image(pixels, 2.0);
}

const bool resizable = gallery::add(QStringLiteral("os-additions/resizable-images"), [] {
    auto* root = gallery::canvas(340, 230);
    // Read as top, left, bottom and right, the insets leave a middle of 4 × 6 points to stretch.
    // The left cap of 16 holds the 6 point tail and the 8 point corner next to it, and the right
    // cap of 10 holds the other corners.
    const os::Image bubble = bubbleImage().resizableImageWithCapInsets({12, 16, 12, 10}, os::Image::ResizingMode::Stretch);
    root->addSubview(caption(os::Rect(10, 5, 320, 16), QStringLiteral("原图 30×30 · stretched between cap insets 12/16/12/10")));
    root->addSubview(new os::ImageView(bubbleImage()));
    // This view was made from an image without a frame, so it is placed afterwards. It is reached
    // as the last subview, so nothing may be added between the two lines.
    root->subviews().last()->setFrame(os::Rect(10, 26, 30, 30));
    // The first frame keeps the picture's height of 30 and grows only in width; the other two grow
    // both ways.
    const os::Rect frames[] = {{50, 26, 60, 30}, {120, 26, 200, 44}, {10, 80, 310, 70}};
    for (const os::Rect& frame : frames) {
        auto* view = new os::ImageView(frame);
        view->setImage(bubble);
        root->addSubview(view);
    }
    root->addSubview(caption(os::Rect(10, 160, 320, 16), QStringLiteral("tile vs stretch (caps 2 pt at the sides)")));
    // Both samples use the same picture, insets and size, so that the resizing mode is the one
    // difference between them.
    const os::EdgeInsets caps{0, 2, 0, 2};
    auto* tiled = new os::ImageView(os::Rect(10, 182, 150, 20));
    tiled->setImage(stripeImage().resizableImageWithCapInsets(caps, os::Image::ResizingMode::Tile));
    root->addSubview(tiled);
    auto* stretched = new os::ImageView(os::Rect(180, 182, 150, 20));
    stretched->setImage(stripeImage().resizableImageWithCapInsets(caps, os::Image::ResizingMode::Stretch));
    root->addSubview(stretched);
    return gallery::of(root);
});

// An animation of three frames with delays of their own, drawn at three
// moments of its loop.
const bool animated = gallery::add(QStringLiteral("os-additions/animated-image-frames"), [] {
    auto* root = gallery::canvas(300, 110);
    os::AnimatedImage animation;
    animation.frames = {os::Image::withColor(kAccent, {40, 40}), os::Image::withColor(kText, {40, 40}),
                        os::Image::withColor(QColor(0, 160, 0), {40, 40})};
    // The delays put the frame ends at 0.2, 0.7 and 0.8 seconds. The moments 0.1, 0.4 and 0.75
    // thus fall in the first, second and third frame, one sample for each.
    animation.delays = {0.2, 0.5, 0.1};
    const double moments[] = {0.1, 0.4, 0.75};
    double x = 20;
    for (double moment : moments) {
        auto* view = new os::ImageView(os::Rect(x, 15, 40, 40));
        // The index counts from 0 and is used directly on the frame list; the caption adds 1 for
        // the reader.
        view->setImage(animation.frames.at(animation.frameIndexAt(moment)));
        root->addSubview(view);
        root->addSubview(caption(os::Rect(x - 10, 62, 90, 32), QStringLiteral("t = %1 s\nframe %2")
                                                                    .arg(moment)
                                                                    .arg(animation.frameIndexAt(moment) + 1)));
        // Captions are 90 wide and start 10 left of the picture, so a step of 95 leaves 5 between
        // them. The last one ends at 290, inside the 300 wide canvas.
        x += 95;
    }
    return gallery::of(root);
});

const bool detector = gallery::add(QStringLiteral("os-additions/data-detector"), [] {
    auto* root = gallery::canvas(320, 120);
    const QString text = QStringLiteral("课件在 www.example.com/course ，有问题打13800138000或010-62345678，"
                                        "2026年3月5日下午3点上课。");
    os::TextAttributes plain;
    plain.font = os::systemFont(15);
    plain.foregroundColor = kText;
    os::AttributedString attributed(text, plain);
    const QColor detected = QColor::fromRgbF(0.185f, 0.583f, 1.0f);
    // The matches are styled over the plain text by their location and length. The added
    // attributes set a colour and perhaps a link, and leave the font unset.
    for (const os::DataDetector::Match& match : os::DataDetector().matches(text)) {
        os::TextAttributes attributes;
        attributes.foregroundColor = detected;
        // Dates get the colour alone; matches of other types also carry their url as a link.
        if (match.type != os::DataDetector::Date)
            attributes.link = match.url;
        attributed.addAttributes(attributes, {int(match.location), int(match.length)});
    }
    auto* label = new os::Label(os::Rect(10, 10, 300, 100));
    label->setNumberOfLines(0);
    label->setAttributedText(attributed);
    root->addSubview(label);
    return gallery::of(root);
});

const bool badges = gallery::add(QStringLiteral("os-additions/badges"), [] {
    auto* root = gallery::canvas(300, 60);
    const struct {
        QString text;
        QColor colour;
    } samples[] = {{QStringLiteral("管理员"), QColor(0, 176, 80)},
                   {QStringLiteral("老师"), kAccent},
                   {QStringLiteral("助教"), QColor(47, 149, 255)},
                   {QStringLiteral("9"), QColor(255, 59, 48)},
                   {QStringLiteral("99+"), QColor(255, 59, 48)}};
    double x = 12;
    for (const auto& sample : samples) {
        auto* badge = new os::BadgeView();
        badge->setFont(os::systemFont(11));
        badge->setText(sample.text);
        badge->setBadgeColor(sample.colour);
        // Measured after the font and text are set, because the result gives the badge its frame
        // and also moves x on for the next one. The 60 is the canvas height: a badge 20 high would
        // sit at y = 20.
        const os::Size size = badge->sizeThatFits({});
        badge->setFrame(os::Rect(x, (60 - size.height) / 2, size.width, size.height));
        root->addSubview(badge);
        x += size.width + 14;
    }
    return gallery::of(root);
});

// The shared edit menu over a message-like target in a window.
const bool editMenu = gallery::add(QStringLiteral("os-additions/edit-menu"), [] {
    auto* window = new os::Window(os::Rect(0, 0, 320, 160));
    window->setBackgroundColor(QColor(246, 246, 246));
    auto* target = new os::ImageView(os::Rect(60, 80, 200, 50));
    target->setImage(bubbleImage().resizableImageWithCapInsets({12, 16, 12, 10}, os::Image::ResizingMode::Stretch));
    window->addSubview(target);
    target->addSubview(caption(os::Rect(24, 16, 170, 18), QStringLiteral("长按这条消息")));
    // The controller is shared, so items and target stay set after this lambda returns. The menu
    // is left visible on purpose, as the window is handed over with it showing.
    os::MenuController& menu = os::MenuController::shared();
    menu.setMenuItems({{QStringLiteral("复制"), {}}, {QStringLiteral("转发"), {}}});
    // The rectangle is the target's own bounds, passed with the target as the view it is measured
    // in, so it starts at 0, 0 and not at the target's place in the window.
    menu.setTargetRect(target->bounds(), target);
    menu.setMenuVisible(true);
    return gallery::of(window);
});

}  // namespace
