#pragma once

#include "Models/TLUserData.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>

// A list of users in the school's IM replies ("data" of the friends, the
// match lists of a user search): each element is read as a user by
// wrapping it as {"user": element}; elements that cannot be read are left
// out, and so is the user whose id is `excludedUserId` (when not null).
// False, for the mapper to fail the record, when the value is there but is
// not a list.
bool TLIMReadUserList(const QJsonValue& raw, QList<std::shared_ptr<TLUserData>>& users,
                      const QString& excludedUserId = QString());
