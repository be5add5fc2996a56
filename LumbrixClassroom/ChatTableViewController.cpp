/*
 * Feeds a live chat table from three notifications and works out each row's height before it is
 * shown. The handlers extract the row dictionary, announce the arrival, then call append, which
 * stores the row and its height at matching positions in two lists. Heights use the same text
 * measuring as ChatCell, so a change to the cell's layout needs a matching change here.
 * recalculateCellHeight rebuilds every height from the stored rows for the list's current width.
 * Cells come from lumbrixChatCell, a free function that needs no controller.
 */
#include "LumbrixClassroom/ChatTableViewController.h"

#include "LumbrixClassroom/ChatModel.h"
#include "LumbrixClassroom/LumbrixMessageText.h"

#include <QJsonValue>

#include <algorithm>

namespace {
// Goes by the key being there, whatever its value; a vote needs the wider inset that leaves room
// for its button.
bool isVote(const QJsonObject& row) {
    return row.contains(QLatin1String("vote:new")) || row.contains(QLatin1String("vote:pub"));
}

// A text's height in the 14-point font at `width`, as the cell measures it
// again when it shows the row (the measurement is kept for both).
double textHeight(const QString& text, double width) {
    return LumbrixMessageText::measuredText(text, {width, 9999}, 14).height();
}
}  // namespace

ChatCell* lumbrixChatCell(os::TableView* tableView, const QJsonObject& row, bool isPrivate,
                          const ChatCell::ButtonBlock& block) {
    auto* cell = qobject_cast<ChatCell*>(tableView->dequeueReusableCellWithIdentifier(ChatCell::reuseIdentifier()));
    if (!cell)
        cell = new ChatCell;
    // The cell sets its own views anew for the row (it keeps them between rows).
    os::Rect frame = cell->frame();
    // The width, the private flag and the block all go in before the model, because setModel lays
    // the row out at once from the cell's width and private flag.
    frame.size.width = tableView->frame().width();
    cell->setFrame(frame);
    cell->setIsPrivate(isPrivate);
    cell->setBtnBlock(block);
    cell->setModel(ChatModel::modelWithDictionary(row));
    return cell;
}

ChatTableViewController::ChatTableViewController() = default;

void ChatTableViewController::viewDidLoad() {
    RootTableViewController::viewDidLoad();
    observe(QStringLiteral("broadcastInfo"), &ChatTableViewController::broadcastInfo);
    observe(QStringLiteral("chat"), &ChatTableViewController::chat);
    observe(QStringLiteral("flower"), &ChatTableViewController::flower);
}

const QStringList& ChatTableViewController::noticeKeys() {
    static const QStringList keys{QStringLiteral("vote:new"),     QStringLiteral("vote:pub"),
                                  QStringLiteral("lottery:stop"), QStringLiteral("broadcast"),
                                  QStringLiteral("chat:disable"), QStringLiteral("member:kick")};
    return keys;
}

QString ChatTableViewController::noticeText(const QJsonObject& row) {
    for (const QString& key : noticeKeys()) {
        if (row.contains(key)) {
            const QString text = row.value(key).toString();
            // A key that is present with a value that is not text yields null, which is turned
            // into an empty text here. Null is kept for rows without any notice key, and
            // recalculateCellHeight depends on that difference.
            return text.isNull() ? QStringLiteral("") : text;
        }
    }
    return {};
}

double ChatTableViewController::noticeHeight(const QJsonObject& row, double width) {
    const double inset = isVote(row) ? 80 : 40;
    // A text 20 points high still gets a row of 40, while one of 52 gets 52.
    return std::max(textHeight(noticeText(row), width - inset), 40.0);
}

QString ChatTableViewController::flowerText(const QJsonObject& row) {
    return ChatCell::flowerText(row.value(QLatin1String("amount")).toDouble(0));
}

void ChatTableViewController::append(const QJsonObject& row, double height) {
    // Row and height are both stored before the table is told, so that it finds the new row's
    // height when it asks.
    dataSource()->append(row);
    heightArray().append(height);
    showAppendedRow();
}

void ChatTableViewController::chat(const os::Notification& notification) {
    const QJsonObject row = rowOf(notification.userInfo.value(QStringLiteral("mess")));
    postNotification(QStringLiteral("chatMessageCome"));
    // The extra 30 points cover the header, as the cell starts a plain body 25 points down: a text
    // 20 high gives a row of 50 and ends at 45.
    append(row, textHeight(row.value(QLatin1String("msg")).toString(), listWidth() - 20) + 30);
}

void ChatTableViewController::flower(const os::Notification& notification) {
    const QJsonObject row = rowOf(notification.userInfo.value(QStringLiteral("mess")));
    postNotification(QStringLiteral("chatMessageCome"));
    append(row, textHeight(flowerText(row), listWidth() - 20) + 30);
}

void ChatTableViewController::broadcastInfo(const os::Notification& notification) {
    // For a broadcast the notification's whole user info is the row; chats and flowers carry
    // theirs under "mess".
    const QJsonObject row = QJsonObject::fromVariantMap(notification.userInfo);
    postNotification(QStringLiteral("chatMessageCome"));
    append(row, noticeHeight(row, listWidth()));
}

void ChatTableViewController::recalculateCellHeight() {
    const double width = listWidth();
    QList<double>& heights = heightArray();
    heights.clear();
    for (const QJsonObject& row : *dataSource()) {
        // Notices are tested first, as in the cell, so a row with both a notice and a message is
        // measured as a notice.
        if (!noticeText(row).isNull())
            heights.append(noticeHeight(row, width));
        else if (row.contains(QLatin1String("msg")))
            heights.append(textHeight(row.value(QLatin1String("msg")).toString(), width - 20) + 40);
        else
            heights.append(textHeight(flowerText(row), width - 20) + 40);
    }
    tableView()->reloadData();
}

os::TableViewCell* ChatTableViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    const QJsonObject& row = dataSource()->at(indexPath.row);
    // Only the text "1" marks a private message; a number or a missing value reads as a null text
    // and does not match.
    const bool isPrivate = row.value(QLatin1String("private")).toString() == QLatin1String("1");
    return lumbrixChatCell(table, row, isPrivate, btnBlock());
}

std::optional<double> ChatTableViewController::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // A row whose height is not stored yet gets 0 instead of a read past the end of the list.
    return indexPath.row < heightArray().size() ? heightArray().at(indexPath.row) : 0.0;
}
