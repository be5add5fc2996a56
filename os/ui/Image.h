#pragma once

#include "os/ui/Geometry.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace os {

// An immutable bitmap with a scale: its size in points is its pixel size
// divided by the scale, as on the phone (a 2x image of 60 x 60 pixels is
// 30 x 30 points). A value type (the pixels are shared when copied); a
// default-constructed Image is "no image".
//
// Named images come from the app's resources (":/images/<name>.svg" or
// ".png"), drawn at the main screen's scale. A template image is drawn by
// image views and buttons in their tint colour, keeping only its alpha.
class Image {
public:
    enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

    Image() = default;
    explicit Image(const QImage& pixels, double scale = 1.0);

    // A resource image by name; null when there is none.
    static Image named(const QString& name);
    // Encoded image data (PNG, JPEG, GIF, SVG...); null when it does not decode.
    static Image fromData(const QByteArray& data, double scale = 1.0);
    // A plain colour filling `size` points (1 x 1 by default) at the screen's scale.
    static Image withColor(const QColor& color, Size size = {1, 1});

    bool isNull() const { return m_pixels.isNull(); }
    // Size in points.
    Size size() const;
    double scale() const { return m_scale; }
    const QImage& pixels() const { return m_pixels; }
    // The resource name for named images (empty otherwise): lets tests and
    // the gallery tell which icon a control shows.
    QString name() const { return m_name; }

    RenderingMode renderingMode() const { return m_renderingMode; }
    Image withRenderingMode(RenderingMode mode) const;
    bool isTemplate() const { return m_renderingMode == RenderingMode::AlwaysTemplate; }
    // The same image whose covered pixels (alpha as the mask) are `color`.
    Image filledWithColor(const QColor& color) const;

    // Draws the image scaled into `target` (points).
    void draw(QPainter& painter, const Rect& target, const QColor& tint = {}) const;

    friend bool operator==(const Image& a, const Image& b) {
        return a.m_scale == b.m_scale && a.m_renderingMode == b.m_renderingMode && a.m_pixels == b.m_pixels;
    }

private:
    QImage m_pixels;
    double m_scale = 1.0;
    QString m_name;
    RenderingMode m_renderingMode = RenderingMode::Automatic;
};

}  // namespace os
