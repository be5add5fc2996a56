#pragma once

#include "Lumbrix/LumbrixSDKHttpServer.h"

#include <QString>
#include <QVariantMap>

// The identity of a recorded class in the provider's play statistics.
struct TRStar {
    QString xid;
    QString uid;
    QString rid;
    QString pid;
    QString playFrom;
    bool playType = false;
    bool playLive = false;
    QString cbt;
    QString bn;
    QString ba;
    QString pn;
};

// The provider's play-statistics request.
class TRWebUtils {
public:
    // A star from the "config" dictionary of `dic`.
    static TRStar parseStarByDic(const QVariantMap& dic);
    // POSTs "/stats/play.html" on the log host with the eleven values in
    // its query; `callback` (optional) gets the reply once.
    static void requestMovies(const QString& xid, const QString& uid, const QString& rid, const QString& pid,
                              const QString& pf, const QString& pt, const QString& pl, const QString& cbt,
                              const QString& bn, const QString& ba, const QString& pn,
                              LumbrixSDKHttpServer::Callback callback = {});
};
