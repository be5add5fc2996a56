#include "os/ui/TableViewGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using os::TableSectionGeometry;

// The tops and row lookups a section gives, against sums worked out here
// over every row, after each change of a table of changes.
TEST(TableSectionGeometry, TopsAndRowLookupsMatchTheSumsOfTheHeightsAfterEachChange) {
    std::vector<double> heights = {30, 0, 45.5, 60, 0, 0, 20, 80, 44, 10};
    TableSectionGeometry section;
    section.headerHeight = 28;
    section.footerHeight = 12;
    section.setRows(heights, std::vector<bool>(heights.size(), true));
    struct Change {
        size_t row;
        double height;
    };
    // The first entry changes nothing (checks the loaded rows); then heights
    // grow, shrink, fall to 0 and come back, at the start, middle and end.
    const Change changes[] = {{0, 30}, {3, 90}, {0, 12}, {9, 0}, {5, 33}, {1, 7.25}, {8, 44}, {3, 0}, {7, 200}};
    for (const Change& change : changes) {
        SCOPED_TRACE(testing::Message() << "row " << change.row << " to " << change.height);
        heights[change.row] = change.height;
        section.setRowHeight(change.row, change.height);
        double sum = 0;
        for (size_t row = 0; row < heights.size(); ++row) {
            EXPECT_EQ(section.rowTop(row), sum) << "row " << row;
            EXPECT_EQ(section.rowHeight(row), heights[row]);
            sum += heights[row];
        }
        EXPECT_EQ(section.rowsHeight(), sum);
        EXPECT_EQ(section.height(), 28 + sum + 12);
        // Every y from before the first row to past the last: the row whose
        // band holds it, else the first after it.
        for (double y = -5; y <= sum + 5; y += 0.25) {
            size_t expected = 0;
            double top = 0;
            while (expected < heights.size() && top + heights[expected] <= y)
                top += heights[expected++];
            ASSERT_EQ(section.rowAtOrAfter(y), expected) << "y " << y;
        }
    }
}

// A section asked only about its first rows answers for them; asked later
// about its last row, it answers with every change before counted.
TEST(TableSectionGeometry, AChangeAfterAPartlyAskedSectionCountsWhenItsLastRowIsAsked) {
    TableSectionGeometry section;
    section.setRows(std::vector<double>(1000, 90), std::vector<bool>(1000, true));
    EXPECT_EQ(section.rowAtOrAfter(100), 1u);
    for (size_t row = 0; row < 10; ++row)
        section.setRowHeight(row, 80);
    EXPECT_EQ(section.rowTop(5), 400);
    section.setRowHeight(999, 10);
    EXPECT_EQ(section.rowTop(999), 10 * 80 + 989 * 90);
    EXPECT_EQ(section.rowsHeight(), 10 * 80 + 989 * 90 + 10);
    EXPECT_EQ(section.rowAtOrAfter(section.rowsHeight()), 1000u);
}

TEST(TableSectionGeometry, MeasuredMarksAreForgottenOnlyWhenThereAreAny) {
    TableSectionGeometry section;
    section.setRows({44, 44, 44}, {true, false, true});
    EXPECT_FALSE(section.forgetMeasuredHeights());
    section.setMeasured(2);
    EXPECT_TRUE(section.isMeasured(2));
    EXPECT_TRUE(section.forgetMeasuredHeights());
    EXPECT_FALSE(section.isMeasured(2));
    EXPECT_TRUE(section.isAutomatic(0));
    EXPECT_FALSE(section.isAutomatic(1));
}

}  // namespace
