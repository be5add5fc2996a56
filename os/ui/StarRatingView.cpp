/*
 * Holds the clamped rating unrounded and rounds it only for drawing: draw asks fillOfStar, which
 * works from displayedRating. Touches go the other way, through starsForX to whole stars;
 * takeTouch stores them with setRating and sends ValueChanged itself, which keeps setRating silent
 * for code. starRect and starsForX rest on the same pitch, star size plus spacing, and have to
 * change together.
 */
#include "os/ui/StarRatingView.h"

#include "os/ui/Touch.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace os {
namespace {

// A five-pointed star filling `r`, point up.
QPainterPath starPath(const Rect& r) {
    const double outer = std::min(r.width(), r.height()) / 2;
    const double inner = outer * 0.382;
    // The star's points span less height than width: centre it on its own span.
    const double drop = outer * (1 - std::cos(M_PI / 5)) / 2;
    // The star reaches a full outer radius above its centre but only cos 36 degrees of it, about
    // 0.81, below. Moving the centre down by half the difference, about 1.05 points for a 22-point
    // star, evens the space.
    const QPointF centre(r.midX(), r.midY() + drop);
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF p = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

StarRatingView::StarRatingView(const Rect& frame)
    : Control(frame), m_filledColor(rgb(255, 187, 0)), m_emptyColor(rgb(221, 221, 221)) {
    setUserInteractionEnabled(false);
}

StarRatingView::~StarRatingView() = default;

void StarRatingView::setRating(double rating) {
    // NaN is caught first because std::clamp would hand it back: comparisons with NaN are false.
    const double clamped = std::isnan(rating) ? 0.0 : std::clamp(rating, 0.0, double(m_numberOfStars));
    if (clamped == m_rating)
        return;
    m_rating = clamped;
    setNeedsDisplay();
}

// Counts in halves and rounds ties upwards: 2.25 gives floor(4.5 + 0.5) / 2 = 2.5, while 2.2 gives
// floor(4.4 + 0.5) / 2 = 2.
double StarRatingView::displayedRating() const { return std::floor(m_rating * 2 + 0.5) / 2; }

double StarRatingView::fillOfStar(int index) const { return std::clamp(displayedRating() - index, 0.0, 1.0); }

void StarRatingView::setNumberOfStars(int count) {
    m_numberOfStars = std::max(1, count);
    m_rating = std::min(m_rating, double(m_numberOfStars));
    setNeedsDisplay();
}

void StarRatingView::setStarSize(double size) {
    m_starSize = std::max(0.0, size);
    setNeedsDisplay();
}

void StarRatingView::setSpacing(double spacing) {
    m_spacing = std::max(0.0, spacing);
    setNeedsDisplay();
}

void StarRatingView::setEditable(bool editable) {
    m_editable = editable;
    setUserInteractionEnabled(editable);
}

void StarRatingView::setFilledColor(const QColor& color) {
    m_filledColor = color;
    setNeedsDisplay();
}

void StarRatingView::setEmptyColor(const QColor& color) {
    m_emptyColor = color;
    setNeedsDisplay();
}

Rect StarRatingView::starRect(int index) const {
    return {index * (m_starSize + m_spacing), (bounds().height() - m_starSize) / 2, m_starSize, m_starSize};
}

int StarRatingView::starsForX(double x) const {
    if (x <= 0)
        return 0;
    // The star under the finger counts, and a gap counts for the star after it.
    const double pitch = m_starSize + m_spacing;
    const int star = int(std::floor(x / pitch));
    // With 22-point stars and 4-point gaps the pitch is 26: x = 10 gives 1 star, x = 23 lies in
    // the first gap and gives 2, and x = 200 gives 8, clamped to the default 5.
    const bool inGap = x - star * pitch >= m_starSize;
    return std::clamp(star + (inGap ? 2 : 1), 0, m_numberOfStars);
}

Size StarRatingView::sizeThatFits(Size) const {
    return {m_numberOfStars * m_starSize + (m_numberOfStars - 1) * m_spacing, m_starSize};
}

void StarRatingView::draw(QPainter& painter, const Rect&) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_numberOfStars; ++i) {
        const Rect r = starRect(i);
        const QPainterPath star = starPath(r);
        painter.fillPath(star, m_emptyColor);
        const double fill = fillOfStar(i);
        if (fill <= 0)
            continue;
        // The clip for a part-filled star must not outlast it, or the next star's empty shape
        // would be cut off.
        painter.save();
        painter.setClipRect(QRectF(r.x(), r.y(), r.width() * fill, r.height()));
        painter.fillPath(star, m_filledColor);
        painter.restore();
    }
}

void StarRatingView::takeTouch(const std::vector<Touch>& touches) {
    if (touches.empty())
        return;
    const int stars = starsForX(touches.front().locationInView(this).x);
    // Compares with the unrounded rating: 2.3 tapped on the second star becomes 2 and sends, while
    // a drag that stays on one star sends nothing more.
    if (stars == m_rating)
        return;
    setRating(stars);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void StarRatingView::touchesBegan(const std::vector<Touch>& touches) {
    Control::touchesBegan(touches);
    if (m_editable && enabled())
        takeTouch(touches);
}

void StarRatingView::touchesMoved(const std::vector<Touch>& touches) {
    Control::touchesMoved(touches);
    if (m_editable && enabled())
        takeTouch(touches);
}

void StarRatingView::touchesEnded(const std::vector<Touch>& touches) {
    if (m_editable && enabled())
        takeTouch(touches);
    Control::touchesEnded(touches);
}

}  // namespace os
