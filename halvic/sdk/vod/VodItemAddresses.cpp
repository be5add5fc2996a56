/*
 * Fills vodItem values and turns them into the https addresses for a lecture's access query and
 * its login. The address methods only read the item, so its fields must be set before they are
 * called. Login addresses carry passwords and the token in their query, so redacted() makes the
 * form meant for logs.
 */
#include "halvic/sdk/kit/HalvicKitHttps.h"
#include "halvic/sdk/vod/VodItem.h"

#include <QUrlQuery>

namespace {

using Fields = QList<QPair<QString, QString>>;

// The query values that never reach a log line in the clear.
const QStringList kSecretFields = {QStringLiteral("loginPassword"), QStringLiteral("password"), QStringLiteral("k")};

// The three-argument arg() fills all places in one pass. A service of "a/2" is encoded as "a%2F2",
// and chained arg() calls would take that "%2" for a placeholder.
QString siteBase(const QString& domain, const QString& service, const char* operation)
{
    // The service word is one path segment, whatever it holds.
    return QStringLiteral("https://%1/%2/site/%3")
        .arg(domain, QString::fromLatin1(QUrl::toPercentEncoding(service)), QString::fromLatin1(operation));
}

}  // namespace

// vodId, nickName, loginRequired and pwdRequired are not set here. loginUrl() reads them all, so a
// caller sets them on the returned item.
vodItem vodItem::init(const QString& domain, const QString& number, const QString& logname, const QString& vodPwd,
                      const QString& lpwd, const QString& serType, bool oldVersion, const QString& kToken,
                      int64_t customUserID, int downFlag)
{
    vodItem item;
    item.domain = domain;
    item.number = number;
    item.loginName = logname;
    item.vodPassword = vodPwd;
    item.loginPassword = lpwd;
    item.serverType = serType;
    item.oldVersion = oldVersion;
    item.token = kToken;
    item.customUserID = customUserID;
    item.downFlag = downFlag;
    return item;
}

vodItem vodItem::init(const QString& domain, const QString& number, const QString& logname, const QString& nickName,
                      const QString& vodPwd, const QString& lpwd, const QString& serType, bool oldVersion,
                      const QString& kToken, int64_t customUserID, int downFlag)
{
    vodItem item = init(domain, number, logname, vodPwd, lpwd, serType, oldVersion, kToken, customUserID, downFlag);
    item.nickName = nickName;
    return item;
}

QUrl vodItem::GetStringOfAccessVodInfo() const
{
    return hvkit::https::withQuery(siteBase(domain, serverType, "accessVodInfo"),
                                   {{QStringLiteral("number"), number}, {QStringLiteral("domain"), domain}});
}

QUrl vodItem::GetStringOfVodLogin() const { return loginUrl(false); }

QUrl vodItem::GetStringOfVodLoginEx() const { return loginUrl(true); }

// Without allPasswords, a password is filled in only when its own flag asks for it: with
// pwdRequired alone, "password" holds vodPassword and "loginPassword" stays in the list with a
// null value.
QUrl vodItem::loginUrl(bool allPasswords) const
{
    Fields fields = {
        {QStringLiteral("vodId"), vodId},
        {QStringLiteral("loginPassword"), allPasswords || loginRequired ? loginPassword : QString()},
        {QStringLiteral("password"), allPasswords || pwdRequired ? vodPassword : QString()},
        {QStringLiteral("loginName"), loginName},
        {QStringLiteral("nickName"), nickName},
    };
    const QString device = QString::number(kDevice);
    if (oldVersion) {
        fields.append({QStringLiteral("device"), device});
        return hvkit::https::withQuery(siteBase(domain, serverType, "loginVod"), fields);
    }
    fields.append({QStringLiteral("k"), token});
    fields.append({QStringLiteral("device"), device});
    // The limit itself does not count: an ID equal to kSmallestCustomUserID sends no "uid".
    if (customUserID > kSmallestCustomUserID)
        fields.append({QStringLiteral("uid"), QString::number(customUserID)});
    fields.append({QStringLiteral("download"), downFlag != 0 ? QStringLiteral("true") : QStringLiteral("false")});
    return hvkit::https::withQuery(siteBase(domain, serverType, "loginVodEnhanced"), fields);
}

// Names are decoded before they are compared with kSecretFields, so a percent-encoded name is
// still matched. A new secret query field must be added to that list too.
QString vodItem::redacted(const QUrl& url)
{
    QUrlQuery query(url);
    Fields fields;
    for (const auto& [field, value] : query.queryItems(QUrl::FullyDecoded))
        fields.append({field, value});
    QUrl bare = url;
    bare.setQuery(QString());
    return bare.toString(QUrl::RemoveQuery) + QLatin1Char('?') + hvkit::https::redactedForm(fields, kSecretFields);
}
