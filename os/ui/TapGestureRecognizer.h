#pragma once

#include "os/foundation/Timer.h"
#include "os/ui/GestureRecognizer.h"

#include <memory>

namespace os {

// Recognises one or more quick taps of one or more fingers that stay within
// 10 points of where they went down. A multi-tap waits at most 0.35 s (on
// os::clock) for the next tap and fails after that. Discrete: the actions
// run once, in the Ended (Recognized) state, when the last finger lifts.
class TapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    static constexpr double kAllowableMovement = 10;
    static constexpr double kMaximumTapInterval = 0.35;

    explicit TapGestureRecognizer(Action action = {});
    ~TapGestureRecognizer() override;

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = atLeastOneTouch(touches); }

protected:
    void handleTouchesBegan(const std::vector<Touch>& touches) override;
    void handleTouchesMoved(const std::vector<Touch>& touches) override;
    void handleTouchesEnded(const std::vector<Touch>& touches) override;
    void handleTouchesCancelled(const std::vector<Touch>& touches) override;
    void handleReset() override;

private:
    void fail();

    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
    int m_tapsDone = 0;
    int m_fingersDown = 0;
    int m_fingersSeen = 0;
    Point m_start;
    bool m_startSet = false;
    std::shared_ptr<Timer> m_nextTapTimer;
};

// Recognises a finger held still (within `allowableMovement`) for
// `minimumPressDuration` seconds of os::clock. Continuous: Began when the
// time is up, Changed as the finger then moves, Ended when it lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(Action action = {});
    ~LongPressGestureRecognizer() override;

    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = atLeastOneTouch(touches); }

protected:
    void handleTouchesBegan(const std::vector<Touch>& touches) override;
    void handleTouchesMoved(const std::vector<Touch>& touches) override;
    void handleTouchesEnded(const std::vector<Touch>& touches) override;
    void handleTouchesCancelled(const std::vector<Touch>& touches) override;
    void handleReset() override;

private:
    void pressTimeUp();

    double m_minimumPressDuration = 0.5;
    double m_allowableMovement = 10;
    int m_touchesRequired = 1;
    Point m_start;
    std::shared_ptr<Timer> m_pressTimer;
};

}  // namespace os
