#pragma once

#include "os/ui/View.h"

#include <memory>

namespace os {

class Timer;

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray, Medium, Large };

// The spinning wheel of twelve spokes. It turns one spoke per 1/12 second
// on os::clock while animating (tests advance the manual clock and read
// `phase`), and hides itself when stopped if hidesWhenStopped (the
// default). Its size follows the style: 20 points, 37 for the large ones.
class ActivityIndicator : public View {
    Q_OBJECT
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    ~ActivityIndicator() override;

    ActivityIndicatorStyle style() const { return m_style; }
    // Also resets the colour to the style's own and the size to the style's.
    void setStyle(ActivityIndicatorStyle style);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // Which spoke is brightest (0 to 11).
    int phase() const { return m_phase; }

    static double sideForStyle(ActivityIndicatorStyle style);
    Size sizeThatFits(Size size) const override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    void step();

    ActivityIndicatorStyle m_style;
    QColor m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    int m_phase = 0;
    std::shared_ptr<Timer> m_timer;
};

}  // namespace os
