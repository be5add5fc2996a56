#pragma once

#include "LumbrixClassroom/RootTableViewController.h"

#include <QJsonObject>
#include <QString>

// The live class's chat tab: public and private messages, flowers and the
// room's one-line notices, in arrival order. It appends a row for each
// "chat", "flower" and "broadcastInfo" notification, sizes it (a message
// or flower 30 points over its text on arrival, 40 after a recalculation;
// a notice at least 40, measured beside the vote button for votes), shows
// the newest row and posts "chatMessageCome".
class ChatTableViewController : public RootTableViewController {
    Q_OBJECT
public:
    ChatTableViewController();

    void viewDidLoad() override;
    void chat(const os::Notification& notification);
    void flower(const os::Notification& notification);
    void broadcastInfo(const os::Notification& notification);
    void recalculateCellHeight() override;

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    // The notice keys in the order their text is looked up.
    static const QStringList& noticeKeys();
    // The notice text of a row, null when the row is no notice.
    static QString noticeText(const QJsonObject& row);
    // The height of a notice row at list width `width`.
    static double noticeHeight(const QJsonObject& row, double width);
    // The flower text of a row: "送给老师：" and a rose per flower.
    static QString flowerText(const QJsonObject& row);

private:
    void append(const QJsonObject& row, double height);
};

// Shows a live chat row in a chat cell as the chat lists do: the cell as
// wide as the list, the model mapped from the row (the cell replaces what
// it showed before).
ChatCell* lumbrixChatCell(os::TableView* tableView, const QJsonObject& row, bool isPrivate,
                          const ChatCell::ButtonBlock& block);
