#pragma once

#include "LumbrixClassroom/LumbrixRowDesign.h"
#include "os/ui/TableViewCell.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace os {
class View;
}

// The recorded class's chat row: a header with the sender's role badge, name
// and time into the recording, then the message (alias codes shown as
// pictures), grey while it is the play position's row. The list sets the
// code table, the row number and the highlight flags, then the record, and
// sizes the row itself; setting the record only adds views to the emptied
// content view.
class LBChatTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static QString reuseIdentifier() { return QStringLiteral("playbackCell"); }
    LBChatTableViewCell();

    QHash<QString, QString> expressionDict;
    qint64 number = 0;
    QList<int> selectedArray;

    // The record's map form: "message", "nickname", "role", "starttime".
    const QJsonObject& Model() const { return m_model; }
    void setModel(const QJsonObject& record);

    // "nickname:(HH:MM:SS)" from "starttime" only.
    static QString getUserNameAndTimeWith(const QJsonObject& row);
    static void getImageRange(const QString& text, QStringList& pieces);
    // The emoji message view at (20, 25), wrapping at the screen's width,
    // characters centred; the caller owns it.
    static os::View* assembleMessageAtIndex(const QString& text);

    // The role names every record is compared with, and names no operation reads.
    QString LumbrixMemberRoleSpadmin, LumbrixMemberRoleAdmin, LumbrixMemberRoleUser, LumbrixMemberRoleGuest;
    QString LumbrixRoomTitle, LumbrixPlayback, LumbrixStreamAll, LumbrixStreamVideo, LumbrixStreamAudio;

private:
    QJsonObject m_model;
};
