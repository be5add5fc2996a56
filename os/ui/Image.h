#pragma once

#include "os/ui/Geometry.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace os {

struct AnimatedImage;

// An immutable bitmap with a scale: its size in points is its pixel size
// divided by the scale, as on the phone (a 2x image of 60 x 60 pixels is
// 30 x 30 points). A value type (the pixels are shared when copied); a
// default-constructed Image is "no image".
//
// Named images come from the app's resources (":/images/<name>.svg" or
// ".png"), drawn at the main screen's scale. A template image is drawn by
// image views and buttons in their tint colour, keeping only its alpha.
//
// A resizable image keeps its corners (the cap insets, in points) as they
// are when drawn larger or smaller than itself: the edges between two
// corners and the middle are stretched, or tiled from their own pixels, to
// fill what is left (a chat bubble of any size from one small picture).
// Insets that leave nothing between them are shrunk so that some pixels of
// each edge remain.
class Image {
public:
    enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };
    enum class ResizingMode { Tile, Stretch };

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

    // The same pixels drawn with fixed corners (see above); insets of 0 on
    // every side make an image that is stretched or tiled whole.
    Image resizableImageWithCapInsets(const EdgeInsets& capInsets,
                                      ResizingMode mode = ResizingMode::Tile) const;
    // The left and top cap of the phone's older form; the right and bottom
    // caps are what is left after one middle pixel (0 keeps the axis whole).
    Image stretchableImage(double leftCapWidth, double topCapHeight) const;
    bool isResizable() const { return m_resizable; }
    EdgeInsets capInsets() const { return m_capInsets; }
    ResizingMode resizingMode() const { return m_resizingMode; }

    // The frames of an animated image (GIF, animated PNG or WebP as Qt's
    // image reader decodes them) with the delay of each; null when the data
    // does not decode. A still image gives one frame.
    static std::optional<AnimatedImage> animatedFromData(const QByteArray& data, double scale = 1.0);

    // Draws the image scaled into `target` (points); a resizable image
    // keeps its caps.
    void draw(QPainter& painter, const Rect& target, const QColor& tint = {}) const;

    friend bool operator==(const Image& a, const Image& b) {
        return a.m_scale == b.m_scale && a.m_renderingMode == b.m_renderingMode && a.m_resizable == b.m_resizable &&
               a.m_capInsets == b.m_capInsets && a.m_resizingMode == b.m_resizingMode && a.m_pixels == b.m_pixels;
    }

private:
    void drawResizable(QPainter& painter, const QImage& pixels, const Rect& target) const;

    QImage m_pixels;
    double m_scale = 1.0;
    QString m_name;
    RenderingMode m_renderingMode = RenderingMode::Automatic;
    bool m_resizable = false;
    EdgeInsets m_capInsets;
    ResizingMode m_resizingMode = ResizingMode::Tile;
};

// The decoded frames of an animated image and how long each shows (seconds;
// a frame the file gives no delay, or one under 20 ms, shows 0.1 s as
// browsers do). An image view plays it on its frame animation.
struct AnimatedImage {
    QList<Image> frames;
    QList<double> delays;
    // The length of one loop: the sum of the delays.
    double duration() const;
    // The frame shown `elapsed` seconds into the loop (looping).
    qsizetype frameIndexAt(double elapsed) const;
};

}  // namespace os
