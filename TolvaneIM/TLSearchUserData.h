#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLUserData.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The matches of a user search, by what matched. The logged-in user is
// left out of every list, and so are elements that cannot be read.
class TLSearchUserData : public TLModel<TLSearchUserData> {
public:
    using Users = QList<std::shared_ptr<TLUserData>>;

    const Users& nickNameList() const { return m_nickNameList; }  // "nickname"
    const Users& mobileList() const { return m_mobileList; }      // "mobile"
    const Users& qqList() const { return m_qqList; }              // "qq"

    static TLModelSchema buildModelSchema();

    using Callback = std::function<void(std::shared_ptr<TLSearchUserData> users, std::optional<os::Error> error)>;
    // REST GET "users" with the user token (the search text goes as "q"):
    // the reply as the record.
    static void requestSearchUserData(const QVariantMap& params, const QString& token, Callback callback);

private:
    Users m_nickNameList;
    Users m_mobileList;
    Users m_qqList;
};
