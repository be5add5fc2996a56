/*
 * Checks how a star view rounds a rating for display, draws it, sizes itself and turns touches
 * into ratings. The fixture lays out five stars with fixed size and spacing, and records each
 * value-changed report in a list. Ratings set from code may show halves and report nothing, while
 * taps and drags give whole stars and report only when the rating changes. Touches count only
 * after the view is made editable.
 */
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/StarRatingView.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace os;

namespace {

struct StarRatingTest : ::testing::Test {
    tltest::ManualClockScope clock;
    AnimationsEnabledScope animations{false};
    View root{Rect(0, 0, 300, 100)};
    StarRatingView* stars = nullptr;
    std::vector<double> sent;
    void SetUp() override {
        // Five 20-point stars 5 points apart: star i spans 25i ... 25i + 20.
        stars = new StarRatingView(Rect(40, 30, 120, 20));
        stars->setStarSize(20);
        stars->setSpacing(5);
        root.addSubview(stars);
        stars->addTarget([this](Control& c) { sent.push_back(static_cast<StarRatingView&>(c).rating()); },
                         ControlEventValueChanged);
    }
    // Reads the fills one star at a time so that a whole row can be compared as one vector; its
    // length follows the current number of stars.
    std::vector<double> fills() const {
        std::vector<double> out;
        for (int i = 0; i < stars->numberOfStars(); ++i)
            out.push_back(stars->fillOfStar(i));
        return out;
    }
    // The middle of a star in the view's own coordinates: index 3 gives x = 3 * 25 + 10 = 85.
    Point inStar(int index) const { return {index * 25.0 + 10, 10}; }
};

}  // namespace

TEST_F(StarRatingTest, RatingsShowInHalfStars) {
    // The shown value is the rating rounded to the nearest half with ties going up: 2.74 doubles
    // to 5.48 and shows 2.5, 2.75 doubles to 5.5 and shows 3. Values outside 0 to 5 are clamped
    // and NaN shows no stars.
    struct Case {
        double rating;
        double shown;
        std::vector<double> fills;
    } cases[] = {
        {0, 0, {0, 0, 0, 0, 0}},
        {0.2, 0, {0, 0, 0, 0, 0}},
        {0.25, 0.5, {0.5, 0, 0, 0, 0}},
        {1, 1, {1, 0, 0, 0, 0}},
        {2.3, 2.5, {1, 1, 0.5, 0, 0}},
        {2.5, 2.5, {1, 1, 0.5, 0, 0}},
        {2.74, 2.5, {1, 1, 0.5, 0, 0}},
        {2.75, 3, {1, 1, 1, 0, 0}},
        {4.6, 4.5, {1, 1, 1, 1, 0.5}},
        {5, 5, {1, 1, 1, 1, 1}},
        {7, 5, {1, 1, 1, 1, 1}},
        {-1, 0, {0, 0, 0, 0, 0}},
        {std::numeric_limits<double>::quiet_NaN(), 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        stars->setRating(c.rating);
        EXPECT_EQ(stars->displayedRating(), c.shown) << c.rating;
        EXPECT_EQ(fills(), c.fills) << c.rating;
    }
    EXPECT_TRUE(sent.empty()) << "ratings set from code send nothing";
}

TEST_F(StarRatingTest, TheDrawnStarsFollowTheRating) {
    // Count the filled colour in the left and right halves of the third star.
    stars->setFilledColor(QColor(255, 0, 0));
    stars->setEmptyColor(QColor(0, 0, 255));
    // Each call takes a new snapshot, so it sees the rating set just before it. Only nearly pure
    // red counts, which leaves out pixels blended with the blue or the background.
    const auto redIn = [&](double from, double to) {
        const QImage image = stars->snapshot(1);
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(from); x < int(to); ++x)
                red += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).blue() < 60;
        return red;
    };
    stars->setRating(2.5);
    // The third star spans x 50 to 70. At 2.5 its left half is red, and the check of the right
    // half starts at 61 to keep clear of the dividing column.
    EXPECT_GT(redIn(50, 60), 20);
    EXPECT_EQ(redIn(61, 70), 0);
    stars->setRating(3);
    EXPECT_GT(redIn(61, 70), 20);
    stars->setRating(2);
    EXPECT_EQ(redIn(50, 70), 0);
}

TEST_F(StarRatingTest, AShownRatingTakesNoTouches) {
    stars->setRating(2);
    // The view is not editable yet, so the touch passes through it and lands on the root behind.
    EXPECT_EQ(synth::tap(stars, inStar(4)), &root);
    EXPECT_EQ(stars->rating(), 2);
    EXPECT_TRUE(sent.empty());
}

TEST_F(StarRatingTest, TapsGiveWholeStars) {
    stars->setEditable(true);
    struct Case {
        Point at;
        double rating;
    } cases[] = {
        {inStar(2), 3},
        {{22, 10}, 2},  // the gap after the first star counts for the second
        {{51, 10}, 3},  // the left edge of the third star
        {inStar(0), 1},
        {{119, 10}, 5},  // the right edge of the last
        {inStar(3), 4},
    };
    // Neighbouring cases differ in rating, so each tap must send exactly one report. The last one
    // leaves 4, which the repeated tap below relies on.
    for (const Case& c : cases) {
        sent.clear();
        EXPECT_EQ(synth::tap(stars, c.at), stars);
        EXPECT_EQ(stars->rating(), c.rating) << c.at.x;
        EXPECT_EQ(sent, std::vector<double>{c.rating}) << c.at.x;
    }
    sent.clear();
    synth::tap(stars, inStar(3));
    EXPECT_TRUE(sent.empty()) << "the same rating again is no change";
}

TEST_F(StarRatingTest, DragsGiveWholeStarsDownToNone) {
    stars->setEditable(true);
    stars->setRating(2.5);
    synth::press(stars, inStar(3));
    // The rating follows the press itself, before any move or release, and goes from 2.5 straight
    // to a whole 4.
    EXPECT_EQ(stars->rating(), 4);
    synth::moveTo(stars, inStar(4));
    synth::moveTo(stars, {inStar(4).x + 3, 10});
    EXPECT_EQ(stars->rating(), 5);
    // Dragged out to the left of the first star: no stars.
    synth::moveTo(stars, {-15, 10});
    EXPECT_EQ(stars->rating(), 0);
    synth::release(stars, Point{-15, 10});
    EXPECT_EQ(stars->rating(), 0);
    EXPECT_EQ(sent, (std::vector<double>{4, 5, 0})) << "one report per change of whole stars";

    sent.clear();
    // Six moves give only three reports, since moves that stay within the same star change
    // nothing.
    synth::pan(stars, inStar(0), inStar(2), 6);
    EXPECT_EQ(stars->rating(), 3);
    EXPECT_EQ(sent, (std::vector<double>{1, 2, 3}));

    sent.clear();
    stars->setEnabled(false);
    synth::tap(stars, inStar(4));
    EXPECT_EQ(stars->rating(), 3) << "a disabled input keeps its rating";
    EXPECT_TRUE(sent.empty());
}

TEST_F(StarRatingTest, SizeFollowsTheStars) {
    EXPECT_EQ(stars->sizeThatFits({}), Size(120, 20));
    stars->setNumberOfStars(3);
    // Three stars of 20 and two gaps of 5 make 70; a gap follows no last star.
    EXPECT_EQ(stars->sizeThatFits({}), Size(70, 20));
    stars->setRating(5);
    EXPECT_EQ(stars->rating(), 3);
    stars->setNumberOfStars(0);
    // There is at least one star, and lowering the count pulls the rating of 3 down to 1 with it.
    EXPECT_EQ(stars->numberOfStars(), 1);
    EXPECT_EQ(stars->rating(), 1);
}
