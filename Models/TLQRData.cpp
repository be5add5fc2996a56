#include "Models/TLQRData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLRecordReply.h"
#include "Models/TLSiteRequest.h"

#include <QJsonObject>

TLModelSchema TLQRData::buildModelSchema() {
    using S = TLQRData;
    // The user and the site arrive as bare objects that their models read
    // under "user" and "site". One that does not map leaves the reply
    // without it (modelFromReply reports why).
    return TLSchemaBuilder<S>(QStringLiteral("TLQRData"))
        .field<&S::token>(QStringLiteral("token"))
        .custom<&S::userData>(QStringLiteral("userData"), QStringLiteral("user"),
                              [](const QJsonValue& raw, std::shared_ptr<TLUserData>& field) {
                                  field = TLUserData::modelFromUserObject(raw);
                                  return true;
                              })
        .custom<&S::siteData>(QStringLiteral("siteData"), QStringLiteral("site"),
                              [](const QJsonValue& raw, std::shared_ptr<TLSiteData>& field) {
                                  field = TLSiteData::modelFromSiteObject(raw);
                                  return true;
                              })
        .build();
}

std::shared_ptr<TLQRData> TLQRData::modelFromReply(const QJsonValue& reply, std::optional<os::Error>& error,
                                                   bool checkSite) {
    TLMappedRecord<TLQRData> mapped = TLMapRecordReply<TLQRData>(reply, std::move(error));
    error = std::move(mapped.error);
    std::shared_ptr<TLQRData> data = std::move(mapped.model);
    if (!data)
        return nullptr;
    // A user or site left out because it did not map: its mapping error goes
    // beside the reply.
    const QJsonObject object = reply.toObject();
    const QJsonValue user = object.value(QLatin1String("user"));
    if (!data->userData && !user.isUndefined() && !user.isNull())
        TLUserData::modelFromUserObject(user, &error);
    const QJsonValue site = object.value(QLatin1String("site"));
    if (checkSite && !data->siteData && !site.isUndefined() && !site.isNull())
        TLSiteData::modelFromSiteObject(site, &error);
    return data;
}

void TLQRData::enterByQR(const QString& address, Callback callback) {
    TLSendSiteRequest(os::net::Method::Get, QUrl(address, QUrl::TolerantMode), {},
                      [callback = std::move(callback)](const TLSiteReply& reply) {
                          if (!callback)
                              return;
                          if (reply.transportError) {
                              callback(nullptr, reply.transportError);
                              return;
                          }
                          std::optional<os::Error> error = reply.replyOrParseError();
                          auto data = modelFromReply(reply.json, error);
                          callback(data, error);
                      });
}

void TLQRData::loginWithToken(const QString& token, TokenLoginCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("User/loginWithToken"), QVariantMap{{QStringLiteral("token"), token}}, TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            if (!callback)
                return;
            if (error) {
                callback(QString(), nullptr, error);
                return;
            }
            // Only the token and the user count for a token login.
            auto data = modelFromReply(result, error, false);
            if (!data || error) {
                // A reply that does not map is no valid login.
                callback(QString(), nullptr, error);
                return;
            }
            callback(data->token, data->userData, std::nullopt);
        });
}
