/*
 * Registers entries for the picture adding strip at three fill levels, the photo browser and the
 * image picker. The pictures are painted by landscape, so the strip and the browser need no image
 * files. The strip entries differ only in the count they pass to composeWith, which sets the
 * strip's frame, fills it and lays it out before returning.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/TLImageAddingView.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/Label.h"
#include "os/ui/PhotoBrowser.h"
#include "os/ui/Screen.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// A small landscape: sky, sun and hills in the given hues.
os::Image landscape(int hue, int width = 400, int height = 300) {
    QImage pixels(width, height, QImage::Format_RGB32);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 40, 255));
    painter.fillRect(pixels.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 120));
    // Positions and radii are fractions of the size, so the scene keeps its layout at other
    // dimensions. At 400 × 300 the sun is centred at 288, 90 with a radius of 36.
    painter.drawEllipse(QPointF(width * 0.72, height * 0.3), height * 0.12, height * 0.12);
    painter.setBrush(QColor::fromHsv((hue + 120) % 360, 150, 150));
    // The hill's centre lies below the lower edge, at 315 of 300, so only its top shows, from y =
    // 180 down. The second hill is painted later and covers it where they overlap.
    painter.drawEllipse(QPointF(width * 0.2, height * 1.05), width * 0.55, height * 0.45);
    painter.setBrush(QColor::fromHsv((hue + 140) % 360, 170, 110));
    painter.drawEllipse(QPointF(width * 0.85, height * 1.1), width * 0.5, height * 0.4);
    painter.end();
    return os::Image(pixels);
}

QList<os::Image> landscapes(int count) {
    QList<os::Image> list;
    for (int i = 0; i < count; ++i)
        list << landscape((i * 47) % 360);
    return list;
}

// A compose screen's lower half: a caption over the strip.
os::View* composeWith(int pictureCount) {
    auto* screen = new os::View(os::Rect(0, 0, 375, 260));
    screen->setBackgroundColor(os::rgb(246, 246, 246));
    auto* caption = new os::Label(os::Rect(15, 10, 345, 24));
    caption->setText(QStringLiteral("添加图片（最多 8 张）"));
    caption->setFont(os::systemFont(14));
    caption->setTextColor(os::rgb(113, 119, 125));
    screen->addSubview(caption);
    auto* strip = TLImageAddingView::fromInterfaceFile();
    // Takes the width of the screen but keeps the height the strip came with from its interface
    // file.
    strip->setFrame(os::Rect(0, 40, 375, strip->frame().size.height));
    screen->addSubview(strip);
    strip->setImageUrlDatas(landscapes(pictureCount));
    // Lays out the cells now, after the pictures are set, so that they are in place when the view
    // is drawn.
    strip->collectionView()->layoutIfNeeded();
    return screen;
}

const bool stripFew = gallery::add(QStringLiteral("pictures/strip-three"), [] {
    return gallery::of(composeWith(3));
});

const bool stripTwoRows = gallery::add(QStringLiteral("pictures/strip-six"), [] {
    return gallery::of(composeWith(6));
});

// Eight is the maximum the caption names, so this shows the strip at its limit.
const bool stripFull = gallery::add(QStringLiteral("pictures/strip-full"), [] {
    return gallery::of(composeWith(8));
});

const bool browser = gallery::add(QStringLiteral("pictures/photo-browser"), [] {
    QList<os::BrowserPhoto> photos;
    for (const os::Image& image : landscapes(3))
        photos << os::BrowserPhoto::withImage(image);
    auto* controller = new os::PhotoBrowser(photos);
    // The middle one of three, with a neighbour on either side.
    controller->setCurrentPhotoIndex(1);
    return gallery::ofController(controller);
});

const bool picker = gallery::add(QStringLiteral("pictures/image-picker"), [] {
    auto* controller = new os::ImagePicker;
    controller->setSourceType(os::ImagePickerSourceType::PhotoLibrary);
    return gallery::ofController(controller);
});

}  // namespace
