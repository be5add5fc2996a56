#pragma once

#include "os/ui/Control.h"

#include <QColor>

namespace os {

// A row of stars for a rating (a course's score, a teacher's review).
// As a display it shows any rating rounded to the nearest half star: 2.3
// shows two full stars and a half, 2.2 two full stars. As an input
// (editable) a tap or a drag across the stars sets whole stars, the star
// under the finger and those left of it; a touch left of the first star
// gives 0, no stars. Each change the user makes sends ValueChanged (while
// dragging, on every change of whole stars); setting the rating from code
// sends nothing.
//
// A screen adds it like any control, sets `rating` to show a score, or
// turns `editable` on and listens to ValueChanged to take one:
//   auto* stars = new os::StarRatingView(os::Rect(20, 100, 130, 22));
//   stars->setEditable(true);
//   stars->addTarget([](os::Control& c) { save(static_cast<os::StarRatingView&>(c).rating()); },
//                    os::ControlEventValueChanged);
//
// Threading: main thread only.
class StarRatingView : public Control {
    Q_OBJECT
public:
    static constexpr int kDefaultNumberOfStars = 5;
    static constexpr double kDefaultStarSize = 22;
    static constexpr double kDefaultSpacing = 4;

    explicit StarRatingView(const Rect& frame = {});
    ~StarRatingView() override;

    // 0 ... numberOfStars; outside values are clamped, NaN is 0.
    double rating() const { return m_rating; }
    void setRating(double rating);
    // The rating as shown: rounded to the nearest half star.
    double displayedRating() const;
    // How much of star `index` (0-based) is filled: 0, 0.5 or 1.
    double fillOfStar(int index) const;

    // At least 1; a rating above a lowered count is clamped.
    int numberOfStars() const { return m_numberOfStars; }
    void setNumberOfStars(int count);
    // Width and height of one star, and the gap between two.
    double starSize() const { return m_starSize; }
    void setStarSize(double size);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

    // Off: a display only; it takes no touches, they go to the views
    // behind (a cell's own tap).
    bool editable() const { return m_editable; }
    void setEditable(bool editable);

    QColor filledColor() const { return m_filledColor; }
    void setFilledColor(const QColor& color);
    QColor emptyColor() const { return m_emptyColor; }
    void setEmptyColor(const QColor& color);

    // The frame of star `index` in the view's coordinates: the stars sit
    // from the left edge, centred vertically.
    Rect starRect(int index) const;
    // The whole stars a touch at `x` (view coordinates) gives.
    int starsForX(double x) const;

    Size sizeThatFits(Size size) const override;
    void draw(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

private:
    void takeTouch(const std::vector<Touch>& touches);

    double m_rating = 0;
    int m_numberOfStars = kDefaultNumberOfStars;
    double m_starSize = kDefaultStarSize;
    double m_spacing = kDefaultSpacing;
    bool m_editable = false;
    QColor m_filledColor;
    QColor m_emptyColor;
};

}  // namespace os
