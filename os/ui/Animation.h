#pragma once

#include "os/ui/Geometry.h"

#include <QVariant>

#include <functional>
#include <memory>

namespace os {

class View;

// View animations. Inside an animation block, changes to a view's frame
// (and centre), alpha, transform and background colour are recorded: the
// property takes its new value at once (frame() answers the final frame,
// as on the phone), while what is drawn moves there from the old value over
// the duration, through Qt's animation framework (QVariantAnimation's
// interpolation, groups, easing) stepped by os::clock instead of Qt's own
// timer, so tests drive it with the manual clock. Setting an animated
// property outside a block stops its animation (the view jumps to the new
// value); the block's completion then gets finished = false once none of
// its animations runs.
//
// With animations disabled (tests disable them), or a zero duration and
// delay, the changes apply and the completion runs (finished = true) before
// the call returns.

enum AnimationOptions : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionAllowUserInteraction = 1u << 1,
    AnimationOptionBeginFromCurrentState = 1u << 2,
    AnimationOptionRepeat = 1u << 3,
    AnimationOptionAutoreverse = 1u << 4,
    AnimationOptionCurveEaseInOut = 0u << 16,
    AnimationOptionCurveEaseIn = 1u << 16,
    AnimationOptionCurveEaseOut = 2u << 16,
    AnimationOptionCurveLinear = 3u << 16,
    AnimationOptionTransitionNone = 0u << 20,
    AnimationOptionTransitionCrossDissolve = 5u << 20,
};

using AnimationBlock = std::function<void()>;
using AnimationCompletion = std::function<void(bool finished)>;

void setAnimationsEnabled(bool enabled);
bool areAnimationsEnabled();

// Sets animations on or off for a scope and restores the previous setting.
class AnimationsEnabledScope {
public:
    explicit AnimationsEnabledScope(bool enabled) : m_saved(areAnimationsEnabled()) { setAnimationsEnabled(enabled); }
    ~AnimationsEnabledScope() { setAnimationsEnabled(m_saved); }
    AnimationsEnabledScope(const AnimationsEnabledScope&) = delete;
    AnimationsEnabledScope& operator=(const AnimationsEnabledScope&) = delete;

private:
    bool m_saved;
};

void animate(double duration, const AnimationBlock& animations, AnimationCompletion completion = {});
void animate(double duration, double delay, unsigned options, const AnimationBlock& animations,
             AnimationCompletion completion = {});
// A spring: `dampingRatio` 1 settles without overshoot, smaller values
// oscillate; `initialVelocity` is in total distances per second.
void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                       unsigned options, const AnimationBlock& animations, AnimationCompletion completion = {});
// Changes made in `animations` apply at once, without animation, even
// inside another animation block.
void performWithoutAnimation(const AnimationBlock& animations);

// A transition of a whole view: the changes apply at once and, with
// AnimationOptionTransitionCrossDissolve, a picture of the view as it was
// fades out over it during `duration`.
void transition(View* view, double duration, unsigned options, const AnimationBlock& animations,
                AnimationCompletion completion = {});

// Stops the animations of a view (their blocks complete with finished =
// false); what is drawn jumps to the final values.
void removeAllAnimations(View* view);
// Animations under way (recorded properties, value animations, transitions).
int runningAnimationCount();

// A plain value animation for what is not a view property (a scroll view's
// content offset): `step` gets the progress 0 to 1 after the curve, on every
// frame and finally with 1. Returns a handle whose stop() ends it early
// (completion with finished = false); dropping the handle does not stop it.
// With animations disabled it steps to 1 and completes at once.
class ValueAnimation {
public:
    virtual ~ValueAnimation() = default;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};
std::shared_ptr<ValueAnimation> animateValue(double duration, unsigned options, std::function<void(double)> step,
                                             AnimationCompletion completion = {});

// The frame interval animations step at, on os::clock.
constexpr double kAnimationFrameInterval = 1.0 / 60.0;

}  // namespace os

namespace os::detail {

// Used by View: a recorded property is about to change from `before`;
// the view is going away.
void viewPropertyWillChange(View* view, int property, const QVariant& before);
void viewDestroyed(View* view);

}  // namespace os::detail
