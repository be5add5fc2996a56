#pragma once

#include <QString>
#include <QTransform>
#include <QVector>

#include <limits>
#include <memory>
#include <optional>

namespace os {

class View;

// Key paths a keyed animation can drive: both change what is drawn of the
// view's transform (its transform() keeps its own value).
inline const QString kKeyPathTranslationX = QStringLiteral("transform.translation.x");
inline const QString kKeyPathRotationZ = QStringLiteral("transform.rotation.z");

// A keyframe animation of one key path: it steps through `values` (evenly
// spaced over `duration` seconds, linearly in between), starting over from
// the first value `repeatCount` times (a fraction plays part of a round;
// infinity never ends). Time is os::clock, so tests step it with the manual
// clock. When it ends it is removed, and the drawn value goes back to the
// view's own, unless `removedOnCompletion` is off (it then holds the last
// value).
struct KeyframeAnimation {
    QString keyPath;
    QVector<double> values;
    double duration = 0.25;
    double repeatCount = 1;
    bool removedOnCompletion = true;

    // Seconds of the whole run (duration × repeats; infinity when it never ends).
    double totalDuration() const;
    // The value `elapsed` seconds after the start.
    double valueAt(double elapsed) const;
    static constexpr double kForever = std::numeric_limits<double>::infinity();
};

// Adds `animation` to the view under `key` (an animation already under that
// key is replaced; an empty key never replaces one). It starts now and drives
// the view's drawn transform on every frame of os::clock (60 a second).
void addAnimation(View* view, const KeyframeAnimation& animation, const QString& key = {});
// The running animation under `key`, if any.
std::optional<KeyframeAnimation> animationForKey(const View* view, const QString& key);
// How many keyed animations the view runs.
int keyedAnimationCount(const View* view);
void removeAnimation(View* view, const QString& key);
// Removes every keyed animation of the view; its drawn transform goes back to its own.
void removeAllKeyedAnimations(View* view);
// The transform the keyed animations draw now (the view's own with the
// animated translation and rotation applied), or none while none runs.
std::optional<QTransform> keyedPresentationTransform(const View* view);
// The current value of a key path on the view: the running animation's
// value, else 0.
double keyedPresentationValue(const View* view, const QString& keyPath);

}  // namespace os
