/*
 * Checks the small network badge: its text, icon and colours for a status, the speed label that
 * depends on its width, and how it opens to the left and folds back. networkStatusChange() sets
 * the look at once, the layout then settles the speed label and the background by width, and
 * openForMoment() or toggleOpen() changes the frame. The fold after openForMoment() runs on the
 * manual clock, so tests have to advance the clock and drain events to see it.
 */
#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Backgrounds of a badge wide enough to show its speed: general for status 1, poor for 2, good for
// 0 and 5, the other values tried.
const QColor kBadgeGeneral = os::rgbF(1.000, 0.953, 0.892);
const QColor kBadgePoor = os::rgbF(1.000, 0.906, 0.924);
const QColor kBadgeGood = os::rgbF(0.839, 1.000, 0.884);

// Where the live screen puts the badge in a 375-wide tab bar.
const os::Rect kFolded(375 - 30 - 5 - 40, 2, 30, 31);
// Opening adds 117 to the width and takes 117 from x: 300 + 30 and 183 + 147 both end at 330, so
// the right edge stays still.
const os::Rect kOpen(375 - 30 - 5 - 40 - 117, 2, 147, 31);

class NetworkBadge : public ::testing::Test {
protected:
    tltest::ManualClockScope clock;
    os::View bar{os::Rect(0, 0, 375, 35)};
    // A guarded pointer, because one test deletes the badge and checks that it is gone.
    QPointer<LumbrixNetworkStatusView> badge = new LumbrixNetworkStatusView(kFolded);

    void SetUp() override { bar.addSubview(badge); }
    void TearDown() override { tltest::drainEvents(); }

    void laidOutAtWidth(double width) {
        // Setting the frame is not enough: the speed label and the background are settled in the
        // layout pass, so it is run at once.
        badge->setFrame(os::Rect(0, 2, width, 31));
        badge->layoutIfNeeded();
    }
    void wait(double s) {
        // The clock moves first, then the events that follow from it run.
        clock.advanceSeconds(s);
        tltest::drainEvents();
    }
};

TEST_F(NetworkBadge, StartsHiddenAsGeneralWithRoundedCorners) {
    EXPECT_TRUE(badge->hidden());
    // Status 1 is the starting value, before any status has been reported.
    EXPECT_EQ(badge->networkStatus(), 1);
    EXPECT_EQ(badge->networkStatusButton()->cornerRadius(), 5);
    badge->networkStatusViewHide(false);
    EXPECT_FALSE(badge->hidden());
    badge->networkStatusViewHide(true);
    EXPECT_TRUE(badge->hidden());
}

struct BadgeQualityCase {
    int status;
    QString text;
    QString icon;
    QColor speedColour;
};

void PrintTo(const BadgeQualityCase& row, std::ostream* out) { *out << "status " << row.status; }

class BadgeQualities : public NetworkBadge, public ::testing::WithParamInterface<BadgeQualityCase> {};

TEST_P(BadgeQualities, ShowTheirTextIconAndColours) {
    const BadgeQualityCase row = GetParam();
    badge->networkStatusChange(row.status);
    EXPECT_EQ(badge->networkStatus(), row.status);
    EXPECT_EQ(badge->networkCharactersLabel()->text(), row.text);
    EXPECT_EQ(badge->networkStatusImageView()->image().name(), row.icon);
    EXPECT_EQ(badge->networkSpeedLabel()->textColor(), row.speedColour);
    // Read before any layout pass. The badge is 30 wide here, and a layout at that width would
    // make the background clear.
    EXPECT_EQ(badge->networkStatusButton()->backgroundColor(), row.status == 2 ? kBadgePoor : kBadgeGeneral);
}

INSTANTIATE_TEST_SUITE_P(NetworkBadge, BadgeQualities,
                         ::testing::Values(BadgeQualityCase{1, "网络一般", "generalStatus", os::rgbF(1.000, 0.729, 0)},
                                           BadgeQualityCase{2, "网络较差", "badStatus", os::rgbF(1, 0, 0)}),
                         [](const auto& info) { return "Status" + std::to_string(info.param.status); });

TEST_F(NetworkBadge, OtherQualitiesOnlyStoreTheValue) {
    for (int other : {0, 3, -1}) {
        SCOPED_TRACE(other);
        // Going back to 2 first gives a known look, so text, icon and colour that stay in place
        // can be told from ones set anew.
        badge->networkStatusChange(2);
        badge->networkStatusChange(other);
        EXPECT_EQ(badge->networkStatus(), other);
        EXPECT_EQ(badge->networkCharactersLabel()->text(), "网络较差");
        EXPECT_EQ(badge->networkStatusImageView()->image().name(), "badStatus");
        EXPECT_EQ(badge->networkSpeedLabel()->textColor(), os::rgbF(1, 0, 0));
    }
}

struct BadgeWidthCase {
    double width;
    int status;
    bool speedShown;
    QColor background;
};

void PrintTo(const BadgeWidthCase& row, std::ostream* out) {
    *out << row.width << " wide, status " << row.status;
}

class BadgeWidths : public NetworkBadge, public ::testing::WithParamInterface<BadgeWidthCase> {};

TEST_P(BadgeWidths, ShowTheSpeedFromAHundredPoints) {
    const BadgeWidthCase row = GetParam();
    badge->networkStatusChange(row.status);
    // The status is set before the layout, which needs it to pick the background.
    laidOutAtWidth(row.width);
    EXPECT_EQ(!badge->networkSpeedLabel()->hidden(), row.speedShown);
    EXPECT_EQ(badge->networkStatusButton()->backgroundColor(), row.background);
}

// The limit lies between 99 and 100. Below it the label is hidden and the background clear for
// both statuses tried; from 100 on the status picks the background.
INSTANTIATE_TEST_SUITE_P(NetworkBadge, BadgeWidths,
                         ::testing::Values(BadgeWidthCase{99, 2, false, os::clearColor()},
                                           BadgeWidthCase{30, 1, false, os::clearColor()},
                                           BadgeWidthCase{100, 2, true, kBadgePoor}, BadgeWidthCase{100, 1, true, kBadgeGeneral},
                                           BadgeWidthCase{147, 0, true, kBadgeGood}, BadgeWidthCase{147, 5, true, kBadgeGood}),
                         [](const auto& info) {
                             // The width is cut to an int because std::to_string of a double gives
                             // "99.000000", and gtest does not accept a dot in a test name.
                             return "Width" + std::to_string(int(info.param.width)) + "Status" +
                                    std::to_string(info.param.status);
                         });

TEST_F(NetworkBadge, AReportOpensItToTheLeftForTwoSeconds) {
    badge->openForMoment();
    EXPECT_EQ(badge->frame(), kOpen);
    EXPECT_TRUE(badge->isOpen());
    // The frame changes with the call itself, but the speed label appears only once the new width
    // has been laid out.
    badge->layoutIfNeeded();
    EXPECT_FALSE(badge->networkSpeedLabel()->hidden());
    wait(1.9);
    EXPECT_EQ(badge->frame(), kOpen);
    badge->openForMoment();  // already open: nothing moves, the fold stays due
    EXPECT_EQ(badge->frame(), kOpen);
    // 1.9 + 0.1 makes the two seconds counted from the first call; had the second call started
    // them again, the fold would come at 3.9.
    wait(0.1);
    EXPECT_EQ(badge->frame(), kFolded);
    badge->layoutIfNeeded();
    EXPECT_TRUE(badge->networkSpeedLabel()->hidden());
    // A finished fold leaves the badge ready to open again.
    badge->openForMoment();
    EXPECT_EQ(badge->frame(), kOpen);
}

TEST_F(NetworkBadge, ATapTogglesItAndTakesOverFromTheFold) {
    badge->toggleOpen();
    EXPECT_EQ(badge->frame(), kOpen);
    wait(5);
    EXPECT_EQ(badge->frame(), kOpen);  // opened by hand, it stays open
    badge->toggleOpen();
    EXPECT_EQ(badge->frame(), kFolded);

    badge->openForMoment();
    // The tap folds the badge while the timed fold is still due. That fold must then do nothing,
    // since moving the badge by 117 once more would take it from x 300 to 417.
    badge->toggleOpen();
    EXPECT_EQ(badge->frame(), kFolded);
    wait(2);
    EXPECT_EQ(badge->frame(), kFolded);  // no second fold past its place
}

TEST_F(NetworkBadge, AFoldDueAfterTheScreenLaidItOutAgainLeavesItInPlace) {
    badge->openForMoment();
    // Here the frame is set from outside, with no call to toggleOpen(), so the fold that is due
    // finds a badge already in its folded place.
    badge->setFrame(kFolded);  // a layout pass
    wait(2);
    EXPECT_EQ(badge->frame(), kFolded);
}

TEST_F(NetworkBadge, AFoldDueAfterTheBadgeWentDoesNothing) {
    badge->openForMoment();
    // The fold is still due on the clock when the badge goes, so whatever runs later must not
    // touch the deleted object.
    delete badge.data();
    wait(2);
    EXPECT_TRUE(badge.isNull());
}

}  // namespace
