/*
 * Loads, caches, recolours and draws bitmaps measured in points. SVG data is rasterised for the
 * wanted scale and other formats are decoded by Qt, and both end as pixels plus a scale. Methods
 * that alter an image return a changed copy, so cached images can be handed out freely. Drawing
 * picks the pixels, tinted for a template, and paints them whole or as a grid of nine cells.
 * Animated data becomes a list of frames with delays, from which a frame is found by elapsed time.
 */
#include "os/ui/Image.h"

#include "os/ui/Screen.h"

#include <QBrush>
#include <QFile>
#include <QImageReader>
#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace os {
namespace {

// The document's default size is taken as points: 24 x 24 at scale 3 gives 72 x 72 pixels. Each
// side is at least one pixel, and an invalid or sizeless document gives a null image.
QImage renderSvg(const QByteArray& data, double scale) {
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    const QSizeF points = renderer.defaultSize();
    if (points.isEmpty())
        return {};
    QImage image(std::max(1, int(std::lround(points.width() * scale))),
                 std::max(1, int(std::lround(points.height() * scale))), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so areas the drawing leaves uncovered would show
    // garbage without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

bool looksLikeSvg(const QByteArray& data) {
    // Leading whitespace is skipped. After an XML declaration the svg tag may come later, behind
    // comments or a doctype, hence the wider search.
    const QByteArray head = data.left(512).trimmed();
    return head.startsWith("<svg") || (head.startsWith("<?xml") && data.left(1024).contains("<svg"));
}

}  // namespace

Image::Image(const QImage& pixels, double scale) : m_pixels(pixels), m_scale(scale > 0 ? scale : 1.0) {
    // The scale lives in m_scale alone; a ratio left on the QImage would make Qt scale the pixels
    // a second time when drawing.
    m_pixels.setDevicePixelRatio(1.0);
}

Image Image::named(const QString& name) {
    if (name.isEmpty())
        return {};
    const double scale = Screen::main().scale();
    // Resources never change while the app runs and an image is immutable:
    // each is drawn once per scale (drawing an SVG costs far more than a copy).
    static std::mutex cacheLock;
    static std::map<std::pair<QString, double>, Image> cache;
    const auto key = std::make_pair(name, scale);
    {
        // The lock covers only the lookup, not the loading. Two threads may render the same image
        // at once; emplace then keeps the first entry and both results are usable.
        const std::lock_guard<std::mutex> lock(cacheLock);
        if (const auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    // SVG is tried before PNG, and a file that does not decode falls through to the next suffix.
    // PNG resources count as 2x, so 60 pixels make 30 points. A name without an image is not
    // cached and is searched for again on each call.
    for (const char* suffix : {".svg", ".png"}) {
        QFile file(QStringLiteral(":/images/") + name + QLatin1String(suffix));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        Image image = QLatin1String(suffix) == QLatin1String(".svg") ? Image(renderSvg(data, scale), scale)
                                                                       : fromData(data, 2.0);
        if (image.isNull())
            continue;
        // Set before the copy goes into the cache, so later hits carry the name too.
        image.m_name = name;
        const std::lock_guard<std::mutex> lock(cacheLock);
        cache.emplace(key, image);
        return image;
    }
    return {};
}

Image Image::fromData(const QByteArray& data, double scale) {
    if (data.isEmpty())
        return {};
    // For SVG the scale decides how many pixels are drawn and the size in points stays the same;
    // for a bitmap the pixels are fixed and the scale sets the points. A 48 pixel PNG is 48 points
    // at scale 1 and 24 at scale 2.
    if (looksLikeSvg(data)) {
        const double s = scale > 0 ? scale : 1.0;
        return Image(renderSvg(data, s), s);
    }
    QImage decoded;
    if (!decoded.loadFromData(data))
        return {};
    return Image(decoded, scale);
}

Image Image::withColor(const QColor& color, Size size) {
    const double scale = Screen::main().scale();
    // Rounds up to whole pixels, at least one, so the size in points can exceed the request: 10.3
    // points at scale 2 become 21 pixels, or 10.5 points.
    QImage image(std::max(1, int(std::ceil(size.width * scale))), std::max(1, int(std::ceil(size.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return Image(image, scale);
}

Size Image::size() const {
    if (m_pixels.isNull())
        return {};
    return {m_pixels.width() / m_scale, m_pixels.height() / m_scale};
}

Image Image::withRenderingMode(RenderingMode mode) const {
    Image copy = *this;
    copy.m_renderingMode = mode;
    return copy;
}

Image Image::filledWithColor(const QColor& color) const {
    if (isNull())
        return {};
    QImage filled(m_pixels.size(), QImage::Format_ARGB32_Premultiplied);
    filled.fill(Qt::transparent);
    QPainter painter(&filled);
    painter.drawImage(0, 0, m_pixels);
    // Keeps the source's alpha and replaces its colours.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(filled.rect(), color);
    painter.end();
    Image result(filled, m_scale);
    // The rendering mode is not carried over, so the result is Automatic and will not be tinted
    // again.
    result.m_name = m_name;
    result.m_resizable = m_resizable;
    result.m_capInsets = m_capInsets;
    result.m_resizingMode = m_resizingMode;
    return result;
}

Image Image::resizableImageWithCapInsets(const EdgeInsets& capInsets, ResizingMode mode) const {
    Image copy = *this;
    // A null image is never marked resizable, and negative insets count as 0.
    copy.m_resizable = !isNull();
    copy.m_capInsets = {std::max(0.0, capInsets.top), std::max(0.0, capInsets.left), std::max(0.0, capInsets.bottom),
                        std::max(0.0, capInsets.right)};
    copy.m_resizingMode = mode;
    return copy;
}

Image Image::stretchableImage(double leftCapWidth, double topCapHeight) const {
    const Size points = size();
    const double pixel = 1 / m_scale;
    EdgeInsets caps;
    if (leftCapWidth > 0) {
        caps.left = leftCapWidth;
        // The right cap takes all but one pixel of the rest: 30 points at scale 2 with a left cap
        // of 14 leave 30 - 14 - 0.5 = 15.5. A left cap wider than the image gives 0 here and is
        // shrunk later by fittedCaps.
        caps.right = std::max(0.0, points.width - leftCapWidth - pixel);
    }
    if (topCapHeight > 0) {
        caps.top = topCapHeight;
        caps.bottom = std::max(0.0, points.height - topCapHeight - pixel);
    }
    return resizableImageWithCapInsets(caps, ResizingMode::Stretch);
}

namespace {

// Caps of one axis (points) that fit `length` and leave one source pixel
// between them: too large caps shrink in proportion.
std::pair<double, double> fittedCaps(double first, double second, double imageLength, double pixel, double length) {
    // Caps of 20 and 39 on a 30 point image with 0.5 point pixels have 29.5 of room, so they halve
    // to 10 and 19.5. If the target is only 14.75 long they halve again to 5 and 9.75. The tests
    // for a sum above 0 keep the divisions valid.
    const double room = std::max(0.0, imageLength - pixel);
    if (first + second > room && first + second > 0) {
        const double k = room / (first + second);
        first *= k;
        second *= k;
    }
    if (first + second > length && first + second > 0) {
        const double k = length / (first + second);
        return {first * k, second * k};
    }
    return {first, second};
}

}  // namespace

void Image::drawResizable(QPainter& painter, const QImage& pixels, const Rect& target) const {
    const Size points = size();
    const double pixel = 1 / m_scale;
    // Source caps (points), fitted to the image alone, then the destination
    // caps, fitted to the target as well.
    const auto [sTop, sBottom] = fittedCaps(m_capInsets.top, m_capInsets.bottom, points.height, pixel, points.height);
    const auto [sLeft, sRight] = fittedCaps(m_capInsets.left, m_capInsets.right, points.width, pixel, points.width);
    const auto [dTop, dBottom] = fittedCaps(sTop, sBottom, points.height, pixel, target.height());
    const auto [dLeft, dRight] = fittedCaps(sLeft, sRight, points.width, pixel, target.width());
    // Four cuts per axis bound three cells. With caps 14 and 15.5 on a 30 point image drawn 100
    // wide from x 0, the source cuts are 0, 14, 14.5, 30 and the target cuts 0, 14, 84.5, 100, so
    // half a point fills 70.5.
    const double sx[4] = {0, sLeft, points.width - sRight, points.width};
    const double sy[4] = {0, sTop, points.height - sBottom, points.height};
    const double dx[4] = {target.x(), target.x() + dLeft, target.x() + target.width() - dRight,
                          target.x() + target.width()};
    const double dy[4] = {target.y(), target.y() + dTop, target.y() + target.height() - dBottom,
                          target.y() + target.height()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF dest(QPointF(dx[column], dy[row]), QPointF(dx[column + 1], dy[row + 1]));
            // Source cells are in pixels, rounded outwards to whole ones, then clipped so that
            // rounding cannot reach past the image.
            const QRect source = QRectF(QPointF(sx[column] * m_scale, sy[row] * m_scale),
                                        QPointF(sx[column + 1] * m_scale, sy[row + 1] * m_scale))
                                     .toAlignedRect()
                                     .intersected(pixels.rect());
            // Cells vanish when a cap is 0 or when the caps use up the whole target.
            if (dest.width() <= 0 || dest.height() <= 0 || source.isEmpty())
                continue;
            // Corners keep their size; edges and middle stretch or tile
            // along the axes where they are not caps.
            const bool corner = row != 1 && column != 1;
            if (corner || m_resizingMode == ResizingMode::Stretch) {
                painter.drawImage(dest, pixels, source);
                continue;
            }
            // The brush repeats its entire texture, so it must hold this cell's pixels alone.
            QImage tile = pixels.copy(source);
            // A tile keeps its point size along the axis that tiles and fits the other.
            const double tileWidth = column == 1 ? source.width() / m_scale : dest.width();
            const double tileHeight = row == 1 ? source.height() / m_scale : dest.height();
            QBrush brush(tile);
            QTransform transform;
            // Anchors the pattern at the cell's corner; otherwise it would start at the painter's
            // origin and be cut at an arbitrary place.
            transform.translate(dest.x(), dest.y());
            transform.scale(tileWidth / source.width(), tileHeight / source.height());
            brush.setTransform(transform);
            painter.fillRect(dest, brush);
        }
    }
}

void Image::draw(QPainter& painter, const Rect& target, const QColor& tint) const {
    if (isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only a template with a valid tint is recoloured, into a fresh bitmap at each draw; otherwise
    // the original pixels are used.
    const QImage pixels = isTemplate() && tint.isValid() ? filledWithColor(tint).m_pixels : m_pixels;
    if (m_resizable)
        drawResizable(painter, pixels, target);
    else
        painter.drawImage(target.toQt(), pixels);
    painter.restore();
}

std::optional<AnimatedImage> Image::animatedFromData(const QByteArray& data, double scale) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    AnimatedImage animated;
    // Frames are read in turn; a file cut short ends at the first frame that
    // does not decode (a corrupt first frame makes no image).
    while (reader.canRead()) {
        QImage frame;
        if (!reader.read(&frame))
            break;
        const int delay = reader.nextImageDelay();
        animated.frames.append(Image(frame, scale));
        animated.delays.append(delay >= 20 ? delay / 1000.0 : 0.1);
        // A format without animation stops after one frame.
        if (!reader.supportsAnimation())
            break;
    }
    if (animated.frames.isEmpty())
        return std::nullopt;
    return animated;
}

double AnimatedImage::duration() const {
    double sum = 0;
    for (double delay : delays)
        sum += delay;
    return sum;
}

qsizetype AnimatedImage::frameIndexAt(double elapsed) const {
    const double loop = duration();
    if (frames.isEmpty() || loop <= 0)
        return 0;
    // With delays 0.1, 0.2 and 0.1, an elapsed time of 0.95 wraps to 0.15; taking off the first
    // 0.1 leaves 0.05, which falls in frame 1. Negative times count as 0.
    double within = std::fmod(std::max(0.0, elapsed), loop);
    for (qsizetype i = 0; i < delays.size() && i < frames.size(); ++i) {
        if (within < delays.at(i))
            return i;
        within -= delays.at(i);
    }
    // Rounding in the subtractions can carry the remainder past the final delay, in which case the
    // last frame is shown.
    return std::min(frames.size(), delays.size()) - 1;
}

}  // namespace os
