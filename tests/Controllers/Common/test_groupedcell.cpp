/*
 * Checks a grouped table cell: the fonts and colours it sets up, the separator it adds and lays
 * out, and the flag that hides that separator on the last row. One test creates the cell in code,
 * the other through the interface file path.
 */
#include "Controllers/Common/TLGroupedTableViewCell.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <gtest/gtest.h>

TEST(GroupedCell, SetUpGivesFontsColoursAndTheSeparator) {
    TLGroupedTableViewCell cell(os::TableViewCellStyle::Value1, QStringLiteral("grouped"));
    cell.setFrame(os::Rect(0, 0, 375, 44));
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.reuseIdentifier(), QStringLiteral("grouped"));
    EXPECT_EQ(os::pointSize(cell.textLabel()->font()), 15);
    EXPECT_EQ(cell.textLabel()->textColor(), os::rgb(43, 51, 59));
    EXPECT_EQ(os::pointSize(cell.detailTextLabel()->font()), 15);
    ASSERT_NE(cell.separator(), nullptr);
    EXPECT_EQ(cell.separator()->superview(), &cell);
    // Inset 15 on the left and flush right: 375 - 15 = 360 wide, at 44 - 0.5 = 43.5.
    EXPECT_EQ(cell.separator()->frame(), os::Rect(15, 43.5, 360, 0.5));
    EXPECT_EQ(cell.separator()->backgroundColor(), os::rgb(216, 216, 216));

    // A new size must move the separator too: 320 - 15 = 305 and 60 - 0.5 = 59.5.
    cell.setFrame(os::Rect(0, 0, 320, 60));
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.separator()->frame(), os::Rect(15, 59.5, 305, 0.5));
}

TEST(GroupedCell, LastCellHidesItsSeparator) {
    std::unique_ptr<TLGroupedTableViewCell> cell(TLGroupedTableViewCell::fromInterfaceFile(QStringLiteral("row")));
    cell->awakeFromNib();  // once only: still one separator
    int separators = 0;
    for (os::View* child : cell->subviews())
        separators += child == cell->separator() ? 1 : 0;
    EXPECT_EQ(separators, 1);
    EXPECT_FALSE(cell->isLastCell());
    cell->setIsLastCell(true);
    EXPECT_TRUE(cell->isLastCell());
    EXPECT_TRUE(cell->separator()->hidden());
    // The flag works both ways, so a cell reused for a middle row shows its line again.
    cell->setIsLastCell(false);
    EXPECT_FALSE(cell->separator()->hidden());
}
