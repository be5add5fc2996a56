/*
 * Checks the frames and background visibility that table and collection view cells give once laid
 * out. The table cell tests start from one helper, which builds a cell of a known size and runs
 * its first layout, so expected positions can be written as plain numbers. Tests that then change
 * something affecting geometry run layoutIfNeeded again before reading frames. Selection and
 * highlight are different: their effect on the backgrounds and the title is read straight after
 * the setter, with no layout between.
 */
#include "os/ui/CollectionViewCell.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::Rect;
using os::TableViewCell;
using os::TableViewCellStyle;

// The expected numbers in the table cell tests rest on the 375 by 44 frame set here. The detail
// text is dropped when the style has no detail label, as with Default, so callers pass {} there.
std::unique_ptr<TableViewCell> makeCell(TableViewCellStyle style, const QString& text, const QString& detail) {
    auto cell = std::make_unique<TableViewCell>(style, QStringLiteral("id"));
    cell->setFrame({0, 0, 375, 44});
    cell->textLabel()->setText(text);
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(detail);
    cell->layoutIfNeeded();
    return cell;
}

TEST(TableViewCell, StylesPlaceTheLabels) {
    auto plain = makeCell(TableViewCellStyle::Default, QStringLiteral("Title"), {});
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    // With a margin of 15 on both sides the title gets 375 - 2 * 15 = 345.
    EXPECT_EQ(plain->textLabel()->frame(), Rect(15, 0, 345, 44));
    EXPECT_EQ(plain->reuseIdentifier(), QStringLiteral("id"));
    EXPECT_EQ(plain->textLabel()->superview(), plain->contentView());

    // Value1: the detail right-aligned after the title.
    auto value1 = makeCell(TableViewCellStyle::Value1, QStringLiteral("Title"), QStringLiteral("Detail"));
    const Rect t1 = value1->textLabel()->frame();
    const Rect d1 = value1->detailTextLabel()->frame();
    EXPECT_EQ(t1.x(), 15);
    EXPECT_GT(d1.x(), t1.maxX());
    // The detail ends 15 short of the cell's right edge: 375 - 15 = 360.
    EXPECT_EQ(d1.maxX(), 360);
    EXPECT_EQ(value1->detailTextLabel()->textAlignment(), os::TextAlignment::Right);

    // Value2: a fixed-width blue title, the detail after it.
    auto value2 = makeCell(TableViewCellStyle::Value2, QStringLiteral("Title"), QStringLiteral("Detail"));
    EXPECT_EQ(value2->textLabel()->frame().width(), 76);
    EXPECT_EQ(value2->textLabel()->textAlignment(), os::TextAlignment::Right);
    EXPECT_GT(value2->detailTextLabel()->frame().x(), value2->textLabel()->frame().maxX());

    // Subtitle: the smaller detail under the title, the pair centred.
    auto subtitle = makeCell(TableViewCellStyle::Subtitle, QStringLiteral("Title"), QStringLiteral("Detail"));
    const Rect ts = subtitle->textLabel()->frame();
    const Rect ds = subtitle->detailTextLabel()->frame();
    EXPECT_EQ(ts.x(), ds.x());
    EXPECT_EQ(ds.y(), ts.maxY());
    // Centred means that the space above the title equals the space under the detail, here to
    // within 1.
    EXPECT_NEAR(ts.y(), 44 - ds.maxY(), 1);
    EXPECT_LT(os::pointSize(subtitle->detailTextLabel()->font()), os::pointSize(subtitle->textLabel()->font()));
}

TEST(TableViewCell, ImageComesBeforeTheText) {
    auto cell = makeCell(TableViewCellStyle::Default, QStringLiteral("Title"), {});
    cell->imageView()->setImage(os::Image::withColor(Qt::red, {20, 20}));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // The image is centred vertically, (44 - 20) / 2 = 12, and the text starts 15 after its right
    // edge: 15 + 20 + 15 = 50.
    EXPECT_EQ(cell->imageView()->frame(), Rect(15, 12, 20, 20));
    EXPECT_EQ(cell->textLabel()->frame().x(), 50);
}

TEST(TableViewCell, AccessoriesNarrowTheContentView) {
    struct Case {
        os::TableViewCellAccessoryType type;
        double contentWidth;
    };
    // The accessories take 33, 39 and 47 from the full width of 375, for example 375 - 33 = 342.
    const Case cases[] = {
        {os::TableViewCellAccessoryType::None, 375},
        {os::TableViewCellAccessoryType::DisclosureIndicator, 342},
        {os::TableViewCellAccessoryType::Checkmark, 336},
        {os::TableViewCellAccessoryType::DetailButton, 328},
    };
    for (const Case& c : cases) {
        auto cell = makeCell(TableViewCellStyle::Default, QStringLiteral("Title"), {});
        cell->setAccessoryType(c.type);
        // The helper has already laid the cell out, so this does something only if
        // setAccessoryType itself asked for a new layout.
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->contentView()->frame(), Rect(0, 0, c.contentWidth, 44)) << int(c.type);
    }
    // A custom accessory view replaces the standard one.
    auto cell = makeCell(TableViewCellStyle::Default, QStringLiteral("Title"), {});
    cell->setAccessoryType(os::TableViewCellAccessoryType::DisclosureIndicator);
    auto* custom = new os::View(Rect(0, 0, 50, 20));
    cell->setAccessoryView(custom);
    cell->layoutIfNeeded();
    // The view keeps its own size and ends 15 before the cell's edge: 375 - 15 - 50 = 310. The
    // content view stops 10 short of it, at 300.
    EXPECT_EQ(custom->frame(), Rect(310, 12, 50, 20));
    EXPECT_EQ(cell->contentView()->frame().width(), 300);
}

TEST(TableViewCell, SelectionShowsTheSelectedBackgroundUnlessTheStyleIsNone) {
    auto cell = makeCell(TableViewCellStyle::Default, QStringLiteral("Title"), {});
    auto* normal = new os::View;
    auto* selected = new os::View;
    cell->setBackgroundView(normal);
    cell->setSelectedBackgroundView(selected);
    cell->layoutIfNeeded();
    // The selected background gets the full cell frame even while it is hidden, so it can be shown
    // without another layout.
    EXPECT_EQ(selected->frame(), Rect(0, 0, 375, 44));
    EXPECT_TRUE(selected->hidden());
    cell->setSelected(true, false);
    EXPECT_FALSE(selected->hidden());
    EXPECT_TRUE(normal->hidden());
    EXPECT_TRUE(cell->textLabel()->highlighted());
    // Selection is cleared first, so that the highlight alone has to bring the selected background
    // back.
    cell->setSelected(false);
    cell->setHighlighted(true);
    EXPECT_FALSE(selected->hidden());
    cell->setHighlighted(false);
    // Style None suppresses only the look: the cell still reports itself selected, while the
    // normal background stays visible.
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    cell->setSelected(true);
    EXPECT_TRUE(cell->isSelected());
    EXPECT_TRUE(selected->hidden());
    EXPECT_FALSE(normal->hidden());
}

TEST(TableViewCell, PrepareForReuseClearsSelectionAndHighlight) {
    auto cell = makeCell(TableViewCellStyle::Default, QStringLiteral("Title"), {});
    // Both states are set, so reuse has to clear each of them, and the title's highlight with
    // them.
    cell->setSelected(true);
    cell->setHighlighted(true);
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->textLabel()->highlighted());
}

TEST(TableViewCell, SizeThatFitsGrowsWithWrappedText) {
    auto cell = makeCell(TableViewCellStyle::Subtitle, QStringLiteral("Title"), QStringLiteral("Detail"));
    // The height of 0 passed in is no limit; the result is still at least 44.
    const double oneLine = cell->sizeThatFits({375, 0}).height;
    EXPECT_GE(oneLine, 44);
    // Zero lines lifts the line limit, so the 440 characters set next can wrap and make the cell
    // taller.
    cell->detailTextLabel()->setNumberOfLines(0);
    cell->detailTextLabel()->setText(QString(QStringLiteral("long words ")).repeated(40));
    EXPECT_GT(cell->sizeThatFits({375, 0}).height, oneLine * 2);
    // With no text at all the height comes to exactly 44, the least a cell asks for here.
    EXPECT_EQ(makeCell(TableViewCellStyle::Default, {}, {})->sizeThatFits({375, 0}), (os::Size{375, 44}));
}

TEST(CollectionViewCell, ContentViewSelectionAndReuse) {
    os::CollectionViewCell cell(Rect(0, 0, 100, 60));
    cell.setReuseIdentifier(QStringLiteral("item"));
    EXPECT_EQ(cell.reuseIdentifier(), QStringLiteral("item"));
    // No layout has run yet, so the content view must already have its size from construction.
    EXPECT_EQ(cell.contentView()->frame(), Rect(0, 0, 100, 60));
    EXPECT_EQ(cell.contentView()->superview(), &cell);
    auto* selected = new os::View;
    auto* normal = new os::View;
    // Both backgrounds arrive after the content view exists, so the setters have to insert them
    // beneath it instead of appending them.
    cell.setSelectedBackgroundView(selected);
    cell.setBackgroundView(normal);
    // Resizing after the backgrounds are set makes the one layout below fit both them and the
    // content view to the new bounds.
    cell.setFrame({0, 0, 120, 80});
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.contentView()->frame(), Rect(0, 0, 120, 80));
    EXPECT_EQ(selected->frame(), Rect(0, 0, 120, 80));
    EXPECT_TRUE(selected->hidden());
    // Backgrounds stay behind the content.
    EXPECT_EQ(cell.subviews().last(), cell.contentView());
    cell.setSelected(true);
    EXPECT_FALSE(selected->hidden());
    EXPECT_TRUE(normal->hidden());
    cell.setSelected(false);
    cell.setHighlighted(true);
    EXPECT_FALSE(selected->hidden());
    // The cell is still highlighted here, so clearing the flag must also swap the two backgrounds
    // back.
    cell.prepareForReuse();
    EXPECT_FALSE(cell.isHighlighted());
    EXPECT_TRUE(selected->hidden());
    EXPECT_FALSE(normal->hidden());
}

}  // namespace
