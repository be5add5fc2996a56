/*
 * Registers gallery entries for table views, loose table cells and a scroll view while the
 * program's static objects are initialised. The table entries fill a GallerySource, hand it to
 * build together with a new table, and get back a result in which the source keeps the table
 * alive. Everything that shapes the rows has to be in the source before build, since build lays
 * the table out. Selection, scrolling and open swipe buttons are applied afterwards and followed
 * by another layout. The other entries put their views together directly and need no source.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace {

using os::IndexPath;
using os::TableView;
using os::TableViewCell;
using os::TableViewCellStyle;

// Sections of (title, detail) rows; the table owns nothing of it, so the
// gallery's owner object keeps it alive beside the view.
class GallerySource : public QObject, public os::TableViewDataSource, public os::TableViewDelegate {
public:
    // The accessory comes last and has a default, so a row can be written as just a title and a
    // detail.
    struct Row {
        QString title;
        QString detail;
        os::TableViewCellAccessoryType accessory = os::TableViewCellAccessoryType::None;
    };
    std::vector<std::vector<Row>> sections;
    QStringList headers;
    // One style serves the whole table. It belongs in place before build, because cells made under
    // another style stay as they are.
    TableViewCellStyle style = TableViewCellStyle::Subtitle;
    // Governs both the editing flag and the list of row actions below, so the two can't disagree.
    bool withActions = false;

    int numberOfSectionsInTableView(TableView*) override { return int(sections.size()); }
    // The section is not range checked here. The table must ask only for sections below the count
    // returned above.
    int numberOfRowsInSection(TableView*, int section) override { return int(sections[size_t(section)].size()); }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override {
        // The style is part of the reuse identifier, so a cell made for one style is not handed
        // out for another.
        const QString id = QStringLiteral("cell%1").arg(int(style));
        TableViewCell* cell = table->dequeueReusableCellWithIdentifier(id);
        if (!cell)
            cell = new TableViewCell(style, id);
        const Row& row = sections[size_t(path.section)][size_t(path.row)];
        cell->textLabel()->setText(row.title);
        // The detail label can be null, so its text is set only when the cell has one.
        if (cell->detailTextLabel())
            cell->detailTextLabel()->setText(row.detail);
        // Set for each row, even when it is None, because a reused cell may still carry the
        // accessory of the row it showed before.
        cell->setAccessoryType(row.accessory);
        return cell;
    }
    // QStringList::value returns an empty string past the end of the list, so a source without
    // headers, such as the swipe one, needs no special case.
    QString titleForHeaderInSection(TableView*, int section) override { return headers.value(section); }
    bool handlesCommitEditingStyle() const override { return withActions; }
    QList<os::TableViewRowAction> editActionsForRowAtIndexPath(TableView*, const IndexPath&) override {
        if (!withActions)
            return {};
        return {os::TableViewRowAction::make(os::TableViewRowAction::Style::Destructive, QStringLiteral("删除"), {}),
                os::TableViewRowAction::make(os::TableViewRowAction::Style::Normal, QStringLiteral("置顶"), {})};
    }
};

// Wires the table to its source, lays it out and ties their lifetimes together. The returned owner
// holds the source, and destroying the source deletes the table. Callers may go on using their own
// table pointer as long as the returned result lives.
gallery::Built build(std::unique_ptr<GallerySource> source, TableView* table) {
    table->setDataSource(source.get());
    table->setDelegate(source.get());
    table->layoutIfNeeded();
    // The source owns the table view, so both go together after rendering.
    table->setParent(nullptr);
    gallery::Built built;
    built.view = table;
    // Connected before the move below, which leaves the local source pointer null. The signal
    // comes from the QObject destructor, when the members of GallerySource are already gone, so
    // the table's teardown must not ask the source for rows.
    QObject::connect(source.get(), &QObject::destroyed, [table] { delete table; });
    built.owner = std::move(source);
    return built;
}

const bool plainRegistered = gallery::add(QStringLiteral("table/plain-two-labels"), [] {
    auto source = std::make_unique<GallerySource>();
    source->headers = {QStringLiteral("第一章 入门"), QStringLiteral("第二章 进阶")};
    for (int s = 0; s < 2; ++s) {
        source->sections.emplace_back();
        for (int i = 0; i < 8; ++i)
            source->sections.back().push_back({QStringLiteral("课时 %1: 认识界面").arg(i + 1),
                                               QStringLiteral("%1 人学过 · 12:30").arg(100 + 17 * i)});
    }
    // Sixteen rows of 60 make 960 before any headers, more than the 667 of the frame, so there is
    // room to scroll by 90.
    auto* table = new TableView(os::Rect(0, 0, 375, 667));
    table->setRowHeight(60);
    auto built = build(std::move(source), table);
    // Row 2 of section 0 is the third row. It starts 120 below its section's first row, so the
    // offset of 90 leaves it in view.
    table->selectRowAtIndexPath(IndexPath::forRow(2, 0), false, os::TableViewScrollPosition::None);
    table->setContentOffset({0, 90});
    table->layoutIfNeeded();
    return built;
});

const bool groupedRegistered = gallery::add(QStringLiteral("table/grouped-settings"), [] {
    auto source = std::make_unique<GallerySource>();
    source->style = TableViewCellStyle::Value1;
    source->headers = {QString(), QStringLiteral("通知")};
    using A = os::TableViewCellAccessoryType;
    source->sections = {
        {{QStringLiteral("清除缓存"), QStringLiteral("12.3 MB"), A::DisclosureIndicator},
         {QStringLiteral("关于我们"), QString(), A::DisclosureIndicator}},
        {{QStringLiteral("声音"), QString(), A::Checkmark},
         {QStringLiteral("振动"), QString(), A::None},
         {QStringLiteral("详情"), QStringLiteral("已开启"), A::DetailDisclosureButton}},
    };
    return build(std::move(source), new TableView(os::Rect(0, 0, 375, 400), os::TableViewStyle::Grouped));
});

const bool stylesRegistered = gallery::add(QStringLiteral("table/cell-styles"), [] {
    auto* root = new os::View(os::Rect(0, 0, 375, 4 * 56));
    root->setBackgroundColor(os::rgb(239, 239, 244));
    const TableViewCellStyle styles[] = {TableViewCellStyle::Default, TableViewCellStyle::Value1,
                                         TableViewCellStyle::Value2, TableViewCellStyle::Subtitle};
    const char* names[] = {"Default", "Value1", "Value2", "Subtitle"};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new TableViewCell(styles[i], {});
        // Each cell fills 55 of a 56 point slot, so one point of the grey root shows through as a
        // separating line. The third cell, for example, starts at 112 and ends at 167.
        cell->setFrame({0, i * 56.0, 375, 55});
        cell->textLabel()->setText(QString::fromLatin1(names[i]));
        if (cell->detailTextLabel())
            cell->detailTextLabel()->setText(QStringLiteral("详细信息"));
        if (i == 0)
            cell->imageView()->setImage(os::Image::withColor(os::rgb(255, 114, 0), {28, 28}));
        cell->setAccessoryType(i == 1 ? os::TableViewCellAccessoryType::DisclosureIndicator
                                      : os::TableViewCellAccessoryType::None);
        root->addSubview(cell);
    }
    return gallery::of(root);
});

const bool swipeRegistered = gallery::add(QStringLiteral("table/swipe-actions"), [] {
    auto source = std::make_unique<GallerySource>();
    source->withActions = true;
    source->sections.emplace_back();
    for (int i = 0; i < 4; ++i)
        source->sections.back().push_back({QStringLiteral("会话 %1 · 张老师的课程答疑群").arg(i + 1),
                                           QStringLiteral("最新消息：明天上午九点开始直播")});
    // Four rows of 60 fill the 240 exactly.
    auto* table = new TableView(os::Rect(0, 0, 375, 240));
    table->setRowHeight(60);
    auto built = build(std::move(source), table);
    {
        // Shown open, not on its way.
        os::AnimationsEnabledScope noAnimations(false);
        table->showSwipeActionsForRowAtIndexPath(IndexPath::forRow(1, 0));
    }
    table->layoutIfNeeded();
    return built;
});

const bool scrollRegistered = gallery::add(QStringLiteral("scroll/indicators"), [] {
    auto* scroll = new os::ScrollView(os::Rect(0, 0, 300, 200));
    scroll->setBackgroundColor(os::white());
    scroll->setContentSize({900, 600});
    for (int i = 0; i < 12; ++i) {
        // Twelve tiles stand in four columns and three rows. Tile 11 lands in column 3, row 2, at
        // (670, 390), and ends at (870, 560), inside the 900 by 600 content.
        auto* tile = new os::View(os::Rect((i % 4) * 220 + 10, (i / 4) * 190 + 10, 200, 170));
        // With an even number of columns the parity of i is that of its column, so the colours
        // form vertical stripes.
        tile->setBackgroundColor(i % 2 ? os::rgb(255, 114, 0) : os::rgb(43, 51, 59));
        tile->setCornerRadius(8);
        scroll->addSubview(tile);
    }
    // The visible part runs from 240 to 540 across and from 150 to 350 down, away from all four
    // edges of the content.
    scroll->setContentOffset({240, 150});
    scroll->flashScrollIndicators();
    return gallery::of(scroll);
});

}  // namespace
