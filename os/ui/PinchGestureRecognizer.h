#pragma once

#include "os/ui/GestureRecognizer.h"

#include "os/foundation/RunLoop.h"

#include <memory>

namespace os {

// Recognises two fingers moving apart or together. Continuous: Began once
// the distance between them changed by 5% (or more), Changed on every move
// after, Ended when a finger lifts. `scale` is the distance now over the
// distance when they went down (or when scale was last set). While a pinch
// is in progress the main run loop tracks (default-mode timers wait).
class PinchGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    static constexpr double kThreshold = 0.05;

    explicit PinchGestureRecognizer(Action action = {});
    ~PinchGestureRecognizer() override;

    double scale() const { return m_scale; }
    void setScale(double scale);
    // Scale change per second, from the last moves.
    double velocity() const { return m_velocity; }

protected:
    void handleTouchesBegan(const std::vector<Touch>& touches) override;
    void handleTouchesMoved(const std::vector<Touch>& touches) override;
    void handleTouchesEnded(const std::vector<Touch>& touches) override;
    void handleReset() override;

private:
    double currentDistance() const;
    void updateTracking();

    double m_scale = 1;
    double m_scaleBase = 1;
    double m_startDistance = 0;
    double m_velocity = 0;
    TimePoint m_lastTime{};
    std::unique_ptr<runloop::TrackingScope> m_tracking;
};

}  // namespace os
