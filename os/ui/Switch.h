#pragma once

#include "os/ui/Control.h"

#include <QColor>

#include <memory>

namespace os {

class ValueAnimation;

// The on/off switch: a rounded track of 51 x 31 points with a round thumb
// that sits right when on. A tap toggles it; the thumb can also be dragged
// and the switch ends where the thumb was let go. Either way a change by
// touch sends ValueChanged; setOn from code sends nothing. The thumb
// slides over 0.25 s when animated (on os::clock; at once with animations
// disabled).
class Switch : public Control {
    Q_OBJECT
public:
    static constexpr double kWidth = 51;
    static constexpr double kHeight = 31;
    static constexpr double kAnimationDuration = 0.25;

    // The switch keeps its own size: only the frame's origin is used.
    explicit Switch(const Rect& frame = {});
    ~Switch() override;

    bool on() const { return m_on; }
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

    // Invalid: the defaults (green when on, light grey outline, white thumb).
    QColor onTintColor() const;
    void setOnTintColor(const QColor& color);
    QColor offTintColor() const;
    void setOffTintColor(const QColor& color);
    QColor thumbTintColor() const;
    void setThumbTintColor(const QColor& color);

    // Where the thumb is drawn: 0 at the left (off) to 1 at the right (on).
    double thumbPosition() const { return m_thumbPosition; }
    Rect thumbRect() const;

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size size) const override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    void moveThumb(double to, bool animated);
    double thumbTravel() const;

    bool m_on = false;
    double m_thumbPosition = 0;
    std::shared_ptr<ValueAnimation> m_animation;
    bool m_touching = false;
    bool m_dragged = false;
    double m_touchStartX = 0;
    double m_thumbStart = 0;
    QColor m_onTintColor;
    QColor m_offTintColor;
    QColor m_thumbTintColor;
};

}  // namespace os
