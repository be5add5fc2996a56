/*
 * Gives a list cell two strings in a row and shows that the first one stays until prepareForReuse
 * clears the label.
 */
#include "Controllers/Common/TLListViewCell.h"
#include "os/ui/Label.h"

#include <gtest/gtest.h>

TEST(ListCell, KeepsTheFirstTextUntilReused) {
    TLListViewCell cell(os::Rect(0, 0, 375, 44));
    ASSERT_NE(cell.line(), nullptr);
    ASSERT_NE(cell.detail(), nullptr);
    EXPECT_EQ(cell.line()->backgroundColor(), os::rgb(246, 246, 246));
    cell.setListStr(QStringLiteral("A"));
    // Ignored because a string is already held.
    cell.setListStr(QStringLiteral("B"));
    EXPECT_EQ(cell.listStr(), QStringLiteral("A"));
    EXPECT_EQ(cell.detail()->text(), QStringLiteral("A"));

    cell.prepareForReuse();
    EXPECT_EQ(cell.detail()->text(), QString());
    cell.setListStr(QStringLiteral("C"));
    EXPECT_EQ(cell.detail()->text(), QStringLiteral("C"));

    cell.layoutIfNeeded();
    // Equals the cell's height of 44, so the line ends on the bottom edge.
    EXPECT_EQ(cell.line()->frame().maxY(), 44);
    EXPECT_TRUE(cell.detail()->frame().isEmpty() == false);
}
