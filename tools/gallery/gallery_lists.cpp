/*
 * Registers six entries showing a table's refresh header, load-more footer and empty state. A
 * shared builder makes a table of lesson rows, lays it out, and passes it to a function that
 * attaches the control and brings it to the state wanted. The table is laid out again afterwards,
 * and the result keeps the row source as owner, with the table's lifetime tied to it.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Color.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

namespace {

using os::TableView;

// Registration and dequeuing must use the same identifier, so both take it from here.
const QString kRowId = QStringLiteral("lesson");

// Lesson rows; the source owns the table so both go after rendering.
class LessonRows : public QObject, public os::TableViewDataSource {
public:
    int rows = 0;
    int numberOfRowsInSection(TableView*, int) override { return rows; }
    os::TableViewCell* cellForRowAtIndexPath(TableView* table, const os::IndexPath& path) override {
        // A dequeued cell may have shown another row, so both labels are set each time.
        auto* cell = table->dequeueReusableCellWithIdentifier(kRowId, path);
        cell->textLabel()->setText(QStringLiteral("课时 %1: 认识界面").arg(path.row + 1));
        // An invented count that varies by row: 100 for the first, 219 for the eighth.
        cell->detailTextLabel()->setText(QStringLiteral("%1 人学过 · 12:30").arg(100 + 17 * path.row));
        return cell;
    }
};

// A 375 x 300 table of `rows` lessons, dressed by `dress` once laid out.
gallery::Built lessonTable(int rows, const std::function<void(TableView*)>& dress) {
    // The table is given a plain pointer to the source, so the source must outlive the table's use
    // of it.
    auto source = std::make_unique<LessonRows>();
    source->rows = rows;
    auto* table = new TableView(os::Rect(0, 0, 375, 300));
    table->setRowHeight(60);
    table->registerClass<os::TableViewCell>(kRowId, os::TableViewCellStyle::Subtitle);
    table->setDataSource(source.get());
    // The first layout gives the table its content size before the dressing scrolls it. Eight rows
    // of 60 make 480 in a height of 300, so the end lies 180 down before any insets.
    table->layoutIfNeeded();
    dress(table);
    table->layoutIfNeeded();
    gallery::Built built;
    built.view = table;
    // Destroying the source deletes the table, so nothing else may delete the view in the result.
    QObject::connect(source.get(), &QObject::destroyed, [table] { delete table; });
    built.owner = std::move(source);
    return built;
}

void scrollToEnd(TableView* table) { table->setContentOffset({0, table->maximumContentOffset().y}); }

// A drawn stand-in for the screens' "no records" picture: an empty sheet.
os::Image emptySheet() {
    QImage pixels(160, 160, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(os::rgb(189, 194, 198), 6));
    painter.drawRoundedRect(QRectF(34, 16, 92, 124), 10, 10);
    for (int line = 0; line < 3; ++line)
        painter.drawLine(QPointF(54, 50 + line * 26), QPointF(line == 2 ? 86 : 106, 50 + line * 26));
    painter.end();
    // At scale 2 the 160 pixel sheet measures 80 points.
    return os::Image(pixels, 2);
}

const bool pullingRegistered = gallery::add(QStringLiteral("lists/refresh-header-pulling"), [] {
    return lessonTable(8, [](TableView* table) {
        (new os::RefreshHeader)->attachTo(table);
        // A negative offset draws the content down by 48 points, as a finger would, without
        // starting a refresh by hand.
        table->setContentOffset({0, -48});
    });
});

const bool refreshingRegistered = gallery::add(QStringLiteral("lists/refresh-header-refreshing"), [] {
    return lessonTable(8, [](TableView* table) {
        auto* header = new os::RefreshHeader;
        header->attachTo(table);
        header->beginRefreshing();
        // The inset is read after the refresh has begun, so any room the header has added for
        // itself is included in the offset.
        table->setContentOffset({0, -table->contentInset().top});
    });
});

const bool footerIdleRegistered = gallery::add(QStringLiteral("lists/load-more-footer-idle"), [] {
    return lessonTable(8, [](TableView* table) {
        auto* footer = new os::LoadMoreFooter;
        footer->attachTo(table);
        scrollToEnd(table);
        // Reaching the end loaded once; the load came back with more to come.
        footer->endLoading();
    });
});

const bool footerLoadingRegistered = gallery::add(QStringLiteral("lists/load-more-footer-loading"), [] {
    return lessonTable(8, [](TableView* table) {
        (new os::LoadMoreFooter)->attachTo(table);
        // Scrolling to the end starts the load, and with no call to end it the footer stays in
        // that state.
        scrollToEnd(table);
    });
});

const bool footerNoMoreRegistered = gallery::add(QStringLiteral("lists/load-more-footer-no-more"), [] {
    return lessonTable(8, [](TableView* table) {
        auto* footer = new os::LoadMoreFooter;
        footer->attachTo(table);
        // Set before scrolling, so that the footer already knows there is nothing more when the
        // end is reached.
        footer->endLoadingWithNoMoreData();
        scrollToEnd(table);
    });
});

const bool emptyRegistered = gallery::add(QStringLiteral("lists/empty-state"), [] {
    return lessonTable(0, [](TableView* table) {
        (new os::RefreshHeader)->attachTo(table);
        auto* empty = new os::EmptyStateView;
        empty->setImage(emptySheet());
        empty->setTitle(QStringLiteral("暂无记录"));
        empty->titleLabel()->setFont(os::systemFont(13));
        empty->titleLabel()->setTextColor(os::rgb(189, 194, 198));
        empty->setDetailText(QStringLiteral("下拉可以刷新"));
        // Raises the message by an eighth of the table height, about 37 points here.
        empty->setVerticalOffset(-table->frame().height() / 8);
        empty->attachTo(table);
    });
});

}  // namespace
