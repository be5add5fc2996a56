/*
 * Turns a chapter list notification into table rows and keeps the lit row in step with playback.
 * Row 0 is a spacer, so row r shows chapter r - 1 but uses flag r. The data source, the chapters
 * and the flags are rebuilt together, and the cell and tap handlers rely on them staying aligned.
 * A tap sets a flag and seeks, while playback reports arrive through refreshUIWithDuration, which
 * counts the chapters reached and hands that count to the shared tab code.
 */
#include "LumbrixClassroom/ChapterViewController.h"

#include "LumbrixClassroom/ChapterTableViewCell.h"
#include "LumbrixClassroom/PlaybackTabs.h"

#include <QJsonArray>

namespace {
constexpr double kRowHeight = 75;
// A chapter counts as reached this long before it starts.
constexpr float kEarly = 1;
}  // namespace

ChapterViewController::ChapterViewController() = default;
ChapterViewController::~ChapterViewController() = default;

void ChapterViewController::viewDidLoad() {
    BaseTableViewController::viewDidLoad();
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    tableView()->setBounces(false);
    observe(QStringLiteral("chapterList"), &ChapterViewController::chapter);
}

void ChapterViewController::chapter(const os::Notification& notification) {
    dataSource()->clear();
    dataDict().clear();
    heightArray().clear();
    answerHeightDict().clear();
    m_chapters.clear();
    // A new list has flags of its own: one per row and the spacer's, none
    // lit, so the play position lights its chapter again.
    selectedArray() = {0};
    cellNum = 0;
    sum = 0;
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::SingleLine);
    for (const QJsonValue& value : PlaybackTabs::messOf(notification).toArray()) {
        const QJsonObject entry = value.toObject();
        auto model = ChapterModel::modelWithDictionary(entry);
        // An entry that cannot be mapped is left out of all three lists, so later rows still match
        // their chapters. Three usable chapters give three models and four flags, the spacer's
        // included.
        if (!model)
            continue;
        dataSource()->append(entry);
        m_chapters.append(std::move(model));
        selectedArray().append(0);
    }
    if (m_chapters.isEmpty())
        tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    tableView()->reloadData();
}

void ChapterViewController::refreshUIWithDuration(double seconds) {
    // A chapter starting at 30 seconds counts as reached from 29, since 30 - 1 <= 29.
    const qsizetype reached = PlaybackTabs::reachedCount(
        m_chapters.size(), [&](qsizetype i) { return m_chapters.at(i)->starttime.toFloat() - kEarly <= seconds; });
    PlaybackTabs::followPosition(*this, reached);
}

os::TableViewCell* ChapterViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    // The spacer and any row past the chapters go to the base class, which also keeps the index
    // row - 1 below within range.
    if (indexPath.row == 0 || indexPath.row > m_chapters.size())
        return BaseTableViewController::cellForRowAtIndexPath(table, indexPath);
    table->setSeparatorStyle(os::TableViewCellSeparatorStyle::SingleLine);
    auto* cell = qobject_cast<ChapterTableViewCell*>(
        table->dequeueReusableCellWithIdentifier(ChapterTableViewCell::reuseIdentifier()));
    if (!cell)
        cell = new ChapterTableViewCell;
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    os::Rect frame = cell->frame();
    frame.size = {table->frame().width(), kRowHeight};
    cell->setFrame(frame);
    cell->number = indexPath.row;
    // This is a copy, so later changes to the controller's flags do not reach the cell until the
    // row is set up again.
    cell->selectedArray = selectedArray();
    cell->rotated = rotated;
    cell->setModel(m_chapters.at(indexPath.row - 1));
    return cell;
}

std::optional<double> ChapterViewController::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    return indexPath.row == 0 ? 10.0 : kRowHeight;
}

void ChapterViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const int row = indexPath.row;
    if (row < 1 || row > m_chapters.size() || row >= selectedArray().size())
        return;
    selectedArray()[row] = 1;
    // The seek goes to the chapter's exact start; the early second applies only when judging which
    // chapter has been reached.
    if (setDurationBlock)
        setDurationBlock(m_chapters.at(row - 1)->starttime.toFloat());
    refreshUIWithIndex(row);
}

void ChapterViewController::didDeselectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const int row = indexPath.row;
    // Only the flags are bounded here, because deselecting reads no chapter.
    if (row < 1 || row >= selectedArray().size())
        return;
    selectedArray()[row] = 0;
    refreshUIWithIndex(row);
}
