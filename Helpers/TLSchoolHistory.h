#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class TLSiteData;
class TLUserData;

// The history of entered schools under "SitesListDataCache": at most four
// entries ("name", "url", "loginTime", "loginName"), newest first, matched
// on "url" (the site's address as text).
namespace TLSchoolHistory {

inline constexpr int kMaxEntries = 4;
// "loginName" of a school entered without a user.
QString notLoggedInName();

// The stored entries (maps), oldest last; empty when none are stored or
// the stored data is not a list.
QVariantList entries();
// Puts `site` at the front with `loginName` and the current time, dropping
// an older entry of the same address and, beyond four, the oldest one.
void record(const std::shared_ptr<TLSiteData>& site, const QString& loginName);
// The user now logged in at the school of `url`: sets "loginName" of its
// entry (when there is one) to the user's nickname. No entry is added.
void noteLogin(const QString& url, const std::shared_ptr<TLUserData>& user);

}  // namespace TLSchoolHistory
