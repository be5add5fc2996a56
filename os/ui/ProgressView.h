#pragma once

#include "os/ui/View.h"

#include <QColor>

#include <memory>

namespace os {

class ValueAnimation;

enum class ProgressViewStyle { Default, Bar };

// A thin bar that fills from the left with the progress (0 to 1) of a
// download or a lesson. The default style shows a grey track, the bar
// style (for toolbars) a clear one. Animated changes fill over 0.25 s on
// os::clock; at once with animations disabled.
class ProgressView : public View {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 2;
    static constexpr double kAnimationDuration = 0.25;

    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default, const Rect& frame = {});
    explicit ProgressView(const Rect& frame) : ProgressView(ProgressViewStyle::Default, frame) {}
    ~ProgressView() override;

    ProgressViewStyle progressViewStyle() const { return m_style; }
    void setProgressViewStyle(ProgressViewStyle style);

    double progress() const { return m_progress; }
    // Clamped to 0 ... 1 (NaN counts as 0).
    void setProgress(double progress, bool animated = false);
    // The fraction drawn now (lags behind progress() during an animation).
    double presentationProgress() const { return m_drawnProgress; }

    // Invalid: the defaults (the tint colour; light grey, clear for the bar style).
    QColor progressTintColor() const;
    void setProgressTintColor(const QColor& color);
    QColor trackTintColor() const;
    void setTrackTintColor(const QColor& color);

    // The filled part in the view's coordinates, as drawn now.
    Rect progressRect() const;

    Size sizeThatFits(Size size) const override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    void stopAnimation();

    ProgressViewStyle m_style;
    double m_progress = 0;
    double m_drawnProgress = 0;
    std::shared_ptr<ValueAnimation> m_animation;
    QColor m_progressTintColor;
    QColor m_trackTintColor;
};

}  // namespace os
