#include "os/ui/Image.h"

#include "os/ui/Screen.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace os {
namespace {

QImage renderSvg(const QByteArray& data, double scale) {
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    const QSizeF points = renderer.defaultSize();
    if (points.isEmpty())
        return {};
    QImage image(std::max(1, int(std::lround(points.width() * scale))),
                 std::max(1, int(std::lround(points.height() * scale))), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

bool looksLikeSvg(const QByteArray& data) {
    const QByteArray head = data.left(512).trimmed();
    return head.startsWith("<svg") || (head.startsWith("<?xml") && data.left(1024).contains("<svg"));
}

}  // namespace

Image::Image(const QImage& pixels, double scale) : m_pixels(pixels), m_scale(scale > 0 ? scale : 1.0) {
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
        const std::lock_guard<std::mutex> lock(cacheLock);
        if (const auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    for (const char* suffix : {".svg", ".png"}) {
        QFile file(QStringLiteral(":/images/") + name + QLatin1String(suffix));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        Image image = QLatin1String(suffix) == QLatin1String(".svg") ? Image(renderSvg(data, scale), scale)
                                                                       : fromData(data, 2.0);
        if (image.isNull())
            continue;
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
    result.m_name = m_name;
    return result;
}

void Image::draw(QPainter& painter, const Rect& target, const QColor& tint) const {
    if (isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (isTemplate() && tint.isValid())
        painter.drawImage(target.toQt(), filledWithColor(tint).m_pixels);
    else
        painter.drawImage(target.toQt(), m_pixels);
    painter.restore();
}

}  // namespace os
