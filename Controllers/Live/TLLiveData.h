#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QPair>
#include <QString>

// The room record of the school's own live service, mapped from a live
// ticket's "extra". The live lesson page sets `title` and `clientName`; the
// classroom, its chat and its announcements read the rest. Text fields take
// numbers too (as their decimal text).
class TLLiveData : public TLModel<TLLiveData> {
public:
    QString title;
    QString liveStatus;
    QString clientId;    // the user in the room: chat sender, compared in chat switches
    QString clientName;  // the user's nickname in the socket address and chat bodies
    QString role;
    QString convNo;      // the room chat's conversation
    QString token;       // "auth-token" of every request to the live service
    QString roomNo;
    QString beginTime;
    QString endTime;
    bool flashDebug = false;
    QString url;         // the live service's base address ("requestUrl")
    QString extrRole;
    QString streamUrl;
    QString streamId;
    QString pushStream;
    QString pushUrl;
    QString playStream;
    QString playUrl;

    static TLModelSchema buildModelSchema();
    // "flashDebug" as a flag: true/false, a number (non-zero) or its text.
    static bool flashDebugJSONTransformer(const QJsonValue& raw, bool& flag);

    // (field name, JSON key path) of every mapped field, in declaration order.
    static QList<QPair<QString, QString>> JSONKeyPathsByPropertyKey();

    // The class video's address: "<playUrl>/<playStream>".
    QString playAddress() const { return playUrl + QLatin1Char('/') + playStream; }
    // Whether the record names a stream at all: both parts given (of two
    // empty ones the address would be "/", a folder).
    bool hasPlayAddress() const { return !playUrl.trimmed().isEmpty() && !playStream.trimmed().isEmpty(); }
};
