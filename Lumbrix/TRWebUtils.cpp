/*
 * Reads the fields of a play-statistics record out of a class's settings, and posts such values to
 * the log host as a query string. The two functions share no state: the caller carries the values
 * from one to the other.
 */
#include "Lumbrix/TRWebUtils.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixTools.h"

#include <QStringList>

TRStar TRWebUtils::parseStarByDic(const QVariantMap& dic) {
    // A missing "config", or one that is no map, gives an empty map, and the fields read from it
    // are then empty strings.
    const QVariantMap config = dic.value(QStringLiteral("config")).toMap();
    auto text = [&config](const char* key) { return config.value(QLatin1String(key)).toString(); };
    TRStar star;
    star.xid = text("xib");
    star.uid = text("uid");
    star.rid = text("rid");
    star.pid = text("pid");
    star.playFrom = text("playFrom");
    star.cbt = text("cbt");
    star.bn = text("bn");
    star.pn = text("pn");
    return star;
}

void TRWebUtils::requestMovies(const QString& xid, const QString& uid, const QString& rid, const QString& pid,
                               const QString& pf, const QString& pt, const QString& pl, const QString& cbt,
                               const QString& bn, const QString& ba, const QString& pn,
                               LumbrixSDKHttpServer::Callback callback) {
    LUMBRIX_LOG("TRWebUtils", "xid:%s,uid:%s", qPrintable(xid), qPrintable(uid));
    // Each value is escaped on its own, so no value can add items of its own.
    const QStringList names = {"xid", "uid", "rid", "pid", "pf", "pt", "pl", "cbt", "bn", "ba", "pn"};
    // Paired with the names by position: a value added or moved here needs the same change in the
    // list above, or it goes out under another name.
    const QStringList values = {xid, uid, rid, pid, pf, pt, pl, cbt, bn, ba, pn};
    QStringList items;
    for (int i = 0; i < names.size(); ++i)
        items << names.at(i) + QLatin1Char('=') + LumbrixTools::urlencode(values.at(i));
    const QString escaped = QStringLiteral("https://") + LumbrixConfig::logHost() + QStringLiteral("/stats/play.html?") +
                            items.join(QLatin1Char('&'));
    LUMBRIX_LOG("TRWebUtils", "%s", qPrintable(escaped));
    LumbrixSDKHttpServer::post(escaped, {}, std::move(callback));
}
