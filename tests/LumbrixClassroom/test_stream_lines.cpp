/*
 * Checks the panel that offers stream lines as buttons, reports the tapped one by number and then
 * closes itself. The fixture puts a new panel on a screen view for each test, with animations off
 * and a manual clock, and collects what the block reports. setNetworkLinesArray() builds the
 * buttons and sets the heights; a tap marks the button, calls the block and fades the panel out.
 * The panel is deleted on a later turn of the event loop, so tests drain events before they expect
 * its pointer to be null.
 */
#include "LumbrixClassroom/LumbrixColors.h"
#include "LumbrixClassroom/LumbrixNetworkLines.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ScrollView.h"
#include "tests/LumbrixClassroom/stream_lines_support.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

namespace {


// The list the session gives for `count` addresses, `current` in use.
QJsonArray sessionLines(int count, int current = 1) {
    QJsonArray lines;
    // Indexes count from 1, as does current; a current outside 1 to count leaves all rows at 0.
    for (int i = 1; i <= count; ++i)
        lines.append(QJsonObject{{"index", i}, {"name", QStringLiteral("线路%1").arg(i)}, {"current", i == current ? 1 : 0}});
    return lines;
}

class RecordedLineChooser : public ::testing::Test {
protected:
    // Without animations the fade is over when the tap returns, so a test can look at the closed
    // panel on its next line.
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    os::View screen{os::Rect(0, 0, 375, 667)};
    // The panel deletes itself after closing, and a guarded pointer then turns null where a plain
    // one would dangle.
    QPointer<LumbrixNetworkLines> chooser = new LumbrixNetworkLines(screen.bounds());
    QList<int> reported;

    void SetUp() override {
        screen.addSubview(chooser);
        chooser->setNetworkLineBlock([this](int line) { reported.append(line); });
    }
    // Lets a deletion still queued by a closed panel run while the clock and the screen exist.
    void TearDown() override { tltest::drainEvents(); }

    double listWidth() const { return chooser->scrollView()->frame().width(); }
    int buttonCount() const { return int(chooser->scrollView()->contentSubviews().size()); }
    void tapLine(int index) {
        os::Button* line = chooser->lineButton(index);
        // A failed ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_NE(line, nullptr);
        line->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    }
};

struct RecordedLineCountCase {
    std::optional<int> count;  // nothing: the session has no lines
    double panelHeight;
    int buttons;
    double contentHeight;
};

// gtest finds this function by the type's namespace and uses its text for the row in failure
// messages.
void PrintTo(const RecordedLineCountCase& row, std::ostream* out) {
    *out << (row.count ? std::to_string(*row.count) + " lines" : std::string("no list"));
}

class RecordedLineCounts : public RecordedLineChooser, public ::testing::WithParamInterface<RecordedLineCountCase> {};

TEST_P(RecordedLineCounts, SizeThePanelToTheRowsUpToItsLimit) {
    const RecordedLineCountCase row = GetParam();
    // No list and an empty list are different inputs: the first gives a panel of 132, the second
    // one of 98.
    chooser->setNetworkLinesArray(row.count ? std::optional(sessionLines(*row.count)) : std::nullopt);
    // The constraint has its new constant straight away, but the frame follows with the layout.
    chooser->layoutIfNeeded();
    EXPECT_EQ(chooser->containerViewHeight()->constant(), row.panelHeight);
    EXPECT_EQ(chooser->containerView()->frame().height(), row.panelHeight);
    EXPECT_EQ(buttonCount(), row.buttons);
    EXPECT_EQ(chooser->scrollView()->contentSize().height, row.contentHeight);
    // Without a list the content size is left untouched, so there is no width to compare.
    if (row.count) {
        EXPECT_EQ(chooser->scrollView()->contentSize().width, listWidth());
    }
    // The list scrolls only when its rows do not fit.
    EXPECT_EQ(chooser->scrollView()->contentSize().height > chooser->scrollView()->frame().height(),
              row.count && *row.count >= 7);
}

// A row of two lines takes 50 and the panel adds 98: 5 lines make 3 rows, so 150 and 248. Seven
// lines make 4 rows, 200 and 298, and the limit cuts the panel to 270 while the content keeps its
// 200.
INSTANTIATE_TEST_SUITE_P(Lines, RecordedLineCounts,
                         ::testing::Values(RecordedLineCountCase{std::nullopt, 132, 0, 0}, RecordedLineCountCase{0, 98, 0, 0},
                                           RecordedLineCountCase{1, 148, 1, 50}, RecordedLineCountCase{2, 148, 2, 50},
                                           RecordedLineCountCase{5, 248, 5, 150}, RecordedLineCountCase{6, 248, 6, 150},
                                           RecordedLineCountCase{7, 270, 7, 200}, RecordedLineCountCase{12, 270, 12, 300}),
                         [](const auto& info) {
                             // gtest does not accept spaces in test names, so the text from
                             // PrintTo() could not be used here.
                             return info.param.count ? "Lines" + std::to_string(*info.param.count) : std::string("NoList");
                         });

TEST_F(RecordedLineChooser, LaysTwoLinesToARowAndMarksTheLineInUse) {
    chooser->setNetworkLinesArray(sessionLines(3, 2));
    const double w = listWidth();
    // With a width of 0 the expected frames below would have negative widths and prove nothing.
    ASSERT_GT(w, 0);
    // Each button is half the list less 5, which leaves a gap of 10 in the middle; rows start 50
    // apart, 40 for the button and 10 of space.
    const os::Rect expected[] = {os::Rect(0, 0, w / 2 - 5, 40), os::Rect(w / 2 + 5, 0, w / 2 - 5, 40),
                                 os::Rect(0, 50, w / 2 - 5, 40)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        os::Button* line = chooser->lineButton(i);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->frame(), expected[i]);
        // Tags start at 101 for position 0, while titles start at 1.
        EXPECT_EQ(line->tag(), 101 + i);
        EXPECT_EQ(line->currentTitle(), QStringLiteral("线路%1").arg(i + 1));
        EXPECT_EQ(line->cornerRadius(), 3);
        EXPECT_EQ(line->borderWidth(), 0.5);
        // Position 1 is the line with index 2, the one the list gives as current.
        EXPECT_EQ(line->backgroundColor(), i == 1 ? streamlines::chosenFill() : os::clearColor());
        EXPECT_EQ(line->borderColor(), i == 1 ? streamlines::chosenBorder() : LumbrixColors::lightGrey());
    }
    EXPECT_EQ(chooser->containerView()->backgroundColor(), os::white());
    EXPECT_EQ(chooser->scrollView()->backgroundColor(), os::clearColor());
    EXPECT_EQ(chooser->containerView()->cornerRadius(), 5);
    EXPECT_EQ(chooser->containerView()->shadowRadius(), 3);
    EXPECT_EQ(chooser->containerView()->shadowOpacity(), 1);
}

TEST_F(RecordedLineChooser, AnEmptyListClearsTheOldButtonsAndNothingLeavesThemAlone) {
    chooser->setNetworkLinesArray(sessionLines(3));
    chooser->setNetworkLinesArray(QJsonArray());
    EXPECT_EQ(buttonCount(), 0);
    EXPECT_EQ(chooser->containerViewHeight()->constant(), 98);
    EXPECT_EQ(chooser->scrollView()->contentSize().height, 0);

    chooser->setNetworkLinesArray(sessionLines(3));
    // Without a list just the panel height changes, to 132. The 3 buttons stay, and so do their 2
    // rows of 50, though the stored list is now empty.
    chooser->setNetworkLinesArray(std::nullopt);
    EXPECT_EQ(buttonCount(), 3);
    EXPECT_EQ(chooser->containerViewHeight()->constant(), 132);
    EXPECT_EQ(chooser->scrollView()->contentSize().height, 100);
    EXPECT_FALSE(chooser->networkLinesArray().has_value());
}

TEST_F(RecordedLineChooser, TappingTheThirdLineReportsThreeMarksItAndCloses) {
    chooser->setNetworkLinesArray(sessionLines(4, 1));
    // tapLine() counts from 0 and the report from 1, hence 2 in and 3 out.
    tapLine(2);
    EXPECT_EQ(reported, QList<int>{3});
    // The closed panel still exists until events are drained, so its buttons can be read here.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chooser->lineButton(i)->backgroundColor(), i == 2 ? streamlines::chosenFill() : os::clearColor());
        EXPECT_EQ(chooser->lineButton(i)->borderColor(), i == 2 ? streamlines::chosenBorder() : LumbrixColors::lightGrey());
    }
    EXPECT_EQ(chooser->alpha(), 0);
    EXPECT_EQ(chooser->superview(), nullptr);
    tltest::drainEvents();
    EXPECT_TRUE(chooser.isNull());  // used once, then gone
}

TEST_F(RecordedLineChooser, TheFadeTakesHalfASecond) {
    // This inner scope switches animations on again over the fixture's setting, for this test
    // alone.
    os::AnimationsEnabledScope animations{true};
    chooser->setNetworkLinesArray(sessionLines(2));
    tapLine(0);
    // The report comes with the tap and does not wait for the fade.
    EXPECT_EQ(reported, QList<int>{1});
    clock.advanceSeconds(0.4);
    tltest::drainEvents();
    ASSERT_FALSE(chooser.isNull());
    EXPECT_EQ(chooser->superview(), &screen);
    // 0.4 seconds fell short of the half second; 0.4 + 0.2 goes past it, after which the deletion
    // still needs the event loop.
    clock.advanceSeconds(0.2);
    ASSERT_TRUE(tltest::waitUntil([&] { return chooser.isNull(); }));
}

TEST_F(RecordedLineChooser, WithoutABlockTheChoiceStillShowsAndCloses) {
    // Takes away the block set in SetUp(), so the tap has to get by without one.
    chooser->setNetworkLineBlock({});
    chooser->setNetworkLinesArray(sessionLines(2));
    os::Button* second = chooser->lineButton(1);
    second->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(second->backgroundColor(), streamlines::chosenFill());
    EXPECT_EQ(chooser->superview(), nullptr);
}

TEST_F(RecordedLineChooser, TheCloseButtonReportsNothing) {
    // The panel can be closed even when there is no line to choose.
    chooser->setNetworkLinesArray(std::nullopt);
    chooser->closeButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(chooser->superview(), nullptr);
    tltest::drainEvents();
    EXPECT_TRUE(chooser.isNull());
}

}  // namespace
