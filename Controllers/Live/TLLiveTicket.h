#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The school's live ticket and replay replies as the live lesson page reads
// them: whether a ticket names its room yet, and which screen a reply opens.
// Provider keys are compared as exact strings; "extra" wins over "sdk".
namespace tl_live {

inline const QString kProviderHalvic = QStringLiteral("halvic");
inline const QString kProviderVantorel = QStringLiteral("vantorel");
inline const QString kProviderLumbrix = QStringLiteral("lumbrix");
inline const QString kProviderQuillat = QStringLiteral("quillat");

// The ticket number of a creation reply as the next path's text (any JSON
// value); none when the reply holds no "no".
bool ticketNumberOf(const QJsonValue& reply, QString* number);
// A ticket is ready once it holds "roomUrl".
bool ticketIsReady(const QJsonValue& reply);
// "code" of an "extra" as an integer, from a number or its text (0 otherwise).
qint64 codeOf(const QJsonObject& extra);

enum class LiveTarget {
    Halvic,           // the Halvic classroom with the whole "extra"
    VantorelEarly,    // "直播还未开始"
    VantorelRemoved,  // code 1408: "您已被移出直播教室"
    Vantorel,         // the own classroom with the room record of "extra"
    Lumbrix,          // the Lumbrix classroom with extra.access_token
    UnknownExtra,     // an "extra" of another provider
    Quillat,          // "不支持该直播"
    OtherSdk,         // an "sdk" of another provider: nothing opens
    WebPage,          // "roomUrl" in the web container
};
LiveTarget liveTargetOf(const QJsonObject& ticket, bool canEnterLive);

enum class ReplayTarget {
    NoReplay,      // "nonsupport" of any value: "回放暂不支持"
    Halvic,        // the Halvic recorded class with the whole "extra"
    Vantorel,      // the player on "url" (its best quality level first, on the newer page)
    Lumbrix,       // the Lumbrix recorded class with extra.access_token
    UnknownExtra,  // nothing opens
    Quillat,       // "不支持该直播"
    OtherSdk,      // nothing opens
    WebPage,       // "url" in the web container
    Missing,       // no "url": "获取回放信息失败"
};
ReplayTarget replayTargetOf(const QJsonObject& reply);

}  // namespace tl_live
