#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLUserData.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A page of the user's friends from the school.
class TLFriendsData : public TLModel<TLFriendsData> {
public:
    QList<std::shared_ptr<TLUserData>> friendsArray;  // "data"; unreadable elements left out
    QString total;                                    // "total": the number of friends, as text

    static TLModelSchema buildModelSchema();

    using Callback = std::function<void(std::shared_ptr<TLFriendsData> friends, std::optional<os::Error> error)>;
    // REST GET "me/friends" with the user token: the reply as the record.
    static void requestFriendsDataByParameters(const QVariantMap& params, const QString& user, Callback callback);
};
