/*
 * Plays keyframe animations on a view by setting a presentation value for its transform, so the
 * view's own transform is left as it is. The first addAnimation() gives the view a KeyedAnimator
 * child, which later calls find again and which holds the entries and the frame timer. Values are
 * worked out from the time since an entry's start whenever they are read, so late frames add no
 * drift. Whoever changes the entries must call apply() afterwards, which redraws and stops the
 * timer once none is left.
 */
#include "os/ui/KeyedAnimation.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/ui/View.h"

#include <QObject>
#include <QPointer>

#include <cmath>
#include <vector>

namespace os {

double KeyframeAnimation::totalDuration() const {
    // Handled apart because a duration of 0 times infinity would not be a number. Negative repeat
    // counts below count as 0.
    if (std::isinf(repeatCount))
        return kForever;
    return duration * std::max(repeatCount, 0.0);
}

double KeyframeAnimation::valueAt(double elapsed) const {
    if (values.isEmpty())
        return 0;
    if (values.size() == 1 || duration <= 0)
        return values.last();
    // Times past the end are held at the end. With values 0, 10, 0, a duration of 1 and 1.5
    // repeats, any time from 1.5 on gives half a round, position 1 and the value 10.
    const double total = totalDuration();
    if (elapsed >= total)
        elapsed = total;
    double round = std::fmod(std::max(elapsed, 0.0), duration) / duration;
    // The end of the last round shows the last value, not the first again.
    if (elapsed >= total && elapsed > 0 && round == 0)
        round = 1;
    // Position counts in gaps between values: for 0, 10, 0 over 1 second, 0.25 seconds give
    // position 0.5, index 0 and the value 5.
    const double position = round * double(values.size() - 1);
    // Capped at the last gap so that index + 1 exists. At the end of a round with three values,
    // position 2 gives index 1 and fraction 1, which is the last value.
    const int index = std::min(int(position), int(values.size()) - 2);
    const double fraction = position - index;
    return values[index] + (values[index + 1] - values[index]) * fraction;
}

namespace {

constexpr auto kFrameInterval = std::chrono::microseconds(16667);
const char* const kAnimatorName = "os.keyedAnimator";

double secondsSince(TimePoint start) {
    return std::chrono::duration<double>(clock::now() - start).count();
}

// Runs the keyed animations of one view; a child of the view, so it goes with it.
class KeyedAnimator : public QObject {
public:
    explicit KeyedAnimator(View* view) : QObject(view), m_view(view) { setObjectName(kAnimatorName); }

    struct Entry {
        QString key;
        KeyframeAnimation animation;
        TimePoint start;
        bool finished = false;
    };

    void add(const KeyframeAnimation& animation, const QString& key) {
        // Entries with an empty key pile up side by side, and removeAnimation() with an empty key
        // drops them all together.
        if (!key.isEmpty())
            drop(key);
        m_entries.push_back({key, animation, clock::now(), false});
        if (!m_timer) {
            m_timer = Timer::schedule(kFrameInterval, kFrameInterval, true, [this] { step(); });
        }
        // Draws the first value now instead of a frame later.
        apply();
    }

    // Does not apply: when add() replaces the only entry, applying here would stop the timer and
    // briefly show the view's own transform.
    void drop(const QString& key) {
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.key == key; });
    }

    void clear() { m_entries.clear(); }

    // The pointer leads into m_entries and holds only until the entries next change;
    // animationForKey() copies from it at once.
    const Entry* find(const QString& key) const {
        for (const Entry& entry : m_entries)
            if (entry.key == key)
                return &entry;
        return nullptr;
    }

    int count() const { return int(m_entries.size()); }

    // Animations of the same key path do not add up. The one added last wins: with 5 and then 8,
    // the result is 8.
    double value(const QString& keyPath) const {
        double value = 0;
        for (const Entry& entry : m_entries)
            if (entry.animation.keyPath == keyPath)
                value = entry.animation.valueAt(secondsSince(entry.start));
        return value;
    }

    std::optional<QTransform> transform() const {
        if (m_entries.empty())
            return std::nullopt;
        // QTransform applies the later call to points first, so they are rotated and then shifted,
        // and the shift stays level whatever the angle. The view's own transform comes before
        // both.
        QTransform animated;
        animated.translate(value(kKeyPathTranslationX), 0);
        animated.rotateRadians(value(kKeyPathRotationZ));
        return m_view->transform() * animated;
    }

    // Removes what ended, then draws the current values.
    void step() {
        // An entry with removedOnCompletion off outlives its end. It keeps the list from emptying,
        // so its last value stays drawn and the timer goes on running.
        for (Entry& entry : m_entries)
            entry.finished = secondsSince(entry.start) >= entry.animation.totalDuration();
        std::erase_if(m_entries, [](const Entry& e) { return e.finished && e.animation.removedOnCompletion; });
        apply();
    }

    void apply() {
        // With no entries transform() returns none, and the invalid QVariant below takes the
        // animated value away.
        if (m_entries.empty())
            m_timer.reset();
        if (!m_view)
            return;
        const auto drawn = transform();
        m_view->setPresentationValue(View::AnimatableProperty::Transform,
                                     drawn ? QVariant::fromValue(*drawn) : QVariant());
    }

private:
    QPointer<View> m_view;
    std::vector<Entry> m_entries;
    std::shared_ptr<Timer> m_timer;
};

// KeyedAnimator has no Q_OBJECT, so findChild() cannot tell it from other QObject children by
// type. The object name does that and must stay unique among the view's direct children.
KeyedAnimator* animatorOf(const View* view) {
    return view ? view->findChild<KeyedAnimator*>(kAnimatorName, Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

void addAnimation(View* view, const KeyframeAnimation& animation, const QString& key) {
    if (!view)
        return;
    KeyedAnimator* animator = animatorOf(view);
    if (!animator)
        animator = new KeyedAnimator(view);
    animator->add(animation, key);
}

std::optional<KeyframeAnimation> animationForKey(const View* view, const QString& key) {
    if (KeyedAnimator* animator = animatorOf(view))
        if (const auto* entry = animator->find(key))
            return entry->animation;
    return std::nullopt;
}

// Includes animations that have ended but are held on their last value.
int keyedAnimationCount(const View* view) {
    KeyedAnimator* animator = animatorOf(view);
    return animator ? animator->count() : 0;
}

void removeAnimation(View* view, const QString& key) {
    if (KeyedAnimator* animator = animatorOf(view)) {
        animator->drop(key);
        animator->apply();
    }
}

void removeAllKeyedAnimations(View* view) {
    if (KeyedAnimator* animator = animatorOf(view)) {
        animator->clear();
        animator->apply();
    }
}

// Computed for the moment of the call, so it can be slightly ahead of what the last frame drew.
std::optional<QTransform> keyedPresentationTransform(const View* view) {
    KeyedAnimator* animator = animatorOf(view);
    return animator ? animator->transform() : std::nullopt;
}

double keyedPresentationValue(const View* view, const QString& keyPath) {
    KeyedAnimator* animator = animatorOf(view);
    return animator ? animator->value(keyPath) : 0;
}

}  // namespace os
