#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The reply of a scanned school code, and of a token login: a token, the
// user and the school site.
class TLQRData : public TLModel<TLQRData> {
public:
    QString token;
    std::shared_ptr<TLUserData> userData;  // without a token of its own
    std::shared_ptr<TLSiteData> siteData;

    static TLModelSchema buildModelSchema();

    // The data of a reply object. A user or site that fails its own mapping
    // is left out and its mapping error set in `error`; a reply that is no
    // object gives no data and the mapping error. `checkSite` false: a site
    // that does not map is left out silently.
    static std::shared_ptr<TLQRData> modelFromReply(const QJsonValue& reply, std::optional<os::Error>& error,
                                                    bool checkSite = true);

    using Callback = std::function<void(std::shared_ptr<TLQRData> data, std::optional<os::Error> error)>;
    using TokenLoginCallback = std::function<void(QString token, std::shared_ptr<TLUserData> user,
                                                  std::optional<os::Error> error)>;

    // GET of a scanned school code's full address on a plain client. A reply
    // member "error" gives the -1100 error beside the mapped data.
    static void enterByQR(const QString& address, Callback callback = {});
    // Older API without a token header: GET "User/loginWithToken" with "token".
    static void loginWithToken(const QString& token, TokenLoginCallback callback = {});
};
