// The explore page's cards, headers and category items draw their texts and
// icons themselves: each looks exactly as the labels, image views and
// buttons in the same places would, and is made of fewer widgets.

#include "Controllers/Explore/TLClassifyItemCell.h"
#include "Controllers/Explore/TLExploreHeaderView.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "tests/os/ui/ViewPictures.h"
#include "tests/support/WidgetCensus.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>

namespace {

// The header as a label and a custom button of the same title and colour
// in the same places drew it.
TEST(ExploreHeader, LooksAsItsTitleLabelAndMoreButtonWould) {
    const double width = 375;
    TLExploreHeaderView header(os::Rect(0, 0, width, 50));
    header.setHeaderTitleString(QStringLiteral("热门课程"));

    os::View reference(os::Rect(0, 0, width, 50));
    reference.setBackgroundColor(os::white());
    auto* title = new os::Label(os::Rect(15, 0, width - 90, 50));
    title->setFont(os::systemFont(16));
    title->setTextColor(os::rgb(43, 51, 59));
    title->setText(QStringLiteral("热门课程"));
    reference.addSubview(title);
    auto* more = new os::Button(os::Rect(width - 65, 0, 50, 50));
    more->setTitle(QStringLiteral("更多"));
    more->setTitleColor(os::rgb(113, 119, 125));
    reference.addSubview(more);

    const QImage expected = uitest::pictureOf(reference);
    ASSERT_GT(uitest::inkOf(expected), 100);
    EXPECT_EQ(uitest::pictureOf(header), expected);
    // Pressed, it still looks the same, as the custom button did.
    header.moreButton()->setHighlighted(true);
    EXPECT_EQ(uitest::pictureOf(header), expected);
}

// The category item as an aspect-fit image view and a centred label in
// the same places drew it.
TEST(ExploreCategoryItem, LooksAsItsImageViewAndLabelWould) {
    const os::Rect frame(0, 0, (375.0 - 70) / 4, (375.0 - 70) / 4);
    TLClassifyItemCell cell(frame);
    const os::Image icon = os::Image::named(QStringLiteral("Bank_Icon"));
    ASSERT_FALSE(icon.isNull());
    cell.setClassifyImage(icon);
    cell.setClassifyTitle(QStringLiteral("银行从业"));
    cell.layoutIfNeeded();

    os::View reference(frame);
    reference.setBackgroundColor(os::white());
    const double labelHeight = std::ceil(TLClassifyItemCell::labelFontSize() + 6);
    const double side = std::min(frame.width(), frame.height() - labelHeight) - 8;
    auto* image = new os::ImageView(os::Rect((frame.width() - side) / 2, 4, side, side));
    image->setContentMode(os::ContentMode::ScaleAspectFit);
    image->setImage(icon);
    reference.addSubview(image);
    auto* label = new os::Label(os::Rect(0, frame.height() - labelHeight, frame.width(), labelHeight));
    label->setTextAlignment(os::TextAlignment::Center);
    label->setTextColor(os::rgb(43, 51, 59));
    label->setFont(os::systemFont(TLClassifyItemCell::labelFontSize()));
    label->setText(QStringLiteral("银行从业"));
    reference.addSubview(label);

    const QImage expected = uitest::pictureOf(reference);
    ASSERT_GT(uitest::inkOf(expected), 100);
    EXPECT_EQ(uitest::pictureOf(cell), expected);
    EXPECT_EQ(cell.classifyImageFrame(), image->frame());
}

// What the page's first screen makes of each: a course card is its cell,
// content view and cover; a header its view and its link; a category item
// its cell and content view. The link's title is measured once for all.
TEST(ExploreWidgets, CardsHeadersAndCategoryItemsAreFewWidgets) {
    const struct {
        const char* name;
        std::function<os::View*()> make;
        int widgets;
    } cases[] = {
        {"course card",
         [] {
             auto record = std::make_shared<TLCourseInfoData>();
             record->title = QStringLiteral("Set");
             record->studentNum = QStringLiteral("4");
             record->minCoursePrice = QStringLiteral("9.00");
             auto* cell = new TLExploreViewCell(os::Rect(0, 0, 165, 146));
             cell->exploreCellData(record, TLExploreViewCell::CourseColumn, true);
             return cell;
         },
         3},
        {"column header",
         [] {
             auto* header = new TLExploreHeaderView(os::Rect(0, 0, 375, 50));
             header->setHeaderTitleString(QStringLiteral("Column"));
             return header;
         },
         2},
        {"category item",
         [] {
             auto* cell = new TLClassifyItemCell(os::Rect(0, 0, 76, 76));
             cell->setClassifyTitle(QStringLiteral("CFA"));
             return cell;
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tltest::WidgetCensus census;
        std::unique_ptr<os::View> view(c.make());
        view->layoutIfNeeded();
        EXPECT_EQ(census.made(), c.widgets) << census.describeLiving().toStdString();
        EXPECT_EQ(census.destroyed(), 0);
    }

    std::vector<std::unique_ptr<TLExploreHeaderView>> headers;
    headers.push_back(std::make_unique<TLExploreHeaderView>(os::Rect(0, 0, 375, 50)));
    headers.back()->layoutIfNeeded();
    const quint64 layoutsBefore = os::AttributedString::layoutsMade();
    for (int i = 0; i < 4; ++i) {
        headers.push_back(std::make_unique<TLExploreHeaderView>(os::Rect(0, 0, 375, 50)));
        headers.back()->setHeaderTitleString(QStringLiteral("Column %1").arg(i));
        headers.back()->layoutIfNeeded();
    }
    EXPECT_EQ(os::AttributedString::layoutsMade() - layoutsBefore, 0u) << "the link's title measured again";
    EXPECT_EQ(headers.back()->moreButton()->title().frame(), headers.front()->moreButton()->title().frame());
    EXPECT_GT(headers.back()->moreButton()->title().frame().width(), 0);
}

}  // namespace
