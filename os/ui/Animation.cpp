/*
 * Turns property changes made inside an animation block into timed motion of what the views show.
 * runAnimation() pushes a recorder, runs the block and compares each recorded old value with the
 * new one; a difference becomes a PropertyTrack in a Group. While groups run, the engine's timer
 * calls tick(), which hands interpolated presentation values to the views, or the bare progress to
 * a step function. Group::finish() clears those values, takes the group off the list and reports
 * completion. All of it shares one Engine without locking, so the calls belong on one thread.
 */
#include "os/ui/Animation.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/ui/View.h"

#include <QEasingCurve>
#include <QImage>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <list>
#include <numbers>
#include <vector>

namespace os {
namespace {

using Property = View::AnimatableProperty;

// One property of one view moving between two values. Qt's variant
// animation does the interpolation (transforms by their rotation, scale
// and translation, which a plain matrix blend would distort).
class PropertyTrack : public QVariantAnimation {
public:
    PropertyTrack(View* view, Property property, const QVariant& from, const QVariant& to)
        : view(view), property(property) {
        setStartValue(from);
        setEndValue(to);
    }

    // The tracks are not started as Qt animations: the group passes in progress that is already
    // eased, so this goes straight to interpolated().
    QVariant valueAt(double progress) const { return interpolated(startValue(), endValue(), progress); }

    QPointer<View> view;
    View* viewKey = nullptr;  // stays valid as a key while the view is destroyed
    Property property;

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override {
        if (from.metaType() == QMetaType::fromType<QTransform>())
            return QVariant::fromValue(blend(from.value<QTransform>(), to.value<QTransform>(), progress));
        if (from.metaType() == QMetaType::fromType<double>())
            return from.toDouble() + (to.toDouble() - from.toDouble()) * progress;
        if (from.metaType() == QMetaType::fromType<QRectF>()) {
            const QRectF a = from.toRectF(), b = to.toRectF();
            auto mix = [progress](double x, double y) { return x + (y - x) * progress; };
            return QRectF(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height()));
        }
        if (from.metaType() == QMetaType::fromType<QColor>()) {
            const QColor a = from.value<QColor>(), b = to.value<QColor>();
            // Channels are clamped because a spring overshoots: from 0.5 to 1 at progress 1.1
            // gives 1.05, outside a colour's range, and becomes 1.
            auto mix = [progress](float x, float y) { return std::clamp(x + (y - x) * float(progress), 0.0f, 1.0f); };
            return QVariant::fromValue(QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()),
                                                        mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF())));
        }
        return QVariantAnimation::interpolated(from, to, progress);
    }

private:
    static QTransform blend(const QTransform& a, const QTransform& b, double t) {
        struct Parts {
            double angle, sx, sy, dx, dy;
        };
        auto parts = [](const QTransform& m) {
            return Parts{std::atan2(m.m12(), m.m11()), std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()),
                         m.dx(), m.dy()};
        };
        const Parts pa = parts(a), pb = parts(b);
        double dAngle = pb.angle - pa.angle;
        // Turns the shorter way round: from 170 to -170 degrees the difference is -340, which
        // becomes 20, so halfway the view stands at 180 degrees and not at 0.
        if (dAngle > std::numbers::pi)
            dAngle -= 2 * std::numbers::pi;
        if (dAngle < -std::numbers::pi)
            dAngle += 2 * std::numbers::pi;
        QTransform m;
        // Each QTransform call takes effect before those already made, so points are scaled, then
        // rotated, then moved. In another order the offset would itself be scaled or turned.
        m.translate(pa.dx + (pb.dx - pa.dx) * t, pa.dy + (pb.dy - pa.dy) * t);
        m.rotateRadians(pa.angle + dAngle * t);
        m.scale(pa.sx + (pb.sx - pa.sx) * t, pa.sy + (pb.sy - pa.sy) * t);
        return m;
    }
};

struct Timing {
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
    bool spring = false;
    double damping = 1;
    double velocity = 0;
};

QEasingCurve curveFor(unsigned options) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve is a two-bit number in the options, not separate flags, so it is masked out and
    // compared whole. Ease-in-out is 0 and lands in the default branch, which makes it the curve
    // when no option is given.
    switch (options & (3u << 16)) {
    case AnimationOptionCurveEaseIn:
        curve.addCubicBezierSegment({0.42, 0}, {1, 1}, {1, 1});
        return curve;
    case AnimationOptionCurveEaseOut:
        curve.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
        return curve;
    case AnimationOptionCurveLinear:
        return QEasingCurve(QEasingCurve::Linear);
    default:
        curve.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
        return curve;
    }
}

// A damped spring from 0 to 1 that settles by the end of the duration.
double springProgress(double t, const Timing& timing) {
    if (t >= 1)
        return 1;
    const double d = std::max(timing.duration, 1e-3);
    const double s = t * d;
    const double zeta = std::clamp(timing.damping, 0.05, 1.0);
    // With a damping of 0.5 over 0.5 s, omega is 6.9 / 0.25 = 27.6, and exp(-zeta * omega * s)
    // reaches exp(-6.9), about 0.001, at s = 0.5. Less damping swings faster but settles in the
    // same time.
    const double omega = 6.9 / (zeta * d);  // the envelope falls to 0.1% at the end
    const double v0 = -timing.velocity;      // towards the target counts positive
    // Critical damping needs its own formula: omegaD would be 0 here, and the general one divides
    // by it.
    if (zeta >= 1.0)
        return 1 - std::exp(-omega * s) * (1 + (omega + v0) * s);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * s) *
                   (std::cos(omegaD * s) + ((zeta * omega + v0) / omegaD) * std::sin(omegaD * s));
}

class Group;

// The state all animations share. groups holds plain pointers; an entry is valid because
// Group::self keeps the object alive until finish() takes it off the list.
struct Engine {
    bool enabled = true;
    // A depth, not a flag, so that the end of a nested performWithoutAnimation() does not switch
    // recording back on inside the outer one.
    int withoutAnimation = 0;
    // Blocks being recorded, innermost last.
    struct Record {
        View* view;
        QPointer<View> guard;
        Property property;
        QVariant from;
    };
    std::vector<std::vector<Record>*> recorders;
    std::list<Group*> groups;
    std::shared_ptr<Timer> ticker;

    void tick();
    void ensureTicking();
    PropertyTrack* trackFor(View* view, Property property);
};

Engine& engine() {
    // Never destroyed: its timer must not outlive the timer machinery at exit.
    static Engine* e = new Engine;
    return *e;
}

// One animate() call (or value animation): its tracks, its timing, its
// completion. The Qt group owns the tracks.
class Group : public ValueAnimation {
public:
    Group(const Timing& timing, AnimationCompletion completion)
        : timing(timing), completion(std::move(completion)), start(clock::now()), curve(curveFor(timing.options)) {}

    ~Group() override = default;

    void stop() override { finish(false, true); }
    bool isRunning() const override { return running; }

    void add(PropertyTrack* track) { qtGroup.addAnimation(track); }

    // Returns a copy, so callers may remove tracks while going through it. The cast holds because
    // add() accepts nothing but a PropertyTrack.
    QList<PropertyTrack*> tracks() const {
        QList<PropertyTrack*> list;
        for (int i = 0; i < qtGroup.animationCount(); ++i)
            list.append(static_cast<PropertyTrack*>(qtGroup.animationAt(i)));
        return list;
    }

    // Removes one track; the view shows its final value.
    void removeTrack(PropertyTrack* track, bool viewAlive) {
        // A view under destruction may still have its QPointer set, hence the separate flag that
        // keeps this from calling into it.
        if (viewAlive && track->view)
            track->view->setPresentationValue(track->property, {});
        qtGroup.removeAnimation(track);
        delete track;
        // Losing its last track ends a block early, with finished = false. A group with a step
        // function needs no tracks and goes on.
        if (!step && qtGroup.animationCount() == 0)
            finish(false, true);
    }

    // Progress after the curve for the time now; false once past the end.
    bool progressNow(double& progress) const {
        const double t = std::chrono::duration<double>(clock::now() - start).count() - timing.delay;
        // Negative time is the delay: progress 0 holds the old values on screen until it is over.
        if (t < 0) {
            progress = 0;
            return true;
        }
        const double d = timing.duration;
        double linear = d > 0 ? t / d : 1;
        bool more = true;
        const bool repeat = timing.options & AnimationOptionRepeat;
        const bool reverse = timing.options & AnimationOptionAutoreverse;
        const double cycles = reverse ? 2 : 1;
        // Autoreverse counts there and back as two cycles. With a duration of 0.5 s, 0.75 s is
        // linear 1.5, which folds back to 0.5; at 1 s the run ends at progress 0, and finish()
        // then shows the new values. With repeat it goes on until stopped, and without reverse a
        // linear 2.5 becomes 0.5.
        if (!repeat && linear >= cycles) {
            linear = reverse ? 0 : 1;
            more = false;
        } else if (reverse) {
            const double phase = std::fmod(linear, 2.0);
            linear = phase <= 1 ? phase : 2 - phase;
        } else if (repeat) {
            linear = std::fmod(linear, 1.0);
        }
        progress = timing.spring ? springProgress(linear, timing) : curve.valueForProgress(std::clamp(linear, 0.0, 1.0));
        if (!more && !reverse)
            progress = 1;
        return more;
    }

    void apply(double progress) {
        for (PropertyTrack* track : tracks()) {
            if (track->view)
                track->view->setPresentationValue(track->property, track->valueAt(progress));
        }
        if (step)
            step(progress);
    }

    // Ends the group: the views show their final values; the completion
    // runs later when the group was stopped early, at once when it ran out.
    void finish(bool finished, bool deferCompletion) {
        if (!running)
            return;
        // Cleared first, so that a second call, such as the one from tick() after a step function
        // has called stop(), returns at once and the completion runs only once.
        running = false;
        const std::shared_ptr<Group> keepAlive = self;  // until this call returns
        for (PropertyTrack* track : tracks()) {
            if (track->view)
                track->view->setPresentationValue(track->property, {});
        }
        qtGroup.clear();
        engine().groups.remove(this);
        self.reset();  // the engine's reference; a caller's handle may keep the object
        auto done = std::move(completion);
        if (!done)
            return;
        // An early stop can come from within a property change or a view's destruction; queueing
        // keeps the caller's completion from running in the middle of that.
        if (deferCompletion)
            dispatchMain([done, finished] { done(finished); });
        else
            done(finished);
    }

    Timing timing;
    AnimationCompletion completion;
    std::function<void(double)> step;
    TimePoint start;
    QEasingCurve curve;
    QParallelAnimationGroup qtGroup;
    bool running = true;
    // A reference to itself that keeps a running group alive when nobody holds a handle. finish()
    // must drop it, or the group would never be freed.
    std::shared_ptr<Group> self;
};

void Engine::ensureTicking() {
    // One timer serves all groups: tick() cancels it when none is left, and the next group to
    // start arms it again.
    if (ticker && ticker->isArmed())
        return;
    if (!ticker) {
        ticker = Timer::create();
        ticker->setHandler([] { engine().tick(); });
    }
    const Duration frame = seconds(kAnimationFrameInterval);
    ticker->arm(frame, frame, true);
}

void Engine::tick() {
    // Works on a copy because step functions and completions may start or end groups, which
    // changes the list. Groups added meanwhile wait for the next tick.
    const std::vector<Group*> running(groups.begin(), groups.end());
    for (Group* group : running) {
        if (std::find(groups.begin(), groups.end(), group) == groups.end())
            continue;  // finished by an earlier one's step or completion
        std::shared_ptr<Group> keep = group->self;
        double progress = 0;
        const bool more = group->progressNow(progress);
        group->apply(progress);
        if (!more)
            group->finish(true, false);
    }
    if (groups.empty() && ticker)
        ticker->cancel();
}

PropertyTrack* Engine::trackFor(View* view, Property property) {
    for (Group* group : groups) {
        for (PropertyTrack* track : group->tracks()) {
            if (track->viewKey == view && track->property == property)
                return track;
        }
    }
    return nullptr;
}

Group* groupOf(PropertyTrack* track) {
    for (Group* group : engine().groups) {
        if (group->tracks().contains(track))
            return group;
    }
    return nullptr;
}

void stopTrack(View* view, Property property, bool viewAlive) {
    if (PropertyTrack* track = engine().trackFor(view, property)) {
        if (Group* group = groupOf(track))
            group->removeTrack(track, viewAlive);
    }
}

std::shared_ptr<Group> startGroup(const Timing& timing, AnimationCompletion completion) {
    auto group = std::make_shared<Group>(timing, std::move(completion));
    group->self = group;
    engine().groups.push_back(group.get());
    engine().ensureTicking();
    return group;
}

bool animateNow(const Timing& timing) {
    return !engine().enabled || (timing.duration <= 0 && timing.delay <= 0);
}

void runAnimation(const Timing& timing, const AnimationBlock& animations, AnimationCompletion completion) {
    Engine& e = engine();
    if (animateNow(timing)) {
        // Keeps an enclosing block from recording these changes, so that they really apply at
        // once.
        ++e.withoutAnimation;
        if (animations)
            animations();
        --e.withoutAnimation;
        if (completion)
            completion(true);
        return;
    }
    std::vector<Engine::Record> records;
    e.recorders.push_back(&records);
    if (animations)
        animations();
    e.recorders.pop_back();

    std::shared_ptr<Group> group;
    for (const Engine::Record& record : records) {
        if (!record.guard)
            continue;
        // Read after the whole block, so only the net change counts: alpha set from 1 to 0 and
        // back to 1 gives no track.
        const QVariant to = record.view->animatableValue(record.property);
        if (to == record.from)
            continue;
        // The new animation takes the property over from a running one.
        stopTrack(record.view, record.property, true);
        // The group is made on the first real change, and the completion moves into it then. If no
        // change comes, completion is still intact for the call after the loop.
        if (!group)
            group = startGroup(timing, std::move(completion));
        auto* track = new PropertyTrack(record.view, record.property, record.from, to);
        track->viewKey = record.view;
        group->add(track);
        // Puts the old value back on screen until the first tick; otherwise the new value would
        // flash up before the motion starts.
        record.view->setPresentationValue(record.property, record.from);
    }
    if (!group && completion)
        completion(true);  // nothing changed: done at once
}

// A picture of the view as it was, fading out over it.
class DissolveOverlay : public QWidget {
public:
    DissolveOverlay(QWidget* parent, QImage picture) : QWidget(parent), m_picture(std::move(picture)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        raise();
        show();
    }
    void setOpacity(double opacity) {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawImage(rect(), m_picture);
    }

private:
    QImage m_picture;
    double m_opacity = 1;
};

}  // namespace

void setAnimationsEnabled(bool enabled) { engine().enabled = enabled; }
bool areAnimationsEnabled() { return engine().enabled; }

void animate(double duration, const AnimationBlock& animations, AnimationCompletion completion) {
    animate(duration, 0, AnimationOptionNone, animations, std::move(completion));
}

void animate(double duration, double delay, unsigned options, const AnimationBlock& animations,
             AnimationCompletion completion) {
    Timing timing;
    timing.duration = std::max(0.0, duration);
    timing.delay = std::max(0.0, delay);
    timing.options = options;
    runAnimation(timing, animations, std::move(completion));
}

void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity, unsigned options,
                       const AnimationBlock& animations, AnimationCompletion completion) {
    Timing timing;
    timing.duration = std::max(0.0, duration);
    timing.delay = std::max(0.0, delay);
    timing.options = options;
    timing.spring = true;
    timing.damping = dampingRatio;
    timing.velocity = initialVelocity;
    runAnimation(timing, animations, std::move(completion));
}

// An animate() call inside such a block records nothing either, so it finds no change and
// completes at once.
void performWithoutAnimation(const AnimationBlock& animations) {
    ++engine().withoutAnimation;
    if (animations)
        animations();
    --engine().withoutAnimation;
}

void transition(View* view, double duration, unsigned options, const AnimationBlock& animations,
                AnimationCompletion completion) {
    const bool dissolve = (options & (7u << 20)) == AnimationOptionTransitionCrossDissolve;
    Timing timing;
    timing.duration = std::max(0.0, duration);
    timing.options = options;
    if (!view || !dissolve || animateNow(timing)) {
        performWithoutAnimation(animations);
        if (completion)
            completion(true);
        return;
    }
    // The picture must be taken before the changes, and the layout brought up to date before the
    // fade starts, so that the fade uncovers the finished new look.
    const QImage before = view->snapshot();
    performWithoutAnimation(animations);
    view->layoutIfNeeded();
    // The overlay is a child of the view and is destroyed with it, so the callbacks hold a
    // QPointer; deleting a null one does nothing.
    QPointer<DissolveOverlay> overlay = new DissolveOverlay(view, before);
    timing.options = (options & ~(3u << 16)) | AnimationOptionCurveEaseInOut;
    auto group = startGroup(timing, [overlay, completion = std::move(completion)](bool finished) {
        delete overlay.data();
        if (completion)
            completion(finished);
    });
    group->step = [overlay](double progress) {
        if (overlay)
            overlay->setOpacity(1 - progress);
    };
}

// Finds only property tracks; dissolves and value animations have none and run on.
void removeAllAnimations(View* view) {
    for (auto property : {Property::Frame, Property::Alpha, Property::Transform, Property::BackgroundColor})
        stopTrack(view, property, true);
}

// Counts groups, so a block that moves three properties counts as one.
int runningAnimationCount() { return int(engine().groups.size()); }

std::shared_ptr<ValueAnimation> animateValue(double duration, unsigned options, std::function<void(double)> step,
                                             AnimationCompletion completion) {
    Timing timing;
    timing.duration = std::max(0.0, duration);
    timing.options = options & ~(AnimationOptionRepeat | AnimationOptionAutoreverse);
    if (animateNow(timing)) {
        if (step)
            step(1.0);
        if (completion)
            completion(true);
        // There is no handle in this case, so callers must check for null before they call stop().
        return {};
    }
    auto group = startGroup(timing, std::move(completion));
    group->step = std::move(step);
    return group;
}

namespace detail {

void viewPropertyWillChange(View* view, int property, const QVariant& before) {
    Engine& e = engine();
    const auto prop = static_cast<Property>(property);
    if (!e.recorders.empty() && e.withoutAnimation == 0) {
        // The innermost block records the change. If an outer block has changed the same property
        // too, it ends later and takes the property over from the inner one.
        std::vector<Engine::Record>& records = *e.recorders.back();
        // Only the first old value counts: alpha going from 1 to 0.5 to 0 in one block is recorded
        // once, with 1 as its start.
        const bool seen = std::any_of(records.begin(), records.end(),
                                      [&](const Engine::Record& r) { return r.view == view && r.property == prop; });
        if (!seen)
            records.push_back({view, view, prop, before});
        return;
    }
    // A change outside an animation: the view jumps there.
    stopTrack(view, prop, true);
}

void viewDestroyed(View* view) {
    Engine& e = engine();
    // A view can be destroyed inside the very block that changed it. A record left behind would
    // match a new view at the same address and keep its change from being recorded.
    for (auto* records : e.recorders)
        std::erase_if(*records, [view](const Engine::Record& r) { return r.view == view; });
    for (auto property : {Property::Frame, Property::Alpha, Property::Transform, Property::BackgroundColor})
        stopTrack(view, property, false);
}

}  // namespace detail
}  // namespace os
