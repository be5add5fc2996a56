#pragma once

#include "os/ui/Control.h"
#include "os/ui/Image.h"

#include <QColor>

#include <memory>

namespace os {

class ValueAnimation;

// A horizontal track with a round thumb for choosing a value between a
// minimum and a maximum (volume, playback position). A touch that starts
// on the thumb drags it; the part of the track left of the thumb shows
// the minimum-track colour. A continuous slider sends ValueChanged on
// every move of the thumb, a non-continuous one once when it is let go
// (and only when the value changed). setValue from code sends nothing.
class Slider : public Control {
    Q_OBJECT
public:
    static constexpr double kThumbDiameter = 28;
    static constexpr double kTrackHeight = 2;
    static constexpr double kPreferredHeight = 31;
    static constexpr double kAnimationDuration = 0.25;

    explicit Slider(const Rect& frame = {});
    ~Slider() override;

    double value() const { return m_value; }
    // Clamped to minimumValue ... maximumValue; animated moves the thumb
    // there over 0.25 s.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return m_minimumValue; }
    // Raises the maximum and the value when they fall below the new minimum.
    void setMinimumValue(double value);
    double maximumValue() const { return m_maximumValue; }
    // Lowers the minimum and the value when they lie above the new maximum.
    void setMaximumValue(double value);
    bool continuous() const { return m_continuous; }
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }
    // True while a finger drags the thumb.
    bool tracking() const { return m_tracking; }

    // Invalid: the defaults (tint colour left of the thumb, light grey right, white thumb).
    QColor minimumTrackTintColor() const;
    void setMinimumTrackTintColor(const QColor& color);
    QColor maximumTrackTintColor() const;
    void setMaximumTrackTintColor(const QColor& color);
    QColor thumbTintColor() const;
    void setThumbTintColor(const QColor& color);
    // An image drawn instead of the round thumb (null: the round thumb).
    Image thumbImage() const { return m_thumbImage; }
    void setThumbImage(const Image& image);

    // Geometry in the slider's coordinates.
    Rect trackRectForBounds(const Rect& bounds) const;
    Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const;
    // The thumb where it is drawn now (moves during an animation).
    Rect thumbRect() const;
    // The value whose thumb centre is at x (clamped).
    double valueForX(double x) const;

    Size sizeThatFits(Size size) const override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    Size thumbSize() const;
    void stopAnimation();
    void dragTo(double x);

    double m_value = 0;
    double m_minimumValue = 0;
    double m_maximumValue = 1;
    // The value the thumb is drawn at (differs from m_value while animating).
    double m_drawnValue = 0;
    bool m_continuous = true;
    bool m_tracking = false;
    double m_grabOffset = 0;
    double m_valueAtTouch = 0;
    std::shared_ptr<ValueAnimation> m_animation;
    QColor m_minimumTrackTintColor;
    QColor m_maximumTrackTintColor;
    QColor m_thumbTintColor;
    Image m_thumbImage;
};

}  // namespace os
