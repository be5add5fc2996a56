/*
 * Fills the caller's list from a JSON array, keeping the array's order, and tells an absent list
 * (true) from a malformed one (false).
 */
#include "TolvaneIM/TLIMUserLists.h"

#include <QJsonArray>

bool TLIMReadUserList(const QJsonValue& raw, QList<std::shared_ptr<TLUserData>>& users,
                      const QString& excludedUserId) {
    // Cleared before any return, so a false result leaves the list empty too.
    users.clear();
    if (raw.isNull() || raw.isUndefined())
        return true;
    if (!raw.isArray())
        return false;
    for (const QJsonValue element : raw.toArray()) {
        if (!element.isObject())
            continue;
        std::shared_ptr<TLUserData> user = TLUserData::modelFromUserObject(element);
        if (!user || (!excludedUserId.isNull() && user->userIdentifier == excludedUserId))
            continue;
        users.append(std::move(user));
    }
    return true;
}
