/*
 * Keeps a recorded class's chat as rows with a matching list of heights, and follows the play
 * position through them. A delivery replaces both lists, is measured at the current list width and
 * stored as a page before the table reloads. On each position change the page for that time is
 * settled first, then the rows already reached are counted and followed. Table row 0 is a spacer,
 * so table row r stands for entry r - 1 in the rows and heights.
 */
#include "LumbrixClassroom/ChatViewController.h"

#include "LumbrixClassroom/LBChatTableViewCell.h"
#include "LumbrixClassroom/LumbrixEmoji.h"
#include "LumbrixClassroom/LumbrixPageCache.h"
#include "LumbrixClassroom/PlaybackChatModel.h"
#include "LumbrixClassroom/PlaybackTabs.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// A row's start time, a number or a text, as the tab compares it.
float chatStartOf(const QJsonObject& row) {
    // A missing start or a text that is no number becomes 0, so such a row counts as reached from
    // the very beginning; "12.5" and 12.5 compare alike.
    const QJsonValue value = row.value(QLatin1String("starttime"));
    return value.isDouble() ? float(value.toDouble()) : value.toString().toFloat();
}

}  // namespace

ChatViewController::ChatViewController() = default;
ChatViewController::~ChatViewController() = default;

void ChatViewController::viewDidLoad() {
    BaseTableViewController::viewDidLoad();
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    // Pages of an earlier class never show in this one.
    QDir(LumbrixPageCache::chatFolder()).removeRecursively();
    attachPaging(LumbrixPageCache::chatFolder(), QStringLiteral("starttime"));
    observe(QStringLiteral("playbackChat"), &ChatViewController::noti);
}

double ChatViewController::rowHeight(const QJsonObject& row, double width) {
    // The key decides, not its content: an empty message is still measured. At width 320 a text is
    // measured 300 wide, and one 40 points high gives a row of 70.
    if (!row.contains(QLatin1String("message")))
        return 30;
    const QString text = LumbrixEmoji::replacingAliases(row.value(QLatin1String("message")).toString());
    return PlaybackTabs::measuredHeight(text, width - 20) + 30;
}

void ChatViewController::noti(const os::Notification& notification) {
    // Rows and heights are emptied together because entry i of one belongs to entry i of the
    // other.
    dataSource()->clear();
    dataDict().clear();
    heightArray().clear();
    answerHeightDict().clear();
    sum = 0;
    const double width = tableView()->frame().width();
    for (const QJsonValue& value : PlaybackTabs::messOf(notification).toArray()) {
        // Skipped before any list grows, so an odd entry cannot shift the heights against the
        // rows.
        if (!value.isObject())
            continue;
        const QJsonObject row = value.toObject();
        dataSource()->append(row);
        selectedArray().append(0);
        heightArray().append(rowHeight(row, width));
    }
    // Must follow the loop, since the page is made from the rows now in the list.
    PlaybackTabs::keepRowsAsPage(*this, QStringLiteral("starttime"), LumbrixPageCache::chatFolder());
    tableView()->reloadData();
}

void ChatViewController::recalculateCellHeight() {
    BaseTableViewController::recalculateCellHeight();
    const double width = tableView()->frame().width();
    heightArray().clear();
    for (const QJsonObject& row : *dataSource())
        heightArray().append(rowHeight(row, width));
    tableView()->reloadData();
}

void ChatViewController::refreshUIWithDuration(double seconds) {
    // Settles the page for this position first, so the count below runs over the rows then shown.
    // With starts 3, 8 and 15, the test at 10 seconds holds for the first two.
    dataWithDuration(seconds, LumbrixPageCache::chatFolder());
    const LumbrixRows& rows = *dataSource();
    const qsizetype reached =
        PlaybackTabs::reachedCount(rows.size(), [&](qsizetype i) { return chatStartOf(rows.at(i)) <= seconds; });
    PlaybackTabs::followPosition(*this, reached);
}

os::TableViewCell* ChatViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    if (indexPath.row == 0)
        return BaseTableViewController::cellForRowAtIndexPath(table, indexPath);
    auto* cell = qobject_cast<LBChatTableViewCell*>(
        table->dequeueReusableCellWithIdentifier(LBChatTableViewCell::reuseIdentifier()));
    if (!cell) {
        cell = new LBChatTableViewCell;
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    }
    // The loop walks its own copy of the list, so deleting a view cannot disturb it.
    const QList<os::View*> old = cell->contentView()->subviews();
    for (os::View* view : old)
        delete view;
    os::Rect frame = cell->frame();
    frame.size.width = table->frame().width();
    cell->setFrame(frame);
    cell->expressionDict = expressionDict();
    cell->number = indexPath.row;
    cell->selectedArray = selectedArray();
    // Past the end, value() yields an empty object; a row that cannot be mapped gives the cell an
    // empty dictionary.
    const auto model = PlaybackChatModel::modelWithDictionary(dataSource()->value(indexPath.row - 1));
    cell->setModel(model ? model->keyValues() : QJsonObject{});
    return cell;
}

std::optional<double> ChatViewController::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    if (indexPath.row == 0)
        return 10.0;
    const qsizetype i = indexPath.row - 1;
    // A row without a measured height takes no space instead of reading past the list.
    if (i >= heightArray().size())
        return 0.0;
    double height = float(heightArray().at(i));
    // The last message gets 20 points of room below it: with five heights, that is table row 5.
    if (indexPath.row == heightArray().size())
        height += 20;
    return height;
}
