#pragma once

#include "ChatKit/QVMessage.h"
#include "TolvaneIM/TLMessage.h"

#include <QString>

// A chat row made from one stored message: the kit's record filled from
// the message body, and the file it still has to download, if any. Pure
// mapping: it reads the caches folder but starts nothing, so the full load
// runs it off the main thread.
struct TLChatRow {
    QVMessagePtr row;
    // A photo or voice file missing from the caches folder: its address
    // and the local path it goes to (both empty when nothing is missing).
    QString downloadAddress;
    QString downloadPath;

    bool needsDownload() const { return !downloadPath.isEmpty(); }
};

namespace TLChatRows {

// The text of a body type that no row shows.
inline const QString kUnsupportedText = QStringLiteral("[收到不支持的消息类型，暂无法显示]");
// The conversation number under which live-start notices are filed.
inline const QString kNoticeConversation = QStringLiteral("notice");

// The row of `message`; a pushed notice's title loses its tags and line
// breaks when `stripsPushTitle`.
TLChatRow make(const TLMessage& message, bool stripsPushTitle);

// A voice length in milliseconds (text) as whole seconds, halves away from zero.
qint64 voiceSeconds(qint64 milliseconds);
// `path`'s folder joined with the local name of `address`: where an upload
// moved its file.
QString siblingPath(const QString& path, const QString& address);
// The flags of a row of a stored message by its status: read unless
// received and unplayed, failed only when its send failed.
void applyStatusFlags(QVMessage& row, int status);

}  // namespace TLChatRows
