#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A service account of the school (news, notices, announcements).
class TLSchoolAppData : public TLModel<TLSchoolAppData> {
public:
    QString appIdentifierid;
    QString code;
    QString name;
    QString title;
    QString about;
    QUrl avatar;
    QString callback;

    static TLModelSchema buildModelSchema();

    using ListCallback = std::function<void(QList<std::shared_ptr<TLSchoolAppData>> apps,
                                            std::optional<os::Error> error)>;
    // REST GET "mobileschools/apps" without a user token; the reply is a list.
    static void requestFriendsDataByParameters(const QVariantMap& params, ListCallback callback = {});
};
