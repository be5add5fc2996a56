#pragma once

#include "os/ui/GestureRecognizer.h"

namespace os {

// Recognises fingers dragged at least 10 points. Continuous: Began once the
// drag passes that distance, Changed on every move after, Ended when the
// fingers lift (Cancelled when the touches are cancelled). The translation
// is measured from where the fingers went down, or from the last
// setTranslation().
class PanGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    static constexpr double kHysteresis = 10;

    explicit PanGestureRecognizer(Action action = {});
    ~PanGestureRecognizer() override;

    int minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(int touches) { m_minimumTouches = atLeastOneTouch(touches); }
    int maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(int touches) { m_maximumTouches = atLeastOneTouch(touches); }

    // Translation so far, in `view`'s coordinate directions (views are not
    // rotated relative to the window here, so all views agree).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, from the last moves.
    Point velocityInView(const View* view) const;

protected:
    void handleTouchesBegan(const std::vector<Touch>& touches) override;
    void handleTouchesMoved(const std::vector<Touch>& touches) override;
    void handleTouchesEnded(const std::vector<Touch>& touches) override;
    void handleReset() override;

private:
    int m_minimumTouches = 1;
    int m_maximumTouches = 1 << 30;
    Point m_origin;      // centroid the translation counts from
    Point m_translationBase;
    Point m_last;
    TimePoint m_lastTime{};
    Point m_velocity;
};

// Recognises a quick straight drag in one of the allowed directions: at
// least 50 points along it within 0.5 s, straying at most 30 degrees off
// it. Discrete: Ended (Recognized) as soon as the distance is reached.
class SwipeGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    enum Direction : unsigned { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    explicit SwipeGestureRecognizer(Action action = {});
    ~SwipeGestureRecognizer() override;

    unsigned direction() const { return m_direction; }
    void setDirection(unsigned direction) { m_direction = direction; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = atLeastOneTouch(touches); }

protected:
    void handleTouchesBegan(const std::vector<Touch>& touches) override;
    void handleTouchesMoved(const std::vector<Touch>& touches) override;
    void handleTouchesEnded(const std::vector<Touch>& touches) override;
    void handleReset() override;

private:
    unsigned m_direction = Right;
    int m_touchesRequired = 1;
    Point m_start;
    TimePoint m_startTime{};
    bool m_started = false;
};

}  // namespace os
