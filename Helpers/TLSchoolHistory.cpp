/*
 * Keeps the list of entered schools as one archived value in the user defaults. Both writers load
 * the whole list through entries(), change their copy and archive it again. The address text is
 * the key that links a login to the entry record() made.
 */
#include "Helpers/TLSchoolHistory.h"

#include "Helpers/TLTools.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QVariantMap>

namespace TLSchoolHistory {

namespace {

const QString kName = QStringLiteral("name");
const QString kUrl = QStringLiteral("url");
const QString kLoginTime = QStringLiteral("loginTime");
const QString kLoginName = QStringLiteral("loginName");

}  // namespace

QString notLoggedInName() { return QCoreApplication::translate("TLTools", "未登录"); }

QVariantList entries() {
    const QVariant stored = TLTools::unarchiveDataFromDefaultsWithKey(TLTools::kSitesListKey);
    // An unset key gives an invalid variant, which also ends here as an empty list.
    if (stored.typeId() != QMetaType::QVariantList)
        return {};
    return stored.toList();
}

void record(const std::shared_ptr<TLSiteData>& site, const QString& loginName) {
    if (!site)
        return;
    // noteLogin() compares this text exactly, so its callers must pass the same fully encoded
    // form.
    const QString url = site->url.toString(QUrl::FullyEncoded);
    const QVariantMap entry{
        {kName, site->name},
        {kUrl, url},
        {kLoginTime, QDateTime::currentDateTime()},
        {kLoginName, loginName},
    };
    QVariantList kept;
    for (const QVariant& old : entries()) {
        if (old.toMap().value(kUrl).toString() != url)
            kept.append(old);
    }
    // Leaves room for the new entry: four stored schools with other addresses are cut to three,
    // then prepending makes four again. Re-entering a stored school has already removed one, so
    // nothing more is dropped.
    while (kept.size() > kMaxEntries - 1)
        kept.removeLast();
    kept.prepend(entry);
    TLTools::archiveDataToDefaults(kept, TLTools::kSitesListKey);
}

void noteLogin(const QString& url, const std::shared_ptr<TLUserData>& user) {
    QVariantList list = entries();
    for (QVariant& item : list) {
        QVariantMap entry = item.toMap();
        if (entry.value(kUrl).toString() != url)
            continue;
        if (user) {
            entry.insert(kLoginName, user->nickname);
            // `entry` is a copy, so the list changes only through this assignment.
            item = entry;
        }
        TLTools::archiveDataToDefaults(list, TLTools::kSitesListKey);
        return;
    }
}

}  // namespace TLSchoolHistory
