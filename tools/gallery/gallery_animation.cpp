/*
 * Charts how four kinds of animation progress over one second. Each row's start function launches
 * its animation on a throwaway box, sampledPath() steps a manual clock and records where the box
 * is shown, and PathChart plots those numbers as dots. The clock mode is shared by the whole
 * process, so sampling has to put it back before other entries run.
 */
#include "tools/gallery/Gallery.h"

#include "os/foundation/Clock.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QPainter>

#include <vector>

namespace {

// Where a box moving 0 -> 1 is drawn at evenly spaced moments of one
// animation, read from the animation itself on a manual clock.
std::vector<double> sampledPath(const std::function<void(os::View*, const std::function<void()>&)>& start) {
    // A clock that was manual already stays manual; the system clock is restored only if it was in
    // use before.
    const bool wasManual = os::clock::isManual();
    os::clock::useManualClock();
    // With animations off the box would jump straight to its end and the curve would be lost.
    os::AnimationsEnabledScope on(true);
    os::View track(os::Rect(0, 0, 100, 10));
    auto* box = new os::View(os::Rect(0, 0, 10, 10));
    track.addSubview(box);
    start(box, [box] { box->setFrame(os::Rect(90, 0, 10, 10)); });
    std::vector<double> path;
    constexpr int kSamples = 24;
    // 25 samples, both ends included: i = 0 reads time 0, i = 24 reads one second.
    for (int i = 0; i <= kSamples; ++i) {
        // frame() would not show the motion, the presentation frame does. Dividing by the 90
        // points of travel gives progress: x = 45 reads 0.5, and an overshooting spring reads
        // above 1.
        path.push_back(box->presentationFrame().x() / 90.0);
        os::clock::advance(os::seconds(1.0 / kSamples));
    }
    // The box dies with the track on return, so its animations have to end first.
    os::removeAllAnimations(box);
    if (!wasManual)
        os::clock::useSystemClock();
    return path;
}

// A chart of progress over time: dots at the sampled places.
class PathChart : public os::View {
public:
    PathChart(const os::Rect& frame, std::vector<double> path, QColor colour)
        : os::View(frame), m_path(std::move(path)), m_colour(std::move(colour)) {}

    void draw(QPainter& painter, const os::Rect& rect) override {
        const double left = 10, right = rect.width() - 10, top = 14, bottom = rect.height() - 14;
        painter.setPen(QPen(os::rgb(216, 216, 216), 1, Qt::DashLine));
        // Progress 1 lies a quarter of the way down to leave room for overshoot. At height 90 the
        // lines are at y = 76 and y = 29.5, and progress 1.33 would reach the top at 14.
        const double zero = bottom, one = top + (bottom - top) * 0.25;
        painter.drawLine(QPointF(left, zero), QPointF(right, zero));
        painter.drawLine(QPointF(left, one), QPointF(right, one));
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        const int n = int(m_path.size());
        for (int i = 0; i < n; ++i) {
            // Needs at least two samples, as n - 1 is the divisor. At width 345 with 25 samples,
            // dot 12 falls at 10 + 325 * 12 / 24 = 172.5.
            const double x = left + (right - left) * i / double(n - 1);
            const double y = zero + (one - zero) * m_path[size_t(i)];
            painter.drawEllipse(QPointF(x, y), 3, 3);
        }
    }

private:
    std::vector<double> m_path;
    QColor m_colour;
};

const bool curvesRegistered = gallery::add(QStringLiteral("animation/curves"), [] {
    struct Row {
        QString title;
        std::function<void(os::View*, const std::function<void()>&)> start;
        QColor colour;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("ease in out"),
         [](os::View*, const std::function<void()>& change) {
             os::animate(1.0, 0, os::AnimationOptionCurveEaseInOut, change);
         },
         os::rgb(255, 114, 0)},
        {QStringLiteral("linear"),
         [](os::View*, const std::function<void()>& change) {
             os::animate(1.0, 0, os::AnimationOptionCurveLinear, change);
         },
         os::rgb(43, 51, 59)},
        {QStringLiteral("spring, damping 0.4"),
         [](os::View*, const std::function<void()>& change) { os::animateWithSpring(1.0, 0, 0.4, 0, 0, change); },
         os::rgb(253, 72, 82)},
        {QStringLiteral("delay 0.25 s, ease out"),
         [](os::View*, const std::function<void()>& change) {
             // Delay and duration add up to the one second that is sampled; the dots up to i = 6
             // (6/24 s) stay at 0.
             os::animate(0.75, 0.25, os::AnimationOptionCurveEaseOut, change);
         },
         os::rgb(0, 122, 255)},
    };
    auto* root = new os::View(os::Rect(0, 0, 375, 30 + 120 * double(rows.size())));
    root->setBackgroundColor(os::white());
    double y = 15;
    for (const Row& row : rows) {
        auto* title = new os::Label(os::Rect(15, y, 345, 18));
        title->setText(row.title);
        title->setFont(os::systemFont(13));
        title->setTextColor(os::rgb(113, 119, 125));
        root->addSubview(title);
        root->addSubview(new PathChart(os::Rect(15, y + 20, 345, 90), sampledPath(row.start), row.colour));
        y += 120;
    }
    return gallery::of(root);
});

}  // namespace
